// The shell's global shortcuts: which key events act, by position and by
// character, and what is left to a text field.
#include "app/ui/shell/shell_keys.h"

#include "app/ui/shared/shell_tabs.h"
#include "ui_state_guard.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

// X11 and Wayland key codes: the evdev code plus 8.
constexpr quint32 kScanI = 23 + 8;
constexpr quint32 kScanO = 24 + 8;
// Sent as the native scan code, which names the physical key whatever the layout types there. With
// the offset this is 31 + 8 = 39.
constexpr quint32 kScanS = 31 + 8;
constexpr quint32 kScanSemicolon = 39 + 8; // where a Dvorak layout types "s"
constexpr quint32 kScanComma = 51 + 8;

// Indexed by the numeric value of ShellKeyAction, so the order here must follow the enum. An
// action added there needs its name at the same place here, or nameOf reads the wrong entry or
// runs past the end.
const QString kActionNames[] = {"none", "intro", "settings", "paste", "backupSave", "backupImport"};

// Comparing names instead of enum values makes a failed row print words such as "paste" and
// "none".
QString nameOf(ShellKeyAction action)
{
    return kActionNames[int(action)];
}

TEST(ShellKeysTest, WhatEachKeyEventDoes)
{
    // Filled by position: the fourth value is the selected tab and the last is whether the focus
    // is in a text field. Each state below copies this one and changes a single field, so two rows
    // that differ just in their state show the effect of that field.
    const ShellKeyState chats{true, true, false, shell_tab::chats, false};
    ShellKeyState locked = chats;
    locked.locked = true;
    ShellKeyState noKeys = chats;
    noKeys.keysLoaded = false;
    ShellKeyState typing = chats;
    typing.focusInText = true;
    ShellKeyState settingsTab = chats;
    settingsTab.selectedTab = shell_tab::settings;
    ShellKeyState profileTab = chats; // in two panes it shows the chats page
    profileTab.selectedTab = shell_tab::profile;

    const auto ctrl = Qt::ControlModifier;
    const auto shift = Qt::ShiftModifier;
    const auto alt = Qt::AltModifier;
    const auto meta = Qt::MetaModifier;
    struct Case {
        const char *what;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        // Zero stands for an event without a position; such rows have to match by the key alone.
        quint32 scanCode;
        ShellKeyState state;
        ShellKeyAction expected;
        // Last and defaulted, so a row can leave it out; the repeated F1 sets it.
        bool repeat = false;
    };
    // For the backup chords either the position or the character is enough, and the position wins:
    // Key_O with scan code 39 saves, though Key_O at its own position imports, and Key_S with scan
    // code 47 still saves. Their modifiers must be Ctrl alone. The settings chord is looser and
    // takes Shift or Alt as well, but a "<" typed without Shift on a key of its own does nothing.
    const Case cases[] = {
        {"F1", QEvent::KeyPress, Qt::Key_F1, {}, 0, chats, ShellKeyAction::intro},
        {"F1 released", QEvent::KeyRelease, Qt::Key_F1, {}, 0, chats, ShellKeyAction::none},
        {"F1 repeated", QEvent::KeyPress, Qt::Key_F1, {}, 0, chats, ShellKeyAction::none, true},
        {"F1 locked", QEvent::KeyPress, Qt::Key_F1, {}, 0, locked, ShellKeyAction::none},
        {"F1 before the keys", QEvent::KeyPress, Qt::Key_F1, {}, 0, noKeys, ShellKeyAction::none},
        {"Ctrl+Shift+I", QEvent::KeyPress, Qt::Key_I, ctrl | shift, 0, chats, ShellKeyAction::intro},
        {"Ctrl+Shift+I by position", QEvent::KeyPress, 0x0428, ctrl | shift, kScanI, chats, ShellKeyAction::intro},
        {"Ctrl+I", QEvent::KeyPress, Qt::Key_I, ctrl, 0, chats, ShellKeyAction::none},
        {"Ctrl+S", QEvent::KeyPress, Qt::Key_S, ctrl, kScanS, chats, ShellKeyAction::backupSave},
        {"Ctrl+S without a position", QEvent::KeyPress, Qt::Key_S, ctrl, 0, chats, ShellKeyAction::backupSave},
        {"Ctrl+ the S position typing o", QEvent::KeyPress, Qt::Key_O, ctrl, kScanS, chats,
         ShellKeyAction::backupSave},
        {"Ctrl+ the key typing s elsewhere", QEvent::KeyPress, Qt::Key_S, ctrl, kScanSemicolon, chats,
         ShellKeyAction::backupSave},
        {"Ctrl+ the S position, Cyrillic", QEvent::KeyPress, 0x042B, ctrl, kScanS, chats, ShellKeyAction::backupSave},
        {"Ctrl+S on the settings tab", QEvent::KeyPress, Qt::Key_S, ctrl, kScanS, settingsTab,
         ShellKeyAction::backupSave},
        {"Ctrl+S while typing", QEvent::KeyPress, Qt::Key_S, ctrl, kScanS, typing, ShellKeyAction::backupSave},
        {"Ctrl+Shift+S", QEvent::KeyPress, Qt::Key_S, ctrl | shift, kScanS, chats, ShellKeyAction::none},
        {"Ctrl+Alt+S", QEvent::KeyPress, Qt::Key_S, ctrl | alt, kScanS, chats, ShellKeyAction::none},
        {"Ctrl+Meta+S", QEvent::KeyPress, Qt::Key_S, ctrl | meta, kScanS, chats, ShellKeyAction::none},
        {"Meta+S", QEvent::KeyPress, Qt::Key_S, meta, kScanS, chats, ShellKeyAction::none},
        {"S", QEvent::KeyPress, Qt::Key_S, {}, kScanS, chats, ShellKeyAction::none},
        {"Ctrl+S locked", QEvent::KeyPress, Qt::Key_S, ctrl, kScanS, locked, ShellKeyAction::none},
        {"Ctrl+O", QEvent::KeyPress, Qt::Key_O, ctrl, kScanO, chats, ShellKeyAction::backupImport},
        {"Ctrl+ the O position, Cyrillic", QEvent::KeyPress, 0x0429, ctrl, kScanO, chats,
         ShellKeyAction::backupImport},
        {"Ctrl+Shift+O", QEvent::KeyPress, Qt::Key_O, ctrl | shift, kScanO, chats, ShellKeyAction::none},
        {"Ctrl+,", QEvent::KeyPress, Qt::Key_Comma, ctrl, kScanComma, chats, ShellKeyAction::settings},
        {"Ctrl+Shift+, (arrives as <)", QEvent::KeyPress, Qt::Key_Less, ctrl | shift, kScanComma, chats,
         ShellKeyAction::settings},
        {"Ctrl+Shift+, without a position", QEvent::KeyPress, Qt::Key_Less, ctrl | shift, 0, chats,
         ShellKeyAction::settings},
        {"Ctrl+Shift+, typing ;", QEvent::KeyPress, Qt::Key_Semicolon, ctrl | shift, kScanComma, chats,
         ShellKeyAction::settings},
        {"Ctrl+Alt+,", QEvent::KeyPress, Qt::Key_Comma, ctrl | alt, kScanComma, chats, ShellKeyAction::settings},
        {"Ctrl+< of its own key", QEvent::KeyPress, Qt::Key_Less, ctrl, 94 + 8, chats, ShellKeyAction::none},
        {"Ctrl+V on the chats tab", QEvent::KeyPress, Qt::Key_V, ctrl, 0, chats, ShellKeyAction::paste},
        {"Ctrl+V in a text field", QEvent::KeyPress, Qt::Key_V, ctrl, 0, typing, ShellKeyAction::none},
        {"Ctrl+V on the settings tab", QEvent::KeyPress, Qt::Key_V, ctrl, 0, settingsTab, ShellKeyAction::none},
        {"Ctrl+V on the profile tab", QEvent::KeyPress, Qt::Key_V, ctrl, 0, profileTab, ShellKeyAction::none},
        {"Ctrl+V locked", QEvent::KeyPress, Qt::Key_V, ctrl, 0, locked, ShellKeyAction::none},
        {"V", QEvent::KeyPress, Qt::Key_V, {}, 0, chats, ShellKeyAction::none},
    };
    for (const Case &c : cases) {
        // The scan code travels in this Qt event alone, and the event below points at it, so it
        // must live until shellKeyAction has returned.
        const QKeyEvent raw(c.type, c.key, c.modifiers, c.scanCode, 0, 0, QString(), c.repeat);
        // Qt reports a held key as further presses with the repeat flag, so release is tested
        // first and the flag then splits first press from repeat.
        const platform::ui::KeyEvent event{c.type == QEvent::KeyRelease
                                               ? platform::ui::KeyPhase::up
                                               : (c.repeat ? platform::ui::KeyPhase::repeat
                                                           : platform::ui::KeyPhase::down),
                                           c.key, c.modifiers, QString(), &raw};
        // EXPECT lets the loop go on after a mismatch, and the text names the row that failed.
        EXPECT_EQ(nameOf(shellKeyAction(event, c.state)), nameOf(c.expected)) << c.what;
    }
}

