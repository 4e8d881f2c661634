/*
 * Frames a window with a screen bar, a width-limited body and a navigation that is either a rail
 * or a bottom bar, and also supplies a cover shown over a drop area. Selection changes, new
 * destinations and crossing the width breakpoint lead to rebuildNavigation(), which replaces the
 * clickable items and ends in relayout(), where the shell's children get their geometry. The
 * screen bar and the body stay out of that rebuild and are just moved. An item that needs another
 * size reports it through its surface as a LayoutRequest event, which brings the shell back to
 * relayout(). Colours come from style specs that are resolved while painting, so a theme change
 * needs a repaint of the surfaces.
 */
#include "app/facetkit/adaptive_shell.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/control_styles.h"
#include "app/facetkit/icon_paint.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/text_scale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QtMath>

namespace facetkit {

using platform::ui::TextScale;
using platform::ui::Theme;

NavIcon::NavIcon(const QString &name, const QColor &tint, int size, QWidget *parent)
    : QWidget(parent), m_name(name), m_tint(tint), m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRect NavIcon::iconRect() const
{
    // Worked out from the current size at each call, so the icon stays centred when the box
    // changes: size 24 in a 52 × 32 box starts at (14, 4). A box smaller than the icon gives
    // negative offsets and the icon is cut at the edges.
    return QRect((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
}

void NavIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintNamedIcon(painter, m_name, iconRect(), m_tint, layoutDirection());
}

NavIconFactory navIcon(const QString &name, int size)
{
    // Name and size are captured by value, so the factory can be kept and called again long after
    // this function has returned. Each call makes a new widget without a parent; the caller has to
    // adopt it, as the NavItem constructor does.
    return [name, size](const QColor &tint) -> QWidget * { return new NavIcon(name, tint, size); };
}

namespace {

QWidget *makeIconView(const NavDestination &destination, bool selected, const QColor &tint)
{
    const NavIconFactory &factory = selected && destination.selectedIcon ? destination.selectedIcon : destination.icon;
    // A destination with neither factory gets an empty widget, so the item can size and move its
    // icon without a null check. A factory that is set has to return a widget, because the result
    // is used at once.
    QWidget *view = factory ? factory(tint) : new QWidget;
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

// One destination of either navigation: an icon view in its box, and in the
// bottom bar the label below it.
class NavItem : public QAbstractButton {
public:
    NavItem(const NavDestination &destination, bool selected, bool rail, const AdaptiveShellStyle &style,
            QWidget *parent)
        : QAbstractButton(parent), m_selected(selected), m_rail(rail), m_style(style)
    {
        // The enabled state has to be set before tint() is called for the icon, since tint() reads
        // isEnabled() to choose the faded colour. The view keeps the tint it is given here;
        // another selection gets a new item instead.
        setEnabled(destination.enabled);
        m_icon = makeIconView(destination, selected, tint());
        m_icon->setParent(this);
        m_icon->setFixedSize(rail ? style.railItemBox : style.barIconBox);
        // Text in the view (a count badge) was made before it had a place:
        // it takes the text scale of where it lands.
        TextScale::refresh(m_icon);
        setText(destination.label);
        setAccessibleName(destination.label);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        if (rail) {
            // The rail draws no label, so the tooltip is where a pointer user can read it.
            platform::ui::setPlainToolTip(this, destination.label);
            // One gap above the icon box and one below it: a 48 high box with gaps of 4 would make
            // an item 56 high. relayout() stacks the rail by this fixed height.
            setFixedSize(style.railWidth, style.railItemBox.height() + 2 * style.railItemGap);
        } else {
            TextScale::setTextRole(this, style.barLabel);
        }
        // Makes Qt repaint the item when the pointer enters or leaves, which the underMouse() test
        // in paintEvent() depends on.
        setAttribute(Qt::WA_Hover);
    }

    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override
    {
        // The constructor fixed the size of a rail item, so the current size is also the wanted
        // one.
        if (m_rail)
            return size();
        // The height is measured for a nominal width of two icon boxes, 104 for a box of 52.
        // relayout() asks heightForWidth() again with the real share of the bar.
        return {m_style.barIconBox.width(), heightForWidth(m_style.barIconBox.width() * 2)};
    }

    // A label too long for its share of the bar (a long language at a large
    // text scale) takes a second line rather than an ellipsis.
    int heightForWidth(int width) const override
    {
        if (m_rail)
            return height();
        // The lines' own heights: a script font (Arabic, Bengali) stands
        // taller than the first family's metrics say.
        qreal label = 0;
        // Lines past maxLines add no height, because paintEvent() folds them into the last line it
        // draws.
        const QList<LabelLine> lines = labelLines(width);
        for (qsizetype i = 0; i < qMin<qsizetype>(lines.size(), st::navLabel().maxLines); ++i)
            label += lines[i].height;
        // At least one line of the item's font is reserved, also for an empty label. Fractional
        // line heights are rounded up so that the last line is not cut.
        return m_style.barTop + m_style.barIconBox.height() + m_style.barLabelGap +
               qCeil(qMax(label, qreal(QFontMetrics(font()).height()))) + m_style.barBottom;
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (m_rail)
            m_icon->move(boxRect().topLeft());
        else
            m_icon->move((width() - m_style.barIconBox.width()) / 2, m_style.barTop);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tint = this->tint();
        const bool pressed = isDown();
        if (isEnabled() && (pressed || underMouse() || hasFocus())) {
            QColor overlay = tint;
            // One overlay is drawn at a time: pressed wins over focus and focus over hover. The
            // icon is a child widget and paints after this, so it lies on top of the overlay.
            overlay.setAlphaF(pressed ? m_style.states.pressed : (hasFocus() ? m_style.states.focus : m_style.states.hover));
            QPainterPath path;
            if (m_rail)
                path.addRoundedRect(QRectF(boxRect()), m_style.railHighlightRadius, m_style.railHighlightRadius);
            else
                path.addRect(QRectF(rect()));
            painter.fillPath(path, overlay);
        }
        if (!m_rail) {
            painter.setPen(tint);
            painter.setFont(font());
            const QFontMetrics metrics(font());
            // The label starts below the same top padding, icon box and gap that heightForWidth()
            // counts; the two have to change together or the text leaves the item.
            qreal top = m_style.barTop + m_style.barIconBox.height() + m_style.barLabelGap;
            const int labelWidth = qMax(0, width() - 2 * st::navLabel().side);
            QList<LabelLine> lines = labelLines(width());
            if (lines.size() > st::navLabel().maxLines) {
                // What does not fit ends in an ellipsis on the last line.
                QStringList rest;
                for (qsizetype i = st::navLabel().maxLines - 1; i < lines.size(); ++i)
                    rest.append(lines[i].text);
                lines = lines.mid(0, st::navLabel().maxLines);
                lines.last().text = rest.join(u' ');
            }
            for (const LabelLine &line : lines) {
                painter.drawText(QRectF(st::navLabel().side, top, labelWidth, line.height),
                                 Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                                 metrics.elidedText(line.text, Qt::ElideRight, labelWidth));
                top += line.height;
            }
        }
    }

private:
    QColor tint() const
    {
        // The disabled test comes first, so a destination that is both selected and disabled also
        // gets the faded unselected colour.
        if (!isEnabled())
            return faded(m_style.unselected.color(), st::stateAlphas().disabledContent);
        return m_selected ? m_style.selected.color() : m_style.unselected.color();
    }

    struct LabelLine {
        QString text;
        qreal height = 0;
    };

    // The label broken into lines at word boundaries for an item `width` wide.
    QList<LabelLine> labelLines(int width) const
    {
        QList<LabelLine> lines;
        QTextLayout layout(text(), font());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        const int labelWidth = qMax(1, width - 2 * st::navLabel().side);
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides how much text the line takes, so it has to be set before
            // textStart(), textLength() and height() are read. createLine() returns an invalid
            // line once the text is used up, which ends the loop.
            line.setLineWidth(labelWidth);
            // Trimming drops the space left at the break, which would push the centred text off
            // the middle.
            lines.append({text().mid(line.textStart(), line.textLength()).trimmed(), line.height()});
        }
        layout.endLayout();
        return lines;
    }

    // The icon position and the highlight both come from this rectangle, which keeps them aligned
    // in the rail.
    QRect boxRect() const
    {
        return QRect((width() - m_style.railItemBox.width()) / 2, m_style.railItemGap, m_style.railItemBox.width(),
                     m_style.railItemBox.height());
    }

    QWidget *m_icon;
    // Fixed for the item's lifetime, like the layout form below; rebuildNavigation() makes new
    // items when either changes.
    bool m_selected;
    bool m_rail;
    AdaptiveShellStyle m_style;
};

// The rail's and the bottom bar's surface; the items are laid out by the shell.
class NavSurface : public QWidget {
public:
    NavSurface(const ColorSpec &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }
    // Children come back in the order they were created, which is the order of the destinations,
    // and relayout() relies on it. NavItem has no Q_OBJECT, so the search matches any
    // QAbstractButton: no other kind of button may be a direct child of a surface.
    QList<NavItem *> items() const { return findChildren<NavItem *>(Qt::FindDirectChildrenOnly); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color.color()); }
    bool event(QEvent *event) override
    {
        // An item that changed its size (a new text scale): the shell lays
        // the navigation out again.
        if (event->type() == QEvent::LayoutRequest && parentWidget())
            QCoreApplication::postEvent(parentWidget(), new QEvent(QEvent::LayoutRequest));
        return QWidget::event(event);
    }

private:
    ColorSpec m_color;
};

// A plain coloured strip; relayout() makes it 1 pixel wide between the rail and the content.
class VerticalDivider : public QWidget {
public:
    VerticalDivider(const ColorSpec &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_color.color()); }

private:
    ColorSpec m_color;
};

} // namespace

