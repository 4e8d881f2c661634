/*
 * Builds the root widget, which connects the stored settings, the desktop's appearance, the
 * keyboard and the window's lifetime to the pages on screen. The constructor applies provisional
 * settings first and spawns the read of the stored ones; their arrival, like later changes, comes
 * back through the settings scope's changed signal into applySettings, which touches only what
 * differs. The first route is a gate widget that asks the stores which flow to open. Coroutines
 * here may outlive their widget, so they hold a QPointer and test it after each wait. The
 * destructor undoes the process-wide registrations before the child widgets go.
 */
#include "app/services/file_flows.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/root/root_style.h"
#include "app/ui/root/theme_crossfade.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/text_scale.h"
#include "app/facetkit/window_bounds.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/local_api_service.h"
#include "app/services/screen_capture.h"
#include "app/services/secure_store.h"
#include "app/ui/root/lock_wiring.h"
#include "app/ui/root/close_sequence.h"
#include "app/ui/root/qt_translations.h"
#include "app/ui/shared/root_pages.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/system_appearance.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/window_control.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

namespace {

const QString kLogTag = QStringLiteral("[main] ");

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;

// The box comes back without a parent, so the caller must hand it to an owner. Equal stretches
// above and below keep the child in the vertical middle at its own size.
QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

// Decides between onboarding, PIN setup and the lock screen: while the
// stores answer it shows a progress ring in the authentication frame, then
// the flow that fits; a failing store leaves its error on screen.
class StartupGate : public QWidget {
public:
    explicit StartupGate(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("startupGate"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        const facetkit::StartupGateStyle &style = facetkit::st::startupGate();
        auto *ring = new facetkit::ProgressRing(nullptr, style.ring);
        auto *pending = new facetkit::AuthScaffold(nullptr, centred(ring));
        pending->setObjectName(QStringLiteral("startupGatePending"));
        setContent(pending);
        // Spawned last: a QCoro task runs at once up to its first suspension, so the layout and
        // the pending content must already be in place in case an answer is ready immediately.
        platform::spawn(decide(this), kLogTag + QStringLiteral("start-up gate"));
    }

private:
    // Swaps the single content widget: the pending ring first, then either a flow or the error.
    // The old one goes through deleteLater, so it survives until control is back in the event
    // loop.
    void setContent(QWidget *content)
    {
        if (m_content) {
            m_layout->removeWidget(m_content);
            m_content->deleteLater();
        }
        m_content = content;
        m_layout->addWidget(content);
        // A child added to a parent that is already on screen is not visible yet, so it is shown
        // here. Before the gate itself is shown, its own show brings the content along.
        if (isVisible())
            content->show();
    }

    void showFlow(QWidget *firstPage)
    {
        auto *host = new facetkit::AuthFlowHost(firstPage ? firstPage : makeStandInPage());
        host->setObjectName(QStringLiteral("startupGateFlow"));
        setContent(host);
    }

    void showError(const QString &error)
    {
        const facetkit::StartupGateStyle &style = facetkit::st::startupGate();
        auto *label = new QLabel;
        label->setObjectName(QStringLiteral("startupGateErrorText"));
        // The message can contain text from the failing store; plain text keeps Qt from reading
        // parts of it as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(style.errorMargin, style.errorMargin, style.errorMargin, style.errorMargin);
        platform::ui::TextScale::setTextRole(label, style.errorRole);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.error.color());
        label->setPalette(palette);
        // Kept as a function because the text depends on the language: it runs once now and again
        // on each locale change. Without a locale scope the bare error is shown.
        const auto retext = [label, error] {
            const LocaleScope *scope = LocaleScope::current();
            label->setText(scope ? scope->localizations().storageAccessError(error) : error);
        };
        retext();
        if (LocaleScope *scope = LocaleScope::current())
            connect(scope, &LocaleScope::localeChanged, label, retext);
        // The palette holds a resolved colour, not the role, so it must be set again after a theme
        // change. The label is the connection's context, which ends the connection with the label.
        // The style may be captured by reference because startupGate() returns a static object.
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, label, [label, &style] {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, style.error.color());
            label->setPalette(p);
        });
        auto *scaffold = new facetkit::AuthScaffold(nullptr, centred(label));
        scaffold->setObjectName(QStringLiteral("startupGateError"));
        setContent(scaffold);
    }

    // Static, with a QPointer in place of this: the gate can be destroyed while a store is still
    // answering, and the coroutine then ends without touching it. Not onboarded leads to the
    // welcome page without asking for a PIN; onboarded leads to the lock page with a PIN and to
    // PIN setup without one. An exception from either question, or from building a page, ends in
    // showError.
    static QCoro::Task<void> decide(QPointer<StartupGate> self)
    {
        try {
            auto onboarding = AppFlags::isOnboarded();
            const bool onboarded = co_await std::move(onboarding);
            if (!self)
                co_return;
            if (!onboarded) {
                self->showFlow(facetkit::makeWelcomePage());
                co_return;
            }
            // A profile without a PIN (setup broken off after the keys were
            // made) must set one before anything else.
            auto asking = SecureStore::instance().hasPin();
            const bool hasPin = co_await std::move(asking);
            if (!self)
                co_return;
            self->showFlow(hasPin ? makeLockPage() : makePinSetupPage());
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // Logged before the gate is tested, so the failure is recorded even when no widget is
            // left to show it.
            platform::logFailure(kLogTag + QStringLiteral("start-up gate"), error);
            if (self)
                self->showError(platform::describe(error));
        }
    }

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
};

} // namespace