// The handler on the real keyboard: a window with a text field.
class ShellKeysWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new QPlainTextEdit;
        layout->addWidget(edit);
        other = new QWidget;
        // A plain QWidget refuses the focus by default. Without this, setFocus would leave it in
        // the text field and the second paste would not be counted.
        other->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(other);
        window.show();
        // Keyboard focus belongs to the active window, so this comes before any setFocus in the
        // test.
        QApplication::setActiveWindow(&window);
        // The state is given as a function, not a value, so the focus is looked up when the
        // handler asks and follows each setFocus in the test.
        keys = std::make_unique<ShellKeys>(ShellKeys::Actions{
            [] {
                return ShellKeyState{true, true, false, shell_tab::chats, platform::ui::focusedInEditableText()};
            },
            [this] { ++intros; }, [this] { ++settings; }, [this] { ++pastes; }});
    }
    // The hooks outlive the fixture, while the test stores lambdas in them that refer to its own
    // local counters. They are emptied here so that no later test calls into a dead stack frame.
    void TearDown() override
    {
        DataScreenHooks::saveHook() = {};
        DataScreenHooks::importHook() = {};
    }

    testing_support::UiStateGuard ui;
    QWidget window;
    // Owned by the window through its layout, as is the other widget; neither is deleted by hand.
    QPlainTextEdit *edit = nullptr;
    QWidget *other = nullptr;
    // Declared after the window, so it is destroyed before it.
    std::unique_ptr<ShellKeys> keys;
    int intros = 0;
    int settings = 0;
    int pastes = 0;
};