AdaptiveShell::AdaptiveShell(AdaptiveShellOptions options, const AdaptiveShellStyle &style, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_style(style)
{
    // A missing body is replaced by an empty widget and stored back, so body() and the limiter
    // have a widget to work with.
    QWidget *body = m_options.body ? m_options.body : new QWidget;
    m_options.body = body;
    m_limiter = new ContentWidthLimiter(
        body, m_options.limitBodyWidth ? st::contentWidth().readingWidth : ContentWidthLimiter::kUnbounded, this);
    m_rail = new NavSurface(style.navSurface, this);
    m_divider = new VerticalDivider(style.divider, this);
    m_bottomBar = new NavSurface(style.navSurface, this);
    setScreenBar(m_options.title, m_options.actions, m_options.leading);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // This is just the size the widget starts with; resizeEvent() switches the layout once the
    // real width arrives.
    m_wide = width() >= m_style.breakpoint;
    // Opens the gate in relayout(). The call made through setScreenBar() above returned at once;
    // the one at the end of rebuildNavigation() has to take effect.
    m_built = true;
    rebuildNavigation();
}

QWidget *AdaptiveShell::navigation() const
{
    return m_wide ? m_rail : m_bottomBar;
}

QList<QAbstractButton *> AdaptiveShell::navigationItems() const
{
    QList<QAbstractButton *> out;
    // The cast holds because the constructor makes both surfaces as NavSurface; the header knows
    // them as plain QWidget since the class is local to this file.
    for (NavItem *item : static_cast<NavSurface *>(navigation())->items())
        out.append(item);
    return out;
}

void AdaptiveShell::setSelectedIndex(int index)
{
    // Selecting the same index again keeps the present items and their focus. An index that
    // matches no destination, such as -1, is accepted and leaves every item unselected.
    if (index == m_options.selectedIndex)
        return;
    m_options.selectedIndex = index;
    rebuildNavigation();
}

void AdaptiveShell::setDestinations(const QList<NavDestination> &destinations)
{
    m_options.destinations = destinations;
    rebuildNavigation();
}

void AdaptiveShell::setScreenBar(const QString &title, const QList<QWidget *> &actions, QWidget *leading)
{
    ScreenBarOptions options;
    options.actions = actions;
    options.leading = leading;
    options.automaticallyImplyLeading = false;
    // The new bar takes the action widgets before the old one goes.
    ScreenBar *old = m_bar;
    m_bar = appScreenBar(title, options);
    m_bar->setParent(this);
    // A child added to a parent already on screen stays hidden until it is shown, so this call is
    // also what makes a replacement bar appear.
    m_bar->setVisible(!m_options.hideBar);
    m_options.title = title;
    m_options.actions = actions;
    m_options.leading = leading;
    // Whatever is still parented to the old bar is destroyed with it, so a widget to be kept has
    // to be handed over again in this call.
    delete old;
    relayout();
}

void AdaptiveShell::setHideBar(bool hide)
{
    m_options.hideBar = hide;
    m_bar->setVisible(!hide);
    relayout();
}

void AdaptiveShell::setLimitBodyWidth(bool limit)
{
    m_options.limitBodyWidth = limit;
    m_limiter->setMaxWidth(limit ? st::contentWidth().readingWidth : ContentWidthLimiter::kUnbounded);
}

void AdaptiveShell::rebuildNavigation()
{
    auto *surface = static_cast<NavSurface *>(navigation());
    auto *other = static_cast<NavSurface *>(m_wide ? m_bottomBar : m_rail);
    // The surface of the other layout is emptied too, so items exist on the current one alone.
    // After a layout switch the old items are on that other surface, which means the focus search
    // below finds nothing and the focus is not carried across.
    qDeleteAll(other->items());
    // The focus stays on the item of the same place when it had it.
    int focused = -1;
    const QList<NavItem *> old = surface->items();
    for (int i = 0; i < old.size(); ++i) {
        if (old[i]->hasFocus())
            focused = i;
    }
    qDeleteAll(old);
    for (int i = 0; i < m_options.destinations.size(); ++i) {
        auto *item = new NavItem(m_options.destinations[i], i == m_options.selectedIndex, m_wide, m_style, surface);
        // The captured index stays right because a new destination list always rebuilds the items.
        // onSelect is looked up at the click, and an empty one is skipped.
        connect(item, &QAbstractButton::clicked, this, [this, i] {
            if (m_options.onSelect)
                m_options.onSelect(i);
        });
        // Needed when the shell is already visible, since Qt leaves children added later hidden.
        // It comes before setFocus() so that the item can take the focus directly.
        item->show();
        if (i == focused)
            item->setFocus(Qt::OtherFocusReason);
    }
    m_rail->setVisible(m_wide);
    m_divider->setVisible(m_wide);
    m_bottomBar->setVisible(!m_wide);
    relayout();
}

QSize AdaptiveShell::minimumSizeHint() const
{
    return {0, 0};
}

bool AdaptiveShell::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
    case QEvent::FontChange:
    case QEvent::LayoutRequest:
        // The direction decides the mirroring, a font change can alter heights, and a layout
        // request is how a surface reports a resized item.
        relayout();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void AdaptiveShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The breakpoint itself counts as wide. Both branches lay out exactly once, as
    // rebuildNavigation() ends with relayout().
    const bool wide = width() >= m_style.breakpoint;
    if (wide != m_wide) {
        m_wide = wide;
        rebuildNavigation();
    } else {
        relayout();
    }
}

