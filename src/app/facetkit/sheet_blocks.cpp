/*
 * Builds the parts of a bottom sheet: themed labels, body padding, a bar above the content, an
 * icon, a menu and a title bar with two round buttons. The menu and its rows have a list form and
 * a popup form, picked by asking DesktopPopupMenuScope; they ask again on reparenting and on
 * polish, and the menu passes a change on to its rows. Measuring and painting a row share one set
 * of metrics, so the two must change together. Painted colours are read at paint time, so a theme
 * change needs just a repaint, while labels get a new palette.
 */
#include "app/facetkit/sheet_blocks.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/popup_menu.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace facetkit {

using platform::ui::TextScale;
using platform::ui::Theme;

// Returns a label without a parent; the layout it is added to takes it over. The colour stays a
// ColorSpec and is resolved again on a theme change, since a palette holds only the resolved
// colour.
QLabel *sheetLabel(const QString &text, TextRole role, int weight, ColorSpec color)
{
    auto *label = new QLabel(text);
    // Shows markup in the text literally; the default format would detect and render it.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    TextScale::setTextRole(label, role, weight);
    auto apply = [label, color] {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, color.color());
        label->setPalette(pal);
    };
    apply();
    // The label is the context object, so the connection ends with it and the captured pointer is
    // not used after its deletion.
    QObject::connect(&Theme::instance(), &Theme::changed, label, apply);
    return label;
}

// Only the bottom grows: insets of 16 all round with an effective bottom padding of 33.6 give 16,
// 16, 16 and 16 + 34 = 50.
QMargins sheetBodyMargins(const QMargins &insets)
{
    return insets + QMargins(0, 0, 0, qRound(effectiveBottomPadding()));
}

AppBottomSheetBody::AppBottomSheetBody(QWidget *child, const QMargins &insets, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(sheetBodyMargins(insets));
    layout->setSpacing(0);
    // A null child leaves an empty body that still has its margins; otherwise the layout reparents
    // the child to this widget.
    if (child)
        layout->addWidget(child);
}

// ---- info icon ----

AppBottomSheetInfoIcon::AppBottomSheetInfoIcon(const QString &icon, const QColor &color,
                                               const SheetInfoIconStyle &style, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_color(color), m_style(style)
{
    // The width may stretch but the height stays at the size hint; paintEvent centres the icon in
    // whatever width results.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(style.size);
}

QSize AppBottomSheetInfoIcon::sizeHint() const
{
    return {m_style.size, m_style.size};
}

void AppBottomSheetInfoIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The pixmap is requested for the screen's pixel ratio but drawn into a rect in logical
    // pixels, so the icon keeps its size on dense screens.
    const QPixmap pixmap = iconPixmap(m_icon, m_style.size, color(), layoutDirection(), devicePixelRatioF());
    QRect target(0, 0, m_style.size, m_style.size);
    target.moveCenter(rect().center());
    painter.drawPixmap(target, pixmap);
}

// ---- handle ----

AppBottomSheetHandle::AppBottomSheetHandle(QWidget *child, const SheetHandleStyle &style, QWidget *parent)
    : QWidget(parent), m_child(child), m_layout(new QVBoxLayout(this)), m_style(style)
{
    m_layout->setSpacing(0);
    // The bar is painted, not laid out, so this top margin is what keeps the child clear of it.
    m_layout->setContentsMargins(0, style.contentTop, 0, 0);
    if (child)
        m_layout->addWidget(child);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// Hiding the bar also gives its room back: the top margin drops to 0 and the child moves up.
void AppBottomSheetHandle::setHandleShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    m_layout->setContentsMargins(0, shown ? m_style.contentTop : 0, 0, 0);
    update();
}

QRect AppBottomSheetHandle::barRect() const
{
    if (!m_shown)
        return {};
    QRect bar(QPoint(0, m_style.barTop), m_style.bar);
    // Centred by hand: a 36 wide bar in a 400 wide widget starts at (400 - 36) / 2 = 182.
    bar.moveLeft((width() - bar.width()) / 2);
    return bar;
}