TEST_F(ShellKeysWindowTest, PasteIsLeftToATextFieldAndTheChordIsAlwaysConsumed)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 0);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("from the clipboard")); // the field pasted
    // Emptied so that the later checks for an empty field can show that no chord left text behind.
    edit->clear();
    other->setFocus();
    // The same chord as before with the focus outside text: now the shell's paste runs, and the
    // count goes from 0 to 1.
    QTest::keyClick(other, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pastes, 1);

    // Without the data screen the chord still goes nowhere else.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier, 0);
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    int saves = 0;
    int imports = 0;
    DataScreenHooks::saveHook() = [&] { ++saves; };
    // The count is raised before the hook is replaced, because the assignment may destroy this
    // very lambda and its captures.
    DataScreenHooks::importHook() = [&] {
        ++imports;
        DataScreenHooks::importHook() = {}; // the data screen went while it ran
    };
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
    // The first Ctrl+O emptied the hook, so this one finds nothing to run and the count stays at
    // 1.
    QTest::keyClick(edit, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(imports, 1);

    // Unlike paste, these act while the text field has the focus. Each click is a press and a
    // release, so a count of 1 also shows that the release did nothing.
    QTest::keyClick(edit, Qt::Key_F1);
    QTest::keyClick(edit, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(intros, 1);
    EXPECT_EQ(settings, 1);
    EXPECT_TRUE(edit->toPlainText().isEmpty());

    // Gone with the shell: the field gets its keys again.
    keys.reset();
    QTest::keyClicks(edit, QStringLiteral("s"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("s"));
}

} // namespace
