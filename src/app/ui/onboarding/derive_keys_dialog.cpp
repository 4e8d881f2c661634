/*
 * Runs the identity creation behind a modal card and reports whether it succeeded.
 * deriveIdentityWithProgress pushes the card on the root navigator and waits; DeriveKeysDialog
 * starts run() from the event loop, which pops the route with true on success or switches to the
 * error view on failure. Retry goes back to the working view and calls run() again with the same
 * words. m_error is the state the rest hangs on: it tells which view is up, what the error texts
 * return and whether the card may be closed, so each change to it is followed by
 * updateDismissal().
 */
#include "app/ui/onboarding/derive_keys_dialog.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/sheet_surface.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_indicators.h"
#include "app/facetkit/style_sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/identity_service.h"
#include "app/ui/blocking/blocking.h"
#include "app/ui/onboarding/onboarding_parts.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace corvane {

using facetkit::ColorRole;

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;
using platform::ui::TextScale;
using platform::ui::Theme;

namespace {

// A flat button of the card: an optional small icon and a label in the accent.
class CardTextButton : public QAbstractButton {
public:
    // Colours are looked up while painting, so a theme change needs no more than a repaint.
    // WA_Hover brings the repaints when the pointer enters or leaves, which the hover overlay
    // depends on.
    CardTextButton(const QString &label, const QString &icon, bool iconFirst, const facetkit::DeriveKeysStyle &style)
        : m_style(style), m_iconFirst(iconFirst)
    {
        setText(label);
        setIconName(icon);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        TextScale::setTextRole(this, style.textButtonRole);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    // An icon adds its size and gap to the width, so the layout is told as well as the painter.
    void setIconName(const QString &icon)
    {
        m_icon = icon;
        updateGeometry();
        update();
    }

    // With padding 12, 8, 12, 8, an 18 px icon and a gap of 8, a label 60 wide and 16 high gives
    // 12 + 26 + 60 + 12 = 110 by 8 + 18 + 8 = 34.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const QMargins &pad = m_style.textButtonPadding;
        const int icon = m_icon.isEmpty() ? 0 : m_style.smallIconSize + m_style.smallIconGap;
        return {pad.left() + icon + metrics.horizontalAdvance(text()) + pad.right(),
                pad.top() + qMax(metrics.height(), m_style.smallIconSize) + pad.bottom()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_style.textButton.color();
        const qreal overlay = m_style.textButtonStates.overlay(isDown(), hasFocus(), underMouse());
        if (overlay > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), m_style.textButtonRadius, m_style.textButtonRadius);
            painter.fillPath(path, facetkit::faded(color, overlay));
        }
        const QFontMetrics metrics(font());
        const int iconWidth = m_icon.isEmpty() ? 0 : m_style.smallIconSize + m_style.smallIconGap;
        // The icon keeps its room and the label gives way: at a width of 90 with 26 for the icon,
        // a label of 80 is cut to 64 and elided.
        const int labelWidth = qMin(metrics.horizontalAdvance(text()), width() - iconWidth);
        int x = (width() - iconWidth - labelWidth) / 2;
        // Positions are worked out left to right and mirrored here for right-to-left layouts: in a
        // button 110 wide, an 18 px box at 12 moves to 80.
        auto place = [this](const QRect &box) { return QStyle::visualRect(layoutDirection(), rect(), box); };
        auto drawIcon = [&](int left) {
            const int size = m_style.smallIconSize;
            const QRect box = place(QRect(left, (height() - size) / 2, size, size));
            painter.drawPixmap(box, facetkit::iconPixmap(m_icon, size, color, layoutDirection(), devicePixelRatioF()));
        };
        painter.setPen(color);
        auto drawLabel = [&](int left) {
            painter.drawText(place(QRect(left, 0, labelWidth, height())), Qt::AlignVCenter | Qt::AlignLeading,
                             metrics.elidedText(text(), Qt::ElideRight, labelWidth));
        };
        // Icon and label are centred as one group. For the 110 px button x is 12: with the icon
        // first the label starts at 38, with the icon last it starts at 12 and the icon at 80;
        // both end at 98.
        if (m_icon.isEmpty()) {
            drawLabel(x);
        } else if (m_iconFirst) {
            drawIcon(x);
            drawLabel(x + iconWidth);
        } else {
            drawLabel(x);
            drawIcon(x + labelWidth + m_style.smallIconGap);
        }
    }

private:
    // A reference, so the style must outlive the button. facetkit::st::deriveKeys() meets this by
    // returning a static.
    const facetkit::DeriveKeysStyle &m_style;
    QString m_icon;
    bool m_iconFirst;
};

} // namespace