void AppBottomSheetHandle::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.barColor.color());
    painter.drawRoundedRect(QRectF(barRect()), m_style.barRadius, m_style.barRadius);
}

// ---- menu rows ----

namespace detail {

// The leading column is just as wide as the icon, and a minimum height of 0 leaves the height to
// content and padding.
MenuRowMetrics popupRowMetrics(const SheetMenuStyle &s)
{
    return {s.popupPadding, s.iconSize, s.iconSize, s.popupGap, 0};
}

void setUpMenuRow(QAbstractButton *row, const QString &label)
{
    row->setText(label);
    row->setAccessibleName(label);
    row->setCursor(Qt::PointingHandCursor);
    row->setFocusPolicy(Qt::StrongFocus);
    // Repaints the row when the pointer enters or leaves; paintMenuRow reads underMouse() and
    // would otherwise show a stale hover layer.
    row->setAttribute(Qt::WA_Hover);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Adds up the same parts paintMenuRow lays out. With padding 12 at both sides, a leading column of
// 20, a gap of 8 and a label of 100, the width is 153, which leaves the text 101: the extra 1
// keeps a label at its hinted width from being elided. For the height, an icon of 20 with padding
// 10 above and below gives 40, but a minimum of 48 wins.
QSize menuRowSize(const QAbstractButton *row, const MenuRowMetrics &m, const QString &label)
{
    const QFontMetrics fm(row->font());
    const int content = qMax(m.iconSize, fm.height());
    const int width = m.padding.left() + m.leadingWidth + m.gap + fm.horizontalAdvance(label) + m.padding.right() + 1;
    return {width, qMax(m.minHeight, content + m.padding.top() + m.padding.bottom())};
}

void paintMenuRow(QAbstractButton *row, const MenuRowMetrics &m, const QString &icon, const QColor &iconColor,
                  const QString &label, const QColor &labelColor, const StateAlphas &states)
{
    QPainter painter(row);
    painter.setRenderHint(QPainter::Antialiasing);
    // One layer at most is drawn, in the order pressed, hover, focus, so the alphas never add up.
    const qreal layer = row->isDown()                 ? states.pressed
                        : row->underMouse()           ? states.hover
                        : row->hasFocus()             ? states.focus
                                                      : 0.0;
    if (layer > 0) {
        QColor overlay = labelColor;
        overlay.setAlphaF(layer);
        painter.fillRect(row->rect(), overlay);
    }
    const Qt::LayoutDirection dir = row->layoutDirection();
    // From here on the rects are computed left to right and mirrored by visualRect only when
    // drawn; mirroring earlier would flip them twice.
    const QRect inner = row->rect().marginsRemoved(m.padding);
    const QRect leading(inner.left(), inner.top(), m.leadingWidth, inner.height());
    if (!icon.isEmpty()) {
        QRect iconRect(0, 0, m.iconSize, m.iconSize);
        iconRect.moveCenter(leading.center());
        // Keeps the vertical centring but moves the icon to the start of the column, so spare
        // leading width lies between icon and text.
        iconRect.moveLeft(leading.left());
        painter.drawPixmap(QStyle::visualRect(dir, row->rect(), iconRect),
                           iconPixmap(icon, m.iconSize, iconColor, dir, row->devicePixelRatioF()));
    }
    // QRect::right() is the last pixel inside the rect, hence the + 1 for the start. The width is
    // cut off at 0 for rows too narrow for any text.
    const QRect text(leading.right() + 1 + m.gap, inner.top(), qMax(0, inner.right() - leading.right() - m.gap),
                     inner.height());
    const QFontMetrics fm(row->font());
    painter.setPen(labelColor);
    painter.drawText(QStyle::visualRect(dir, row->rect(), text), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
                     fm.elidedText(label, Qt::ElideRight, text.width()));
}

} // namespace detail

namespace {

// No padding, because in a sheet the menu's own margins supply it. A leading minimum of 40 with an
// icon of 24 gives a column of 40, so labels line up even if the icon is smaller than the column.
detail::MenuRowMetrics listMetrics(const SheetMenuStyle &s)
{
    return {QMargins(), qMax(s.rowLeadingMinWidth, s.iconSize), s.iconSize, s.rowGap, s.rowHeight};
}

} // namespace

AppBottomSheetMenuItem::AppBottomSheetMenuItem(const QString &icon, const QString &label, std::function<void()> onTap,
                                               bool destructive, const QColor &color, const SheetMenuStyle &style,
                                               QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_label(label), m_onTap(std::move(onTap)), m_destructive(destructive),
      m_color(color), m_style(style)
{
    detail::setUpMenuRow(this, label);
    TextScale::setTextRole(this, style.rowLabelRole);
    connect(this, &QAbstractButton::clicked, this, [this] { runControlAction(m_onTap, QStringLiteral("Sheets")); });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// Destructive wins over an explicit colour, and an invalid colour means the style's. The explicit
// colour tints the icon alone; labelColor() ignores it.
QColor AppBottomSheetMenuItem::iconColor() const
{
    if (m_destructive)
        return m_style.destructive;
    return m_color.isValid() ? m_color : m_style.icon.color();
}

QColor AppBottomSheetMenuItem::labelColor() const
{
    return m_destructive ? m_style.destructive : m_style.label.color();
}

// Switches font and metrics when the row has moved between a sheet and a popup. m_inPopup is set
// first because sizeHint() and paintEvent() choose their metrics by it.
void AppBottomSheetMenuItem::syncForm()
{
    const bool inPopup = DesktopPopupMenuScope::isIn(this);
    if (inPopup == m_inPopup)
        return;
    m_inPopup = inPopup;
    if (inPopup)
        TextScale::setTextRole(this, m_style.popupLabelRole, m_style.popupLabelWeight);
    else
        TextScale::setTextRole(this, m_style.rowLabelRole);
    // The two forms differ in size, so the parent layout must ask for the hint again; a repaint
    // alone would keep the old height.
    updateGeometry();
    update();
}

QSize AppBottomSheetMenuItem::sizeHint() const
{
    return detail::menuRowSize(this, m_inPopup ? detail::popupRowMetrics(m_style) : listMetrics(m_style), m_label);
}

QSize AppBottomSheetMenuItem::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Lets a layout squeeze a long row: a hint of 153 by 48 may shrink to 96 by 48, with the label
    // elided. A hint below 96 is kept, and the height never shrinks.
    return {qMin(hint.width(), 96), hint.height()};
}

void AppBottomSheetMenuItem::paintEvent(QPaintEvent *)
{
    detail::paintMenuRow(this, m_inPopup ? detail::popupRowMetrics(m_style) : listMetrics(m_style), m_icon, iconColor(),
                         m_label, labelColor(), m_style.states);
}

bool AppBottomSheetMenuItem::event(QEvent *event)
{
    // ParentChange reaches only the widget that is itself reparented. When a whole menu moves, its
    // rows get none, which is why the menu's syncForm() calls theirs.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        syncForm();
    return QAbstractButton::event(event);
}

// ---- menu ----

AppBottomSheetMenu::AppBottomSheetMenu(const QString &title, const QList<QWidget *> &items,
                                       const SheetMenuStyle &style, QWidget *parent)
    : QWidget(parent), m_title(title), m_style(style), m_layout(new QVBoxLayout(this))
{
    m_layout->setSpacing(0);
    m_titleLabel = sheetLabel(title, style.titleRole, -1, style.title);
    m_titleLabel->setObjectName(QStringLiteral("menuTitle"));
    m_layout->addWidget(m_titleLabel);
    m_titleGap = new QWidget;
    m_titleGap->setFixedHeight(style.titleGap);
    m_layout->addWidget(m_titleGap);
    // Null entries are skipped; the others become children of the menu, in list order, between the
    // title gap and the bottom gap.
    for (QWidget *item : items) {
        if (item)
            m_layout->addWidget(item);
    }
    m_bottomGap = new QWidget;
    m_bottomGap->setFixedHeight(style.bottomGap);
    m_layout->addWidget(m_bottomGap);
    // Must come last, since it shows or hides the label and both gaps made above.
    syncForm();
}

// An empty spacer without a parent, meant to be passed among the menu's items. It is not an
// AppBottomSheetMenuItem, so items() leaves it out.
QWidget *AppBottomSheetMenu::groupDivider(const SheetMenuStyle &style)
{
    auto *divider = new QWidget;
    divider->setObjectName(QStringLiteral("menuGroupDivider"));
    divider->setFixedHeight(style.groupDividerHeight);
    return divider;
}

// Looks the rows up afresh on each call and sees direct children only; a row wrapped in another
// widget is not found.
QList<AppBottomSheetMenuItem *> AppBottomSheetMenu::items() const
{
    return findChildren<AppBottomSheetMenuItem *>(Qt::FindDirectChildrenOnly);
}

bool AppBottomSheetMenu::titleShown() const
{
    return !m_inPopup && !m_title.isEmpty();
}

void AppBottomSheetMenu::syncForm()
{
    const bool inPopup = DesktopPopupMenuScope::isIn(this);
    // m_formKnown lets the first call through even if the form equals the initial m_inPopup;
    // without it the margins and visibility would never be set up.
    if (m_formKnown && inPopup == m_inPopup)
        return;
    m_formKnown = true;
    // Set before titleShown() is asked below, as that reads it.
    m_inPopup = inPopup;
    // A popup shows the items alone across its width; a sheet gives them
    // the body's insets, the title and room below.
    m_layout->setContentsMargins(inPopup ? QMargins() : sheetBodyMargins(st::sheetBody().insets));
    m_titleLabel->setVisible(titleShown());
    m_titleGap->setVisible(titleShown());
    m_bottomGap->setVisible(!inPopup);
    for (AppBottomSheetMenuItem *item : items())
        item->syncForm();
}

bool AppBottomSheetMenu::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish)
        syncForm();
    return QWidget::event(event);
}

