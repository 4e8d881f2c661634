/*
 * Takes one sign-in request from the lock check to its last sheet. The two text entries parse a
 * link and hand it to handleCvLoginRequest, differing only in whether the companion may be brought
 * forward afterwards. That coroutine waits out a lock, asks for consent, sends the login under a
 * progress sheet and picks the closing sheet by the result. A code the user has to enter gets a
 * sheet of its own. The calling widget can be destroyed during a wait, so it is held in a QPointer
 * and tested again before later use.
 */
#include "app/ui/offers/cv_login_flow.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/primary_action_shortcuts.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_rows.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/file_progress.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/lock/relock_decision.h"
#include "app/ui/offers/offer_sheets_style.h"
#include "app/ui/shared/scaled_label.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace corvane {

namespace {

QColor errorColor()
{
    return facetkit::kitColor(facetkit::KitColor::destructive);
}

// Strings and colour come by value: a coroutine keeps its value parameters in its frame, while
// references could dangle once it suspends.
QCoro::Task<void> showInfo(QWidget *context, QString message, QString icon, QColor iconColor, QString detail = {})
{
    facetkit::InfoSheetOptions options;
    options.icon = std::move(icon);
    options.iconColor = std::move(iconColor);
    options.detail = std::move(detail);
    co_await facetkit::showInfoBottomSheet(context, AppLocalizations::of(context).close(), std::move(message),
                                           options);
}

// The relay's answer under the code: small monospace text in the secondary
// colour, selectable, wrapped at any character (an armor has no spaces),
// scrolling inside a bounded height.
class CodeDetail : public QTextEdit {
public:
    CodeDetail(const QString &text, const CvLoginCodeStyle &style)
        : m_spec{.size = style.detailSize, .monospace = true}
    {
        setObjectName(QStringLiteral("cvLoginDetail"));
        setReadOnly(true);
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Together with the transparent Base colour below, this lets the sheet's own background
        // show through.
        viewport()->setAutoFillBackground(false);
        setPlainText(text);
        QPalette colors = palette();
        colors.setColor(QPalette::Text, style.detail.color());
        colors.setColor(QPalette::Base, Qt::transparent);
        setPalette(colors);
        setMaximumHeight(style.detailMaxHeight);
        facetkit::styleThinScrollBar(verticalScrollBar(), facetkit::st::edgeFadedScroll());
        applyFont();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The font is worked out again on show, because the constructor runs before the widget has
        // a parent and the text scale may have changed since.
        applyFont();
        QTextEdit::showEvent(event);
    }

private:
    void applyFont()
    {
        const QFont mono = scaledFont(this, m_spec);
        // Setting an unchanged font would lay the text out again for nothing.
        if (mono != font())
            setFont(mono);
    }