void AdaptiveShell::relayout()
{
    if (!m_built)
        return;
    const int w = width();
    const int h = height();
    // A hidden widget keeps its height, so the option rather than the bar decides whether room is
    // reserved.
    const int barHeight = m_options.hideBar ? 0 : m_bar->height();
    // Geometry is worked out left to right and mirrored for right to left.
    auto place = [this](QWidget *widget, const QRect &logical) {
        // In a right-to-left shell 1000 wide, a rail 72 wide at logical x 0 lands at x 928.
        widget->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    };
    if (m_wide) {
        const int railWidth = m_style.railWidth;
        place(m_rail, QRect(0, 0, railWidth, h));
        place(m_divider, QRect(railWidth, 0, 1, h));
        const int x = railWidth + 1;
        place(m_bar, QRect(x, 0, w - x, barHeight));
        place(m_limiter, QRect(x, barHeight, w - x, h - barHeight));
        int y = m_style.railTop;
        for (NavItem *item : static_cast<NavSurface *>(m_rail)->items()) {
            // Rail items span the full rail width, so they need no mirroring; the coordinates are
            // relative to the rail.
            item->setGeometry(0, y, railWidth, item->height());
            y += item->height();
        }
    } else {
        const QList<NavItem *> items = static_cast<NavSurface *>(m_bottomBar)->items();
        // The tallest item sets the height for the whole bar, so one label that wraps raises them
        // all. Without destinations it stays 0 and the body reaches the bottom edge.
        int navHeight = 0;
        for (NavItem *item : items)
            navHeight = qMax(navHeight, item->heightForWidth(items.isEmpty() ? w : w / int(items.size())));
        place(m_bar, QRect(0, 0, w, barHeight));
        place(m_bottomBar, QRect(0, h - navHeight, w, navHeight));
        place(m_limiter, QRect(0, barHeight, w, qMax(0, h - barHeight - navHeight)));
        // The items share the width equally; the first is at the start.
        const int count = int(items.size());
        for (int i = 0; i < count; ++i) {
            // Both edges are computed from the full width, so rounding leaves no gap: 100 pixels
            // for three items gives edges 0, 33, 66 and 100, and the last item takes the spare
            // pixel.
            const int left = w * i / count;
            const int right = w * (i + 1) / count;
            items[i]->setGeometry(QStyle::visualRect(layoutDirection(), m_bottomBar->rect(),
                                                     QRect(left, 0, right - left, navHeight)));
        }
    }
}

