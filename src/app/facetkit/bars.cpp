/*
 * Builds the bar at the top of a screen and the round button used in it. ScreenBar adopts the
 * widgets handed over in its options as children and places them by hand in relayout, without a
 * layout object. Each showing runs updateLeading, which decides whether the implied back button is
 * visible and then arranges the bar; resizes and layout requests go straight to relayout. The
 * order inside relayout matters, because the title gets what the leading slot and the actions
 * leave over.
 */
#include "app/facetkit/bars.h"

#include "app/facetkit/icon_paint.h"
#include "platform/ui/navigator.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QPainterPath>

namespace facetkit {

using platform::ui::Theme;

BarIconButton::BarIconButton(const QIcon &icon, const QString &tooltip, bool compact, QWidget *parent,
                             const BarStyle &style)
    : QAbstractButton(parent), m_st(style), m_compact(compact)
{
    setIcon(icon);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (!tooltip.isEmpty()) {
        platform::ui::setPlainToolTip(this, tooltip);
        // An icon alone gives a screen reader nothing to say, so the tooltip doubles as the name.
        setAccessibleName(tooltip);
    }
    setFixedSize(sizeHint());
}

QSize BarIconButton::sizeHint() const
{
    // The compact padding is added once, so it covers both sides of the icon together.
    const int side = m_compact ? m_st.iconSize + m_st.compactPadding : m_st.iconButton;
    return {side, side};
}

void BarIconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (const qreal overlay = m_st.states.overlay(isDown(), hasFocus(), underMouse()); overlay > 0) {
        painter.setBrush(m_st.overlay.withAlpha(overlay).color());
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
    }
    const int icon = m_st.iconSize;
    const QRectF box(QPointF((width() - icon) / 2.0, (height() - icon) / 2.0), QSizeF(icon, icon));
    // Bar icons are drawn in the accent, like the back arrow.
    const QColor color = isEnabled() ? m_st.icon.color() : m_st.disabledIcon.color();
    // Written with this-> because the local icon size hides the method of the same name.
    if (!this->icon().isNull()) {
        paintTintedIcon(painter, this->icon(), box.toRect(), color);
        return;
    }
    // The back arrow, in the direction of reading.
    QPen pen(color, m_st.backArrowStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Only x is mirrored. Left to right, the shaft runs from 7 to -7 and the head meets at -7;
    // with s at -1 the tip lies at 7 instead.
    const qreal s = rtl ? -1 : 1;
    const QPointF c = box.center();
    QPainterPath arrow;
    arrow.moveTo(c + QPointF(s * 7, 0));
    arrow.lineTo(c + QPointF(-s * 7, 0));
    arrow.moveTo(c + QPointF(-s * 1, -6));
    arrow.lineTo(c + QPointF(-s * 7, 0));
    arrow.lineTo(c + QPointF(-s * 1, 6));
    painter.drawPath(arrow);
}

ScreenBar::ScreenBar(const QString &title, const ScreenBarOptions &options, QWidget *parent, const BarStyle &style)
    : QWidget(parent), m_st(style), m_options(options)
{
    // A given title widget wins over the title string, which is then not used: titleLabel() stays
    // null and title() empty.
    if (options.titleWidget) {
        m_title = options.titleWidget;
        m_title->setParent(this);
    } else {
        m_titleLabel = new QLabel(this);
        m_titleLabel->setTextFormat(Qt::PlainText);
        m_titleLabel->setText(title);
        // Set from the whole title, since relayout may shorten the text the label shows.
        m_titleLabel->setAccessibleName(title);
        m_titleText = title;
        platform::ui::TextScale::setTextRole(m_titleLabel, m_st.titleRole);
        // The title follows the theme; the palette's text colour does not.
        auto themeTitle = [label = m_titleLabel] {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, ColorSpec{ColorRole::onSurface}.color());
            label->setPalette(pal);
        };
        // Run once by hand, as the signal only reports later changes. The connection has the label
        // as its context and ends with it.
        themeTitle();
        connect(&Theme::instance(), &Theme::changed, m_titleLabel, themeTitle);
        m_title = m_titleLabel;
    }
    if (options.leading) {
        m_leading = options.leading;
        m_leading->setParent(this);
    } else if (options.automaticallyImplyLeading) {
        m_back = new BarIconButton(QIcon(), QString(), true, this, m_st);
        connect(m_back, &QAbstractButton::clicked, this, [this] {
            // Looked up at the press, not at construction, when the bar may not yet be inside a
            // navigator. Outside one the press does nothing.
            if (auto *navigator = platform::ui::Navigator::maybeOf(this))
                navigator->maybePop();
        });
        m_leading = m_back;
        // Hidden until updateLeading finds a route to go back to. hasLeading reads this hidden
        // state, so the title's spacing and left edge follow it.
        m_back->hide();
    }
    for (QWidget *action : options.actions)
        action->setParent(this);
    if (options.bottom)
        options.bottom->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is settled here from the bottom widget's hint: 56 without one, 104 with one that
    // asks for 48.
    setFixedHeight(kToolbarHeight + (options.bottom ? options.bottom->sizeHint().height() : 0));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    updateLeading();
}