// Builds both views up front, and showWorking() then picks the first. Widgets made here without a
// parent get one when they are added to a layout.
DeriveKeysDialog::DeriveKeysDialog(QStringList words, const facetkit::DeriveKeysStyle &style, QWidget *parent)
    : QWidget(parent), m_words(std::move(words)), m_style(style)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);

    m_working = new QWidget;
    {
        auto *column = new QVBoxLayout(m_working);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // A copy, so the changed diameter and colour stay with this ring and leave the shared
        // style alone.
        facetkit::ProgressRingStyle ringStyle = facetkit::st::progressRing();
        ringStyle.diameter = style.spinnerDiameter;
        ringStyle.color = style.spinner;
        column->addWidget(new facetkit::ProgressRing(nullptr, ringStyle), 0, Qt::AlignHCenter);
        column->addWidget(verticalGap(style.spinnerGap));
        QLabel *title = onboardingLabel(l10n.restoringKeys(), style.titleRole, {ColorRole::onSurface});
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addWidget(verticalGap(style.titleGap));
        QLabel *explain = onboardingLabel(l10n.deriveExplain(), style.explainRole, style.secondary);
        explain->setAlignment(Qt::AlignCenter);
        column->addWidget(explain);
    }

    m_errorView = new QWidget;
    {
        auto *column = new QVBoxLayout(m_errorView);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(onboardingIcon(QStringLiteral("error_outline"), style.errorIconSize, style.errorIcon), 0,
                          Qt::AlignHCenter);
        column->addWidget(verticalGap(style.errorIconGap));
        m_message = onboardingLabel({}, style.messageRole, {ColorRole::onSurface});
        m_message->setAlignment(Qt::AlignCenter);
        column->addWidget(m_message);

        auto *detailsButton = new CardTextButton(l10n.technicalDetails(), QStringLiteral("expand_more"), false, style);
        connect(detailsButton, &QAbstractButton::clicked, this, [this] { setExpanded(!m_expanded); });
        m_detailsButton = detailsButton;
        column->addWidget(detailsButton, 0, Qt::AlignHCenter);

        m_detailsBox = new QWidget;
        auto *detailsColumn = new QVBoxLayout(m_detailsBox);
        detailsColumn->setContentsMargins(0, 0, 0, 0);
        detailsColumn->setSpacing(0);
        m_details = new QPlainTextEdit;
        m_details->setReadOnly(true);
        // Comes after setReadOnly, which sets interaction flags of its own; this adds selection by
        // keyboard.
        m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_details->setFrameShape(QFrame::NoFrame);
        m_details->setMaximumHeight(style.detailsMaxHeight);
        m_details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Takes the family from the system's fixed font and the size from the text role at the
        // current scale. It reads m_details, so the view has to exist before the first call.
        auto applyDetailsLook = [this] {
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // The role fonts are sized in pixels; their point size is unset.
            mono.setPixelSize(Theme::font(m_style.detailsRole, TextScale::resolve(m_details)).pixelSize());
            m_details->setFont(mono);
            QPalette palette = m_details->palette();
            palette.setColor(QPalette::Text, m_style.secondary.color());
            palette.setColor(QPalette::Base, Qt::transparent);
            m_details->setPalette(palette);
        };
        applyDetailsLook();
        // m_details is the context of both connections, so they end with the view the lambda
        // writes to.
        connect(&Theme::instance(), &Theme::changed, m_details, applyDetailsLook);
        connect(&TextScale::instance(), &TextScale::changed, m_details, applyDetailsLook);
        detailsColumn->addWidget(m_details);
        auto *copy = new CardTextButton(l10n.copy(), QStringLiteral("content_copy"), true, style);
        connect(copy, &QAbstractButton::clicked, this, [this] { copyDetails(); });
        m_copy = copy;
        detailsColumn->addWidget(copy, 0, Qt::AlignHCenter);
        column->addWidget(m_detailsBox);

        column->addWidget(verticalGap(style.retryGap));
        auto *retry = new facetkit::PrimaryButton(l10n.retry());
        retry->setFullWidth(false);
        retry->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("refresh"), 24, ColorRole::onPrimary)));
        retry->setAction([this] {
            // Comes before run(): it hides this button along with the error view, so a second
            // press cannot start another derivation beside the first.
            showWorking();
            platform::spawn(run(), QStringLiteral("[DeriveKeys] retry"));
        });
        m_retry = retry;
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addWidget(verticalGap(style.supportGap));
        // With no icon given, the icon-first flag has no effect.
        auto *support = new CardTextButton(l10n.contactSupport(), {}, true, style);
        connect(support, &QAbstractButton::clicked, this, [this] { openErrorReportEmail(this, errorText()); });
        m_support = support;
        column->addWidget(support, 0, Qt::AlignHCenter);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(style.padding, style.padding, style.padding, style.padding);
    // One view at a time; the card is as high as the one shown.
    outer->addWidget(m_working);
    outer->addWidget(m_errorView);

    showWorking();
    // The work starts once the card sits on its route: storage that answers
    // at once would otherwise finish before there is a route to close.
    QTimer::singleShot(0, this, [this] { platform::spawn(run(), QStringLiteral("[DeriveKeys] run")); });
}