void AdaptiveShell::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_style.background.color());
}

FileDropHintOverlay::FileDropHintOverlay(const QString &text, QWidget *dropArea, const FileDropHintStyle &style)
    : QWidget(dropArea), m_text(text), m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    TextScale::setTextRole(this, style.text);
    if (dropArea) {
        // No layout manages the cover, so it learns of the drop area's resizes by filtering its
        // events. Without a drop area it keeps whatever geometry it is given.
        dropArea->installEventFilter(this);
        setGeometry(dropArea->rect());
    }
    raise();
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

bool FileDropHintOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is just observed; returning false lets the drop area handle it as usual.
    return false;
}

void FileDropHintOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_style.cover.color());
    const QFontMetrics metrics(font());
    // Measured with the same width and wrapping as the drawing below, 16 pixels in from each side;
    // if the two differed, the reserved height would not fit the text.
    const QRect textBox = metrics.boundingRect(QRect(16, 0, qMax(0, width() - 32), height()),
                                               Qt::AlignHCenter | Qt::TextWordWrap, m_text);
    const int total = m_style.iconSize + m_style.gap + textBox.height();
    // Icon, gap and text are centred as one block: in a height of 400, an icon of 48, a gap of 8
    // and text of 20 make 76, so the icon starts at 162.
    const int top = (height() - total) / 2;
    paintNamedIcon(painter, QStringLiteral("file_download"),
                   QRect((width() - m_style.iconSize) / 2, top, m_style.iconSize, m_style.iconSize),
                   m_style.icon.color(), layoutDirection());
    painter.setPen(m_style.textColor.color());
    painter.setFont(font());
    painter.drawText(QRect(16, top + m_style.iconSize + m_style.gap, qMax(0, width() - 32), textBox.height()),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

} // namespace facetkit
