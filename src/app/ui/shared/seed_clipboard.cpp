/*
 * Puts a phrase on the clipboard and wipes it at the first of three events: the timer runs out,
 * the window it was copied from closes, or the program quits. All three call
 * wipeSeedClipboardIfPending, which takes the phrase out of the shared state, so the later ones
 * find nothing to do. A new copy replaces the phrase and the timer, while the quit hook is
 * connected once.
 */
#include "app/ui/shared/seed_clipboard.h"

#include "app/generated/app_localizations.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/clock.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

namespace corvane {

namespace {

constexpr std::chrono::seconds kWipeDelay{60};

// Wipes when the window the phrase was copied from closes: closing the last
// window ends the program, and by then the phrase must be gone.
class CloseWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter runs before the window handles the event, so the phrase is wiped even if the
        // window then refuses to close.
        if (event->type() == QEvent::Close && watched == parent())
            wipeSeedClipboardIfPending();
        // The event is only observed; the window still gets it.
        return false;
    }
};

struct SeedClipboardState {
    std::optional<QString> pending;
    std::unique_ptr<platform::Timer> timer;
    bool quitHooked = false;
    QPointer<CloseWatch> closeWatch;
};

SeedClipboardState &state()
{
    static SeedClipboardState s;
    return s;
}

void wipeMode(QClipboard *clipboard, QClipboard::Mode mode, const QString &text)
{
    if (clipboard->text(mode) == text)
        clipboard->setText(QString(), mode);
}

} // namespace

void copySeedToClipboard(QWidget *context, const QString &text)
{
    copyToClipboard(context, text, AppLocalizations::of(context).phraseCopiedAutoWipe(), {.secret = true});
    SeedClipboardState &s = state();
    // The text is kept because the wipe must compare it with what the clipboard then holds.
    s.pending = text;
    s.timer = platform::Clock::instance().start(kWipeDelay, [] { wipeSeedClipboardIfPending(); });
    if (!s.quitHooked) {
        // The program may end within the minute; the phrase goes before the
        // clipboard would be handed to a clipboard manager.
        s.quitHooked = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { wipeSeedClipboardIfPending(); });
    }
    QWidget *window = context ? context->window() : nullptr;
    // There is one watch at a time, on the window of the latest copy. It is that window's child,
    // so it dies with it and the QPointer turns null.
    if (window && (!s.closeWatch || s.closeWatch->parent() != window)) {
        delete s.closeWatch;
        s.closeWatch = new CloseWatch(window);
        window->installEventFilter(s.closeWatch);
    }
}

void wipeSeedClipboardIfPending()
{
    SeedClipboardState &s = state();
    if (!s.pending)
        return;
    // Cleared before the clipboard is touched, so a call that comes in during the wipe returns at
    // once.
    const QString text = *std::exchange(s.pending, std::nullopt);
    // When the close or the quit comes first, the timer is still running.
    if (s.timer)
        s.timer->cancel();
    s.timer.reset();
    // The callers are a timer callback, an event filter and a Qt signal, and an exception must not
    // escape into Qt's event handling.
    try {
        QClipboard *clipboard = QGuiApplication::clipboard();
        wipeMode(clipboard, QClipboard::Clipboard, text);
        if (clipboard->supportsSelection())
            wipeMode(clipboard, QClipboard::Selection, text);
    } catch (...) {
        // The error's text only: the phrase never reaches the log.
        platform::log(QStringLiteral("seedClipboard"), QStringLiteral("wipe failed: ")
                                                           + platform::describe(std::current_exception())
                                                           + QLatin1Char('\n')
                                                           + platform::traceOf(std::current_exception()));
    }
}

bool seedClipboardPending()
{
    return state().pending.has_value();
}

} // namespace corvane