// ---- title bar ----

// A round button of the title bar: a filled circle with an icon.
class SheetRoundButton : public QAbstractButton {
public:
    // Both colour functions are called at every paint without a check, so neither may be empty.
    SheetRoundButton(const QString &icon, std::function<QColor()> background, std::function<QColor()> foreground,
                     const SheetTitleBarStyle &style, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_background(std::move(background)),
          m_foreground(std::move(foreground)), m_style(style)
    {
        setFixedSize(style.buttonSize, style.buttonSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor background = m_background();
        QColor foreground = m_foreground();
        if (!isEnabled()) {
            // Scales the alpha rather than replacing it, so a translucent colour stays fainter:
            // 0.5 with a factor of 0.4 becomes 0.2.
            background.setAlphaF(background.alphaF() * m_style.states.disabledContent);
            foreground.setAlphaF(foreground.alphaF() * m_style.states.disabledContent);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawEllipse(rect());
        const qreal layer = !isEnabled()   ? 0.0
                            : isDown()     ? m_style.states.pressed
                            : underMouse() ? m_style.states.hover
                            : hasFocus()   ? m_style.states.focus
                                           : 0.0;
        if (layer > 0) {
            QColor overlay = foreground;
            overlay.setAlphaF(layer);
            painter.setBrush(overlay);
            painter.drawEllipse(rect());
        }
        QRect iconRect(0, 0, m_style.iconSize, m_style.iconSize);
        iconRect.moveCenter(rect().center());
        painter.drawPixmap(iconRect,
                           iconPixmap(m_icon, m_style.iconSize, foreground, layoutDirection(), devicePixelRatioF()));
    }

private:
    QString m_icon;
    std::function<QColor()> m_background;
    std::function<QColor()> m_foreground;
    SheetTitleBarStyle m_style;
};

SheetTitleBar::SheetTitleBar(const QString &title, const QString &closeIcon, const QString &confirmIcon,
                             std::function<void()> onConfirm, const SheetTitleBarStyle &style, QWidget *parent)
    : QWidget(parent), m_title(title), m_style(style)
{
    TextScale::setTextRole(this, style.titleRole);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The colour functions below outlive this constructor, so they capture a copy of the style,
    // not the reference.
    const SheetTitleBarStyle s = style;
    m_close = new SheetRoundButton(
        closeIcon, [s] { return s.closeBackground.color(); }, [s] { return s.closeIcon.color(); }, style, this);
    m_close->setObjectName(QStringLiteral("sheetClose"));
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        // The navigator is looked up at the click, so the bar may be built before it is placed
        // under one; with none found, the click does nothing.
        if (platform::ui::Navigator *navigator = platform::ui::Navigator::maybeOf(this))
            navigator->maybePop();
    });
    m_confirm = new SheetRoundButton(
        confirmIcon, [s] { return s.confirmBackground; }, [s] { return s.confirmIcon; }, style, this);
    m_confirm->setObjectName(QStringLiteral("sheetConfirm"));
    // Reads m_onConfirm at the click, so a later setOnConfirm() takes effect without a new
    // connection.
    connect(m_confirm, &QAbstractButton::clicked, this, [this] { runControlAction(m_onConfirm, QStringLiteral("Sheets")); });
    setOnConfirm(std::move(onConfirm));
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

// An empty function disables the confirm button, which then also paints faded. Needs m_confirm to
// exist, so the constructor calls it after creating the button.
void SheetTitleBar::setOnConfirm(std::function<void()> onConfirm)
{
    m_onConfirm = std::move(onConfirm);
    m_confirm->setEnabled(bool(m_onConfirm));
}

QAbstractButton *SheetTitleBar::closeButton() const { return m_close; }
QAbstractButton *SheetTitleBar::confirmButton() const { return m_confirm; }

QSize SheetTitleBar::sizeHint() const
{
    const int height = qMax(m_style.height, QFontMetrics(font()).height());
    // The 16 covers the 8 that shownTitle() holds back and leaves 8 spare. With buttons of 44 and
    // a title of 120 the hint is 224; the title rect is then 136 and the elide limit 128, so the
    // title shows in full.
    return {2 * m_style.buttonSize + QFontMetrics(font()).horizontalAdvance(m_title) + 16, height};
}

// Reserves a button's width at both ends, which keeps the title centred in the bar and makes the
// rect the same in either layout direction.
QRect SheetTitleBar::titleRect() const
{
    return QRect(m_style.buttonSize, 0, qMax(0, width() - 2 * m_style.buttonSize), height());
}

QString SheetTitleBar::shownTitle() const
{
    return QFontMetrics(font()).elidedText(m_title, Qt::ElideRight, titleRect().width() - 8);
}

// The buttons are in no layout, so they are placed here. In a bar 360 wide with buttons of 44,
// close sits at 0 and confirm at 316; right to left they swap.
void SheetTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int top = (height() - m_style.buttonSize) / 2;
    m_close->move(QStyle::visualRect(layoutDirection(), rect(), QRect(0, top, m_style.buttonSize, m_style.buttonSize))
                      .topLeft());
    m_confirm->move(QStyle::visualRect(layoutDirection(), rect(),
                                       QRect(width() - m_style.buttonSize, top, m_style.buttonSize, m_style.buttonSize))
                        .topLeft());
}

void SheetTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_style.title.color());
    painter.drawText(titleRect(), Qt::AlignCenter | Qt::TextSingleLine, shownTitle());
}

} // namespace facetkit