    ScaledFontSpec m_spec;
};

// What the code sheet shows, held as plain values so that the sheet builder can keep its own copy.
// An unset returnLabel leaves out the copy-and-return button, and an empty detail leaves out the
// block under the code.
struct CodeSheet {
    QString closeLabel;
    QString code;
    std::optional<QString> returnLabel;
    QString copiedText;
    QString detail;
    QString message;
    CvLoginTarget target;
};

// Copies before switching, so the code is on the clipboard when the other program comes forward.
// The sheet closes only if that program opened; otherwise it stays and the code can still be read.
// The pointer is tested again after the wait because the user may have closed the sheet meanwhile.
QCoro::Task<void> copyAndReturn(QPointer<QWidget> sheet, QString code, QString copiedText, CvLoginTarget target)
{
    if (!sheet)
        co_return;
    copyToClipboard(sheet, code, copiedText);
    const bool opened = co_await returnToTargetApp(target);
    if (opened && sheet)
        facetkit::closeSheet(sheet);
}

QWidget *buildCodeSheet(const CodeSheet &fields)
{
    const CvLoginCodeStyle &style = st::cvLoginCode();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cvLoginCodeSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new facetkit::AppBottomSheetInfoIcon(QStringLiteral("pin")), 0, Qt::AlignHCenter);
    layout->addSpacing(style.iconGap);
    QLabel *message = facetkit::sheetLabel(fields.message, style.messageRole, -1, style.message);
    message->setObjectName(QStringLiteral("sheetMessage"));
    message->setAlignment(Qt::AlignHCenter);
    layout->addWidget(message);
    layout->addSpacing(style.codeGap);
    auto *code = new ScaledLabel(
        fields.code, {.size = style.codeSize, .monospace = true, .bold = true, .letterSpacing = style.codeSpacing});
    // Selectable, so the code can be copied by hand also when the sheet has no copy button.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    code->setObjectName(QStringLiteral("cvLoginCode"));
    code->setAlignment(Qt::AlignHCenter);
    facetkit::setTextColor(code, style.message.color());
    layout->addWidget(code);
    if (!fields.detail.isEmpty()) {
        layout->addSpacing(style.detailGap);
        layout->addWidget(new CodeDetail(fields.detail, style));
    }
    layout->addSpacing(style.buttonGap);
    // The actions capture a guarded pointer instead of the widget, since a copy-and-return still
    // waiting can outlast the sheet.
    QPointer<QWidget> self(content);
    // The primary shortcut closes the sheet unless there is a return button; then it is replaced
    // below by the button's own action.
    std::function<void()> primary = [self] {
        if (self)
            facetkit::closeSheet(self);
    };
    if (fields.returnLabel) {
        auto *back = new facetkit::PrimaryButton(*fields.returnLabel);
        back->setObjectName(QStringLiteral("cvLoginCopyReturn"));
        back->setMargin(QMargins());
        // Taken into locals for the lambdas: fields is only a reference and need not exist any
        // more when the button is pressed.
        const QString codeText = fields.code;
        const QString copied = fields.copiedText;
        const CvLoginTarget target = fields.target;
        back->setAsyncAction([self, codeText, copied, target] { return copyAndReturn(self, codeText, copied, target); });
        layout->addWidget(back);
        layout->addSpacing(style.buttonSpacing);
        // This callback returns nothing that could be awaited, so the task is spawned under a
        // label, while the button above receives the task itself.
        primary = [self, codeText, copied, target] {
            platform::spawn(copyAndReturn(self, codeText, copied, target), QStringLiteral("[cv_login] copy code"));
        };
    }
    auto *close = new facetkit::SecondaryButton(fields.closeLabel);
    close->setObjectName(QStringLiteral("cvLoginClose"));
    close->setMargin(QMargins());
    close->setAction([self] {
        if (self)
            facetkit::closeSheet(self);
    });
    layout->addWidget(close);
    auto *keys = new facetkit::PrimaryActionShortcuts(primary, false,
                                                      [self] {
                                                          if (self)
                                                              facetkit::closeSheet(self);
                                                      },
                                                      true, content);
    return new facetkit::AppBottomSheetBody(keys);
}

QCoro::Task<void> showCodeFallbackSheet(QWidget *context, CodeSheet fields)
{
    // The builder captures its own copy of the fields, so it does not depend on this frame.
    const facetkit::SheetBuilder builder = [fields](QWidget *) { return buildCodeSheet(fields); };
    co_await facetkit::showAppBottomSheet<bool>(context, builder);
}

QCoro::Task<CvLoginResponse> exchange(QWidget *context, IdentityKeys keys, QString sid, CvLoginTarget target)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // The lambda refers to this coroutine's parameters. They live in its frame, which lasts until
    // the await below has finished, so the task must not be handed out of this function.
    auto run = withFileProgress(
        context, [&](FileProgressReport) { return sendCvLogin(keys, sid, target); }, l10n.cvLoginSending());
    co_return co_await std::move(run);
}

} // namespace