int ScreenBar::titleSpacing() const
{
    if (!hasLeading())
        return m_st.titleSpacing;
    return m_options.centerTitle ? 0 : m_st.titleGap;
}

void ScreenBar::updateLeading()
{
    if (m_back) {
        // A back button only where there is somewhere to go back to: the
        // bar's route is not the first on its navigator.
        bool canGoBack = false;
        if (auto *route = platform::ui::Route::of(this); route && route->navigator()) {
            const auto &routes = route->navigator()->routes();
            // With routes A and B, a bar on B gets the button and a bar on A does not. A route
            // that is no longer in the list gets none either.
            canGoBack = !routes.isEmpty() && routes.first() != route && routes.contains(route);
        }
        m_back->setVisible(canGoBack);
    }
    // Needed after the visibility is set, since a visible leading element takes a slot from the
    // title.
    relayout();
}

void ScreenBar::relayout()
{
    const int toolbar = kToolbarHeight;
    // Worked out left to right and mirrored for right to left, each widget
    // once (a title taller than the toolbar included).
    auto place = [this](QWidget *widget, const QRect &logical) {
        // In a bar 400 wide, a box 32 wide at 4 moves to 364 in right to left.
        widget->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    };
    int left = 0;
    if (hasLeading()) {
        // The leading slot is the compact width at the bar's edge, its
        // button centred in it.
        const QSize size = m_leading->sizeHint();
        place(m_leading, QRect((kCompactLeadingWidth - size.width()) / 2, (toolbar - size.height()) / 2,
                               size.width(), size.height()));
        // The title starts after the full slot, however narrow the leading widget is.
        left = kCompactLeadingWidth;
    }
    // The actions keep an inset from the edge and before the first of them.
    int right = width();
    if (!m_options.actions.isEmpty()) {
        right -= m_st.actionInset;
        // Placed from the edge inwards, so the last action comes first here and the row still
        // reads in list order.
        for (auto it = m_options.actions.crbegin(); it != m_options.actions.crend(); ++it) {
            const QSize size = (*it)->sizeHint();
            right -= size.width();
            place(*it, QRect(right, (toolbar - size.height()) / 2, size.width(), size.height()));
        }
        right -= m_st.actionInset;
    }
    // The title keeps its spacing on both sides, and ends in an ellipsis
    // where it does not fit.
    const int spacing = titleSpacing();
    const int titleLeft = left + spacing;
    // In a bar 400 wide with a back button, a gap of 8 and no actions, the title starts at 48 and
    // has 344. Where the actions leave no room the width is 0, never negative.
    const int available = qMax(0, right - spacing - titleLeft);
    const QSize hint = m_title->sizeHint();
    int naturalWidth = hint.width();
    // Measured from the whole title, not from the label's hint: the label may hold a shortened
    // text, and could then not grow back when the bar widens.
    if (m_titleLabel) {
        const QFontMetrics metrics(m_titleLabel->font());
        naturalWidth = metrics.horizontalAdvance(m_titleText) + 1;
        const QString shown = metrics.elidedText(m_titleText, Qt::ElideRight, available);
        // A new text can make the label request a layout from the bar, which leads back here
        // through event(). Setting only a text that differs ends that round.
        if (m_titleLabel->text() != shown)
            m_titleLabel->setText(shown);
    }
    int width = qMin(naturalWidth, available);
    int x = titleLeft;
    // Centred on the whole bar, then pushed aside by its neighbours. In a bar 400 wide with the
    // actions' area starting at 280, a title 200 wide would stand at 100 but is moved to 80. The
    // inner qMax keeps the upper bound from falling below the lower one. A title that is not
    // centred takes all the available width.
    if (m_options.centerTitle)
        x = qBound(titleLeft, (this->width() - width) / 2, qMax(titleLeft, right - width));
    else
        width = available;
    place(m_title, QRect(x, (toolbar - hint.height()) / 2, width, hint.height()));
    if (m_titleLabel)
        m_titleLabel->setAlignment(Qt::AlignVCenter | (m_options.centerTitle ? Qt::AlignHCenter : Qt::AlignLeading));
    // Spans the full width, so it needs no mirroring.
    if (m_options.bottom)
        m_options.bottom->setGeometry(0, toolbar, this->width(), height() - toolbar);
}

void ScreenBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_st.background.color());
}

void ScreenBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The bar may have been put on its route only after it was built, so the back button is
    // decided again at each showing.
    updateLeading();
}

void ScreenBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool ScreenBar::event(QEvent *event)
{
    // A title or an action that changed its size (a new text scale, say)
    // asks for a new arrangement.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

ScreenBar *appScreenBar(const QString &title, const ScreenBarOptions &options)
{
    // Made without a parent: the caller has to place it in a widget that will own it.
    return new ScreenBar(title, options);
}

} // namespace facetkit
