/*
 * Asks the user to prove ownership and reduces every outcome to one bool. confirmOwner tries the
 * biometric prompt if it is enabled, then pushes a private PIN page and waits for the value its
 * route pops with. On that page the right PIN and the fingerprint key both end in confirmed(). The
 * caller's widget may be destroyed during either wait, so confirmOwner follows it with a QPointer
 * and looks at it again after each one.
 */
#include "app/ui/lock/confirm_owner.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/pin_pad.h"
#include "app/facetkit/style_bars.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/app_logo.h"
#include "app/ui/shared/dialog_gate.h"
#include "app/ui/lock/pin_page_parts.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/biometric_auth.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

namespace {

const QString kComponent = QStringLiteral("ConfirmOwner");

// One biometric prompt inside the dialog gate; a failure is logged with
// `step` and counts as not recognised.
QCoro::Task<bool> promptBiometrics(QString reason, QString step)
{
    try {
        // The lambda carries its own copy of the reason, so it does not depend on this frame when
        // the gate calls it.
        auto prompt = BiometricPromptGate::run<bool>(
            [reason]() { return platform::ui::biometricAuth().authenticate(reason); });
        co_return co_await std::move(prompt);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        platform::log(kComponent, step + QStringLiteral(" failed: ") + platform::describe(error) + QLatin1Char('\n')
                                      + platform::traceOf(error));
    }
    // Reached only after an exception. confirmOwner then goes on to the PIN page, while a retry
    // from the PIN page leaves that page open.
    co_return false;
}

// The PIN page of the owner check: pops with true for the right PIN or a
// recognised user, with nothing when closed.
class ConfirmPinScreen final : public QWidget {
public:
    explicit ConfirmPinScreen(const QString &reason) : m_reason(reason)
    {
        setObjectName(QStringLiteral("confirmPinScreen"));
        const AppLocalizations &l10n = AppLocalizations::of(this);
        const facetkit::BarStyle &bar = facetkit::st::bar();
        auto *close = new facetkit::BarIconButton(
            QIcon(facetkit::iconPixmap(QStringLiteral("close"), bar.iconSize, bar.icon.color())), l10n.close());
        close->setObjectName(QStringLiteral("confirmPinClose"));
        connect(close, &QAbstractButton::clicked, this, [this] {
            if (platform::ui::Route *route = platform::ui::Route::of(this))
                route->pop();
        });
        facetkit::ScreenBarOptions barOptions;
        barOptions.leading = close;

        // Read once for the life of the page; a later change of the setting neither adds nor
        // removes the fingerprint key.
        m_biometrics = AppFlags::biometricsEnabled();
        facetkit::PinPadOptions options;
        options.prompt = l10n.pinEnterPrompt();
        options.showClearKey = true;
        // The pad receives the verdict as the coroutine's result, while the page itself closes
        // through confirmed().
        options.onCompleted = [this](QString pin) { return onCompleted(std::move(pin)); };
        m_scaffold = new facetkit::PinPadScaffold(
            {.header = appLogo(), .appBar = facetkit::appScreenBar(reason, barOptions)},
            std::move(options));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scaffold);
        facetkit::PinPadPanel *pad = m_scaffold->panel();
        pad->setObjectName(QStringLiteral("confirmPinPad"));
        leaveOnEscapeWhenEmpty(pad);
        // The fingerprint key takes the clear key's place; no prompt starts
        // by itself here, confirmOwner has just run one.
        if (m_biometrics) {
            showFingerprintKey(pad, reason, [this] {
                platform::spawn(retryBiometrics(), QStringLiteral("[ConfirmOwner] biometrics retry"));
            });
        }
        // Runs detached, since a constructor cannot wait. Until the stored length arrives the pad
        // keeps the one it started with.
        platform::spawn(loadLength(), QStringLiteral("[ConfirmOwner] PIN length"));
    }

private:
    QCoro::Task<void> loadLength()
    {
        // The page can be closed while the store answers; without this check m_scaffold would be
        // read from a destroyed object.
        QPointer<ConfirmPinScreen> self(this);
        const int length = co_await SecureStore::instance().pinLength();
        if (self)
            m_scaffold->panel()->setLength(length);
    }

    QCoro::Task<void> retryBiometrics()
    {
        QPointer<ConfirmPinScreen> self(this);
        // A declined or failed prompt changes nothing here, so the user can still type the PIN or
        // press the key again.
        const bool recognised = co_await promptBiometrics(m_reason, QStringLiteral("biometrics retry"));
        if (recognised && self)
            confirmed();
    }

    QCoro::Task<bool> onCompleted(QString pin)
    {
        const bool owner = co_await judgePinOn(this, std::move(pin), QStringLiteral("[ConfirmOwner]"));
        if (owner)
            confirmed();
        co_return owner;
    }

    void confirmed()
    {
        // The value given to pop() is what the push in confirmOwner answers with. The close button
        // pops without one, which is how the two endings are told apart.
        if (platform::ui::Route *route = platform::ui::Route::of(this))
            route->pop(true);
    }

    QString m_reason;
    bool m_biometrics = false;
    facetkit::PinPadScaffold *m_scaffold = nullptr;
};

} // namespace

QCoro::Task<bool> confirmOwner(QWidget *context, QString reason)
{
    QPointer<QWidget> caller(context);
    if (AppFlags::biometricsEnabled()) {
        const bool recognised = co_await promptBiometrics(reason, QStringLiteral("biometrics"));
        // Even a recognised user gets false once the calling widget is gone, because there is
        // nothing left to carry the action out for.
        if (recognised)
            co_return bool(caller);
    }
    // Checked before the navigator is looked up, as the biometric prompt may have outlasted the
    // widget. Without a navigator the page cannot be shown, and that also counts as not confirmed.
    if (!caller)
        co_return false;
    platform::ui::Navigator *navigator = platform::ui::Navigator::maybeOf(caller);
    if (!navigator)
        co_return false;
    auto *route = new platform::ui::Route(platform::ui::RouteKind::page, new ConfirmPinScreen(reason));
    platform::ui::RouteTransition transition;
    transition.style = platform::ui::TransitionStyle::slideUp;
    route->setTransition(transition);
    const std::optional<bool> answer = co_await navigator->push<bool>(route);
    // pop(true) with the caller alive gives true. A pop without a value gives an empty optional
    // and so false, and pop(true) with the caller gone gives false as well.
    co_return answer.value_or(false) && caller;
}

} // namespace corvane