// The text field test comes last and only refuses: outside editable text Control+Shift+Z toggles,
// inside it the event is left alone.
bool isThemeToggleKey(const platform::ui::KeyEvent &event, bool inEditableText)
{
    if (event.phase != platform::ui::KeyPhase::down || event.key != Qt::Key_Z)
        return false;
    // Qt reports the keypad as a modifier; it is masked out so that the exact comparison below
    // judges only real modifier keys. Control+Shift+Keypad still matches, Control+Shift+Alt does
    // not.
    const Qt::KeyboardModifiers mods = event.modifiers & ~Qt::KeypadModifier;
    if (mods != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return !inEditableText;
}

// The result is never the system mode, so one toggle pins the choice. For example, system on a
// dark desktop gives light, and the next toggle gives dark whatever the desktop does.
ThemeMode toggledThemeMode(ThemeMode current, bool systemIsDark)
{
    const bool dark = current == ThemeMode::dark || (current == ThemeMode::system && systemIsDark);
    return dark ? ThemeMode::light : ThemeMode::dark;
}

platform::ui::Brightness brightnessOf(ThemeMode mode, bool systemIsDark)
{
    const bool dark = mode == ThemeMode::dark || (mode == ThemeMode::system && systemIsDark);
    return dark ? platform::ui::Brightness::dark : platform::ui::Brightness::light;
}

// The order matters. The settings scope and the translations must exist before applySettings, and
// the navigator is registered as the root navigator before the gate is built, since the gate may
// start a flow at once. The changed connection is made before the stored settings are requested,
// so their arrival cannot be missed.
CorvaneApp::CorvaneApp(platform::ui::WindowControl *window, QWidget *parent) : QWidget(parent), m_window(window)
{
    setObjectName(QStringLiteral("applicationRoot"));
    setFocusPolicy(Qt::StrongFocus);
    m_settings = new CorvaneSettingsScope(this);
    // Until the stored settings are read the first frames follow the system.
    m_locale = LocaleScope::current()
                   ? nullptr
                   : new LocaleScope(LocaleScope::resolve(std::nullopt, QLocale::system().uiLanguages()), this);
    m_qtTranslations = new QtTranslations(this);

    m_navigator = new Navigator(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator);
    detail::setRootNavigator(m_navigator);
    m_navigator->pushRoute(new Route(RouteKind::page, new StartupGate));

    connect(m_settings, &CorvaneSettingsScope::changed, this,
            [this](const CorvaneSettingsScope::Values &previous) { applySettings(previous, false); });
    platform::ui::SystemAppearance &appearance = platform::ui::SystemAppearance::instance();
    connect(&appearance, &platform::ui::SystemAppearance::changed, this, [this] { applyTheme(true); });
    appearance.start();
    // Forced, because previous and current values are the same object here and a comparison would
    // find nothing to apply. Force also turns off the crossfade.
    applySettings(m_settings->values(), true);

    // Start of the process-wide reactions that live as long as the root.
    platform::spawn(loadSettings(), kLogTag + QStringLiteral("load settings"));
    m_lockSteps = new RootLockSteps(m_window, this);
    if (m_window) {
        startLocalApi();
        m_window->setPreventClose(true);
        // The steps hold their own guarded pointer instead of this, so hide and destroy do nothing
        // once the control is gone.
        const QPointer<platform::ui::WindowControl> control = m_window;
        m_closeSequence = std::make_unique<CloseSequence>(CloseSequence::Steps{
            .flushBounds = []() -> QCoro::Task<void> {
                facetkit::flushDesktopWindowBounds();
                co_return;
            },
            .hide =
                [control] {
                    if (control)
                        control->hide();
                    // A decryption the quit interrupts leaves no plaintext behind.
                    removeDecryptedOutputsInProgress();
                },
            .stopLocalApi = [] { return LocalApiService::instance().stop(); },
            .destroy = [control] { if (control) control->destroy(); },
        });
        connect(m_window, &platform::ui::WindowControl::closeRequested, this, [this] { m_closeSequence->request(); });
    }
    m_keyHandler = platform::ui::KeyHandlerRegistration(
        [this](const platform::ui::KeyEvent &event) { return onHardwareKey(event); });
}

CorvaneApp::~CorvaneApp()
{
    // Disposal, in the reverse order of the start.
    m_keyHandler.reset();
    if (m_localApiStarted)
        stopLocalApi();
    // Deleted by hand although it is a child: left to QObject, it would go only after this
    // destructor's body, when the root navigator is already unregistered.
    delete m_lockSteps;
    m_lockSteps = nullptr;
    // Cleared only if it is still this root's navigator, so a root created later keeps its own
    // registration.
    if (rootNavigator() == m_navigator)
        detail::setRootNavigator(nullptr);
}

// Each part that may fail has its own catch, so a failed screen capture choice or spelling read
// does not stop the settings from being loaded. After the wait only static calls and the guarded
// pointer are used, because the root may be gone.
QCoro::Task<void> CorvaneApp::loadSettings()
{
    const QPointer<CorvaneApp> self(this);
    try {
        auto applying = ScreenCapture::applySaved();
        co_await std::move(applying);
    } catch (...) {
        platform::logFailure(kLogTag + QStringLiteral("apply screen capture choice"), std::current_exception());
    }
    const CorvaneSettingsScope::Values stored = CorvaneSettingsScope::readStored();
    try {
        // Read once early so the spell checker's first check need not wait.
        AppFlags::spellCustomWords();
        AppFlags::spellAutocorrect();
    } catch (...) {
        platform::logFailure(kLogTag + QStringLiteral("read spelling settings"), std::current_exception());
    }
    if (self)
        self->m_settings->load(stored);
}

// Does nothing when the brightness stays the same, for example on a switch from system to dark
// while the desktop is dark.
void CorvaneApp::applyTheme(bool animate)
{
    platform::ui::Theme &theme = platform::ui::Theme::instance();
    const platform::ui::Brightness brightness =
        brightnessOf(m_settings->themeMode(), platform::ui::SystemAppearance::instance().isDark());
    if (brightness == theme.brightness())
        return;
    // A running fade is ended before the new picture is taken; otherwise its half-faded overlay
    // would be part of that picture.
    if (m_crossfade)
        m_crossfade->finish();
    // Must come before setBrightness: the cover is a picture of the old colours. It may be null
    // when the root is not on screen, and the change is then immediate.
    if (animate)
        m_crossfade = ThemeCrossfade::cover(this);
    theme.setBrightness(brightness);
}

void CorvaneApp::applySettings(const CorvaneSettingsScope::Values &previous, bool force)
{
    const CorvaneSettingsScope::Values &now = m_settings->values();
    // A new text scale moves everything: fading the old picture out over
    // it would only blur the jump.
    const bool rescaled = force || now.textScale != previous.textScale;
    if (force || now.themeMode != previous.themeMode)
        applyTheme(!rescaled);
    if (force || now.localeCode != previous.localeCode) {
        // Without a stored code the choice stays empty and resolve() works from the system's
        // languages alone.
        std::optional<QLocale> chosen;
        if (now.localeCode)
            chosen = QLocale(*now.localeCode);
        const QLocale locale = LocaleScope::resolve(chosen, QLocale::system().uiLanguages());
        // A failure to set the language is logged and does not keep Qt's own texts and the text
        // scale from being applied.
        try {
            if (LocaleScope *scope = LocaleScope::current())
                scope->setLocale(locale);
        } catch (...) {
            platform::logFailure(kLogTag + QStringLiteral("set language"), std::current_exception());
        }
        m_qtTranslations->setLocale(locale);
    }
    if (force || now.textScale != previous.textScale)
        applyTextScale();
}

// The scale belongs to the top-level window, which changes when the root is placed into another
// one. The former window goes back to 1.0 first, so that a scale of, say, 1.5 is not left on it.
void CorvaneApp::applyTextScale()
{
    if (m_crossfade)
        m_crossfade->finish();
    QWidget *target = window();
    if (m_scaledWindow && m_scaledWindow != target)
        facetkit::applyInterfaceTextScale(m_scaledWindow, 1.0);
    facetkit::applyInterfaceTextScale(target, m_settings->textScale());
    m_scaledWindow = target;
}

// Only stores the new mode; the colours follow through the scope's changed signal and
// applySettings.
void CorvaneApp::toggleThemeBrightness()
{
    m_settings->setThemeMode(
        toggledThemeMode(m_settings->themeMode(), platform::ui::SystemAppearance::instance().isDark()));
}

bool CorvaneApp::onHardwareKey(const platform::ui::KeyEvent &event)
{
    if (!isThemeToggleKey(event, platform::ui::focusedInEditableText()))
        return false;
    toggleThemeBrightness();
    return true;
}

void CorvaneApp::keyPressEvent(QKeyEvent *event)
{
    // Escape is accepted whether or not the chain found something to close, so it does not travel
    // on to a parent widget.
    if (event->key() == Qt::Key_Escape) {
        runEscapeChain(m_navigator);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CorvaneApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The root may have been built before it went into its window.
    if (m_scaledWindow != window())
        applyTextScale();
    // Keys reach the root (and so the Escape chain) even before a page
    // takes the focus.
    if (!window()->focusWidget())
        setFocus();
}

// The callback is set before the start, so a request to show the window finds it as soon as the
// API runs. The start is not awaited; the flag records that it was asked for, not that it
// succeeded.
void CorvaneApp::startLocalApi()
{
    LocalApiService &api = LocalApiService::instance();
    const QPointer<platform::ui::WindowControl> control = m_window;
    api.setShowWindow([control] {
        if (!control)
            return;
        control->show();
        control->focus();
    });
    m_localApiStarted = true;
    platform::spawn(api.start(), kLogTag + QStringLiteral("local API start"));
}

// Takes the window callback away before asking for the stop, so the service no longer raises the
// window while it winds down. The stop itself is spawned, because a destructor cannot wait for it.
void CorvaneApp::stopLocalApi()
{
    LocalApiService &api = LocalApiService::instance();
    api.setShowWindow({});
    m_localApiStarted = false;
    platform::spawn(api.stop(), kLogTag + QStringLiteral("local API stop"));
}

} // namespace corvane