DeriveKeysDialog::~DeriveKeysDialog() = default;

QString DeriveKeysDialog::details() const
{
    if (!m_error)
        return {};
    return m_errorText + QStringLiteral("\n\n") + m_trace;
}

// The card may be destroyed during the await, so afterwards members are touched only once `self`
// has been checked. On failure m_words stays filled, because a retry needs it.
QCoro::Task<void> DeriveKeysDialog::run()
{
    QPointer<DeriveKeysDialog> self(this);
    std::exception_ptr failure;
    try {
        co_await IdentityService::createIdentity(m_words);
    } catch (...) {
        // Holding the pointer keeps the exception alive past the handler, for the log and for the
        // error view.
        failure = std::current_exception();
    }
    if (failure) {
        // Logged before the card is checked, so a failure leaves a trace even when nobody is there
        // to see it.
        platform::log(QStringLiteral("DeriveKeys"), QStringLiteral("identity creation failed: ")
                                                        + platform::describe(failure) + QLatin1Char('\n')
                                                        + platform::traceOf(failure));
        if (self)
            self->showError(failure);
        co_return;
    }
    if (!self)
        co_return;
    // The words were handed on; the card keeps none of them once it closes.
    m_words.clear();
    // The value given to pop is what push<bool> hands to deriveIdentityWithProgress. A dialog used
    // outside a route has nothing to close.
    if (Route *route = Route::of(this))
        route->pop(true);
}

// The error is cleared first because updateDismissal() reads m_error; in the other order the card
// could still be closed while working.
void DeriveKeysDialog::showWorking()
{
    m_error = nullptr;
    m_errorText.clear();
    m_trace.clear();
    // Hidden before the other is shown, so the layout does not have to fit both views at once.
    m_errorView->hide();
    m_working->show();
    updateDismissal();
    updateGeometry();
}

// Expects a non-null error, since it is rethrown below; run() calls it with nothing else.
void DeriveKeysDialog::showError(std::exception_ptr error)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // Set before errorText() is used below, which returns an empty string as long as m_error is
    // null.
    m_error = error;
    m_errorText = platform::describe(error);
    m_trace = platform::traceOf(error);
    bool storage = false;
    // An exception_ptr does not reveal its type, so it is rethrown to tell a failed key store
    // write from everything else. The second handler swallows the rest and leaves `storage` false.
    try {
        std::rethrow_exception(error);
    } catch (const KeyStoreWriteException &) {
        storage = true;
    } catch (...) {
    }
    m_message->setText(storage ? l10n.keysStoreErrorRetry() : l10n.keysCreateError());
    m_details->setPlainText(errorText());
    // Each error starts collapsed, even when the details were open before a retry.
    setExpanded(false);
    m_working->hide();
    m_errorView->show();
    updateDismissal();
    updateGeometry();
    // The buttons were hidden while the card worked and could not hold the focus; Retry takes it
    // for keyboard users.
    m_retry->setFocus(Qt::OtherFocusReason);
}

