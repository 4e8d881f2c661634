#include "app/ui/shell/shell_keys.h"

#include "app/ui/shared/shell_tabs.h"

#include <QKeyEvent>

namespace corvane {

namespace {

// X11 and Wayland report the keyboard position as the evdev code plus 8.
constexpr quint32 kEvdevOffset = 8;
constexpr quint32 kEvdevI = 23;
constexpr quint32 kEvdevO = 24;
constexpr quint32 kEvdevS = 31;
constexpr quint32 kEvdevComma = 51;

// The position of the key on the keyboard, or 0 where the platform does not
// tell it (synthetic events, the offscreen platform).
quint32 scanCode(const platform::ui::KeyEvent &event)
{
#ifdef Q_OS_LINUX
    if (event.raw)
        return event.raw->nativeScanCode();
#endif
    Q_UNUSED(event);
    return 0;
}

bool atPosition(const platform::ui::KeyEvent &event, quint32 evdevCode)
{
    const quint32 code = scanCode(event);
    return code != 0 && code == evdevCode + kEvdevOffset;
}

// By position or by what the key types.
bool isLetter(const platform::ui::KeyEvent &event, Qt::Key key, quint32 evdevCode)
{
    return event.key == key || atPosition(event, evdevCode);
}

bool isComma(const platform::ui::KeyEvent &event)
{
    if (event.key == Qt::Key_Comma)
        return true;
    // With Shift held the comma key types its shifted character: "<" on the
    // common layouts, something else elsewhere.
    if (!event.modifiers.testFlag(Qt::ShiftModifier))
        return false;
    return event.key == Qt::Key_Less || atPosition(event, kEvdevComma);
}

ShellKeyAction backupChord(const platform::ui::KeyEvent &event)
{
    if (event.modifiers.testFlag(Qt::MetaModifier))
        return ShellKeyAction::none;
    if (isLetter(event, Qt::Key_S, kEvdevS))
        return ShellKeyAction::backupSave;
    if (isLetter(event, Qt::Key_O, kEvdevO))
        return ShellKeyAction::backupImport;
    return ShellKeyAction::none;
}

} // namespace

ShellKeyAction shellKeyAction(const platform::ui::KeyEvent &event, const ShellKeyState &state)
{
    if (event.phase != platform::ui::KeyPhase::down || !state.keysLoaded || !state.mounted || state.locked)
        return ShellKeyAction::none;
    if (event.key == Qt::Key_F1)
        return ShellKeyAction::intro;
    const Qt::KeyboardModifiers mods = event.modifiers;
    if (!mods.testFlag(Qt::ControlModifier))
        return ShellKeyAction::none;
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    if (shift && isLetter(event, Qt::Key_I, kEvdevI))
        return ShellKeyAction::intro;
    if (!shift && !mods.testFlag(Qt::AltModifier)) {
        if (const ShellKeyAction chord = backupChord(event); chord != ShellKeyAction::none)
            return chord;
    }
    if (isComma(event))
        return ShellKeyAction::settings;
    if (event.key == Qt::Key_V && state.selectedTab == shell_tab::chats && !state.focusInText)
        return ShellKeyAction::paste;
    return ShellKeyAction::none;
}

ShellKeys::ShellKeys(Actions actions)
    : m_actions(std::move(actions)),
      m_registration([this](const platform::ui::KeyEvent &event) { return onHardwareKey(event); })
{
}

bool ShellKeys::onHardwareKey(const platform::ui::KeyEvent &event)
{
    const ShellKeyAction action = shellKeyAction(event, m_actions.state());
    // A copy: a hook may clear its own slot while it runs.
    auto run = [](std::function<void()> action) {
        if (action)
            action();
    };
    switch (action) {
    case ShellKeyAction::none:
        return false;
    case ShellKeyAction::intro:
        run(m_actions.showIntro);
        break;
    case ShellKeyAction::settings:
        run(m_actions.openSettings);
        break;
    case ShellKeyAction::paste:
        run(m_actions.paste);
        break;
    case ShellKeyAction::backupSave:
        run(DataScreenHooks::saveHook());
        break;
    case ShellKeyAction::backupImport:
        run(DataScreenHooks::importHook());
        break;
    }
    return true;
}

} // namespace corvane