QCoro::Task<void> handleCvLoginRequest(QWidget *context, IdentityKeys keys, CvLoginRequest request, bool returnToApp)
{
    QPointer<QWidget> screen(context);
    // Both checks are needed. The pending decision covers the moment after an absence when the
    // lock screen may not be up yet; isVisible covers one already showing. With no decision
    // pending and a lock screen up, the first gives false and the second still makes the flow
    // wait.
    const bool locked = co_await awaitPendingRelockDecision();
    if (locked || LockScreen::isVisible())
        co_await LockScreen::waitUntilUnlocked();
    if (!screen)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(screen);
    // A link that parses but has no target is reported to the user, whereas text that does not
    // parse at all is dropped silently by the entries below.
    if (!request.target) {
        co_await showInfo(screen, l10n.cvLoginUnsupported(), QStringLiteral("error"), errorColor());
        co_return;
    }
    const CvLoginTarget target = *request.target;
    const QString name = target.displayName;

    facetkit::ConfirmSheetOptions consent;
    consent.title = l10n.cvLoginConsentTitle(name);
    consent.message = l10n.cvLoginConsentMessage(name);
    consent.icon = QStringLiteral("key");
    const std::optional<bool> answer =
        co_await facetkit::showAppConfirmBottomSheet(screen, l10n.noLabel(), l10n.yesLabel(), consent);
    // An answer without a value counts as no, so nothing is sent unless the user chose yes.
    if (!answer.value_or(false) || !screen)
        co_return;

    CvLoginResponse response;
    // The language forbids co_await inside a catch handler, so the handler only records the
    // failure and the error sheet is shown after it.
    bool failed = false;
    try {
        response = co_await exchange(screen, keys, request.sid, target);
    } catch (...) {
        // The failure's text names no secret (the exchange reports statuses and codes).
        platform::logFailureTraced(QStringLiteral("[cv_login] send"), std::current_exception());
        failed = true;
    }
    if (!screen)
        co_return;
    // After an exception response still holds its defaults, so this sheet carries no detail,
    // unlike the server error in the switch.
    if (failed) {
        co_await showInfo(screen, l10n.cvLoginServerError(name), QStringLiteral("error"), errorColor());
        co_return;
    }

    switch (response.result) {
    case CvLoginResult::ok:
    case CvLoginResult::okOneStep:
        // When the companion comes forward, that is the confirmation and no sheet appears here. If
        // it cannot be opened, or the code was scanned, control goes on to the done sheet.
        if (returnToApp) {
            auto returning = returnToTargetApp(target);
            if (co_await std::move(returning))
                co_return;
        }
        // Tested once more because the attempt to return may have suspended.
        if (screen)
            co_await showInfo(screen, l10n.cvLoginDone(name), QStringLiteral("check_circle"), QColor());
        co_return;
    case CvLoginResult::codeFallback: {
        CodeSheet fields;
        fields.closeLabel = l10n.close();
        fields.code = response.code;
        // Without a return to this device's companion the label stays unset, and the sheet offers
        // only Close.
        if (returnToApp)
            fields.returnLabel = l10n.cvLoginCopyCodeReturn(name);
        fields.copiedText = l10n.cvLoginCodeCopied();
        fields.detail = response.detail;
        fields.message = l10n.cvLoginEnterCode(name);
        fields.target = target;
        co_await showCodeFallbackSheet(screen, fields);
        co_return;
    }
    case CvLoginResult::sidExpired:
        co_await showInfo(screen, l10n.cvLoginExpired(name), QStringLiteral("timer_off"), errorColor(),
                          response.detail);
        co_return;
    case CvLoginResult::serverError:
        co_await showInfo(screen, l10n.cvLoginServerError(name), QStringLiteral("error"), errorColor(),
                          response.detail);
        co_return;
    case CvLoginResult::networkError:
        co_await showInfo(screen, l10n.cvLoginNetworkError(), QStringLiteral("wifi_off"), errorColor(),
                          response.detail);
        co_return;
    }
}

// Runs the same parser as the handlers, so a text accepted here is one they will act on.
bool isCvLoginText(const QString &text)
{
    return parseCvLoginText(text).has_value();
}

QCoro::Task<void> handleCvLoginLink(QWidget *context, IdentityKeys keys, QString link)
{
    const std::optional<CvLoginRequest> request = parseCvLoginText(link);
    if (!request)
        co_return;
    co_await handleCvLoginRequest(context, std::move(keys), *request, true);
}

// Differs from the link entry only in passing false: a success ends with the done sheet, and a
// fallback code comes without the copy-and-return button.
QCoro::Task<void> handleCvLoginText(QWidget *context, IdentityKeys keys, QString text)
{
    const std::optional<CvLoginRequest> request = parseCvLoginText(text);
    if (!request)
        co_return;
    co_await handleCvLoginRequest(context, std::move(keys), *request, false);
}

} // namespace corvane