void DeriveKeysDialog::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // The cast holds because the constructor stores a CardTextButton here and nothing else assigns
    // the member.
    static_cast<CardTextButton *>(m_detailsButton)
        ->setIconName(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    m_detailsBox->setVisible(expanded);
    updateGeometry();
}

// Carries the current m_error over to the route, so it has to run after each change of it. During
// construction there is no route yet and the call does nothing; event() makes up for that.
void DeriveKeysDialog::updateDismissal()
{
    // While the keys are made nothing closes the card; the error view may
    // be left by Escape, a click outside or a back request.
    Route *route = Route::of(this);
    if (!route)
        return;
    const bool closable = bool(m_error);
    route->setBarrierDismissible(closable);
    route->setEscapeDismissible(closable);
    // Reads m_error when asked, not now, and the guarded pointer covers a route that outlives the
    // card.
    route->setWillPop([self = QPointer<DeriveKeysDialog>(this)] { return self && self->m_error; });
}

bool DeriveKeysDialog::event(QEvent *event)
{
    // ParentChange reaches only the widget that is itself moved. deriveIdentityWithProgress nests
    // the dialog before the surface becomes the route's content, so Show is the later chance to
    // find the route.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        updateDismissal();
    return QWidget::event(event);
}

void DeriveKeysDialog::copyDetails()
{
    if (!m_error)
        return;
    copyToClipboard(this, details(), AppLocalizations::of(this).detailsCopied());
}

QCoro::Task<bool> deriveIdentityWithProgress(QWidget *context, QStringList words)
{
    Navigator *root = Navigator::of(context, true);
    const facetkit::DeriveKeysStyle &style = facetkit::st::deriveKeys();
    const facetkit::SheetsStyle &sheets = facetkit::st::sheets();
    // A centred card in every window size, only as high as its content.
    auto *route = new Route(RouteKind::translucent);
    auto *surface = new facetkit::SheetSurface(style.card);
    // The words are moved in, so this coroutine, suspended for as long as the card is up, holds no
    // list of its own.
    surface->setChild(new facetkit::CenteredSheetHost(new DeriveKeysDialog(std::move(words), style)));
    route->setContent(surface);
    // Closed to the user from the start; the dialog lifts both settings when it shows an error.
    route->setBarrierDismissible(false);
    route->setEscapeDismissible(false);
    platform::ui::RouteTransition transition;
    transition.durationMs = sheets.dialogDurationMs;
    transition.style = platform::ui::TransitionStyle::fadeScale;
    transition.scaleFrom = sheets.cardScaleFrom;
    route->setTransition(transition);
    route->setPlacement([surface, &style, &sheets](const QRect &area, QWidget *) {
        const QMargins m = surface->contentsMargins();
        // The card leaves cardMargin free on both sides up to its maximum of 400. If that margin
        // were 16, an area of 360 would give 328 and one of 1000 would give 400.
        const int width = qMax(0, qMin(style.maxWidth, area.width() - 2 * sheets.cardMargin));
        // The surface measures itself with its contents margins, the card without them, so they
        // are added for the question and taken off the answer. With 10 on each side, a 400 px card
        // asks for the height at 420, and an answer of 260 means 240.
        const int natural = (surface->hasHeightForWidth() ? surface->heightForWidth(width + m.left() + m.right())
                                                          : surface->sizeHint().height())
                            - m.top() - m.bottom();
        const int height = qMax(0, qMin(natural, area.height() - 2 * sheets.cardMargin));
        QRect card(0, 0, width, height);
        card.moveCenter(area.center());
        // The margins go back on around the centred card, since the placement is for the whole
        // surface: 400 by 240 becomes 420 by 260.
        return card.marginsAdded(m);
    });
    const std::optional<bool> result = co_await root->push<bool>(route);
    // A card left from the error view yields no true, and an empty result counts as false.
    co_return result.value_or(false);
}

} // namespace corvane
