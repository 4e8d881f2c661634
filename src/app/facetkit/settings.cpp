/*
 * Lays out and paints settings rows, a switch, and the captioned card that groups rows.
 * SettingsListRow measures with layoutFor(), which works in left-to-right coordinates and moves no
 * widget; applyGeometry() places the child views from the result and paintEvent() draws the icons
 * from it, both mirrored for right to left. The texts are RowText children that report their
 * height for a given width and paint themselves. A row takes its form when it is made, title with
 * value or title with optional subtitle and trailing view, and keeps it. Taps and switch changes
 * reach the owner through the callbacks given at construction.
 */
#include "app/facetkit/settings.h"

#include "app/facetkit/icon_paint.h"
#include "app/facetkit/keyboard_focus.h"
#include "app/facetkit/tiles.h"
#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace facetkit {

using platform::ui::TextScale;
using platform::ui::Theme;

// The reserve asks for some slack beyond the exact sum. Say the gap is 16 and the reserve 2: a
// title of 100 and a value of 80 need 196, which fits a space of 198 but not one of 197.
bool settingsValueFitsOneLine(qreal titleWidth, qreal valueWidth, qreal textSpace, const SettingsRowStyle &style)
{
    return titleWidth + style.valueGap + valueWidth <= textSpace - style.fitReserve;
}

// Has to take off the same icon widths and gaps as layoutFor(), or the one-line test would judge a
// different width from the one the texts get. A very narrow row gives 0 rather than a negative
// space.
qreal settingsValueTextSpace(qreal available, bool hasLeading, bool hasTrailingIcon, const SettingsRowStyle &style)
{
    const qreal leading = hasLeading ? style.iconSize + style.leadingGap : 0;
    const qreal trailing = hasTrailingIcon ? style.chevronGap + style.iconSize : 0;
    return qMax<qreal>(0, available - leading - trailing);
}

// Plain text of a text role wrapped to the width, cut after `maxLines`
// lines (0: no limit) with an ellipsis.
class RowText : public QWidget {
public:
    RowText(const QString &text, platform::ui::TextRole role, int weight, QWidget *parent)
        : QWidget(parent), m_text(text)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        TextScale::setTextRole(this, role, weight);
        setAccessibleName(text);
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        // This only repaints; the owner has to measure and place the row again, as
        // SettingsListRow::setValue() does.
        m_text = text;
        setAccessibleName(text);
        update();
    }
    void setMaxLines(int lines)
    {
        m_maxLines = lines;
        update();
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    // Does not repaint by itself: applyGeometry() calls setMaxLines() afterwards, which does.
    void setAlignEnd(bool end) { m_alignEnd = end; }

    qreal naturalWidth() const { return QFontMetricsF(font()).horizontalAdvance(m_text); }

    // The height at `width` when cut after `maxLines` lines (0: no limit).
    int heightFor(int width, int maxLines) const
    {
        // The limit is a parameter and not m_maxLines because layoutFor() tries out a form before
        // applyGeometry() sets it. Rounding the sum up leaves room for the last line: three lines
        // of 18.4 give 56.
        const QList<qreal> lines = lineHeights(width);
        const qsizetype shown = maxLines > 0 ? qMin<qsizetype>(lines.size(), maxLines) : lines.size();
        qreal height = 0;
        for (qsizetype i = 0; i < shown; ++i)
            height += lines[i];
        return qCeil(height);
    }
    int maxLines() const { return m_maxLines; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        painter.setFont(font());
        const QFontMetricsF metrics(font());
        QTextLayout layout(m_text, font());
        // QTextLayout places lines by the visual alignment only: leading
        // and trailing are resolved here, or right-to-left text hugs the left.
        QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTextDirection(layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        int whole = 0; // lines drawn as laid out
        QString cut;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width());
            line.setPosition(QPointF(0, y));
            // With a limit of 2, the first line counts as whole. If the second does not reach the
            // end of the text, everything from its start is joined into one string and cut to the
            // width; if it does reach the end, it is drawn as laid out.
            if (m_maxLines > 0 && whole + 1 == m_maxLines && line.textStart() + line.textLength() < m_text.size()) {
                // The last line allowed takes the rest of the text, cut.
                cut = metrics.elidedText(m_text.mid(line.textStart()).simplified(), Qt::ElideRight, width());
                break;
            }
            ++whole;
            y += lineHeight(line, metrics);
        }
        layout.endLayout();
        // The line that was cut is in the layout too, but it is not counted in `whole`, so its
        // uncut form is not drawn beneath the shortened one.
        for (int i = 0; i < whole; ++i)
            layout.lineAt(i).draw(&painter, QPointF(0, 0));
        if (!cut.isEmpty())
            painter.drawText(QRectF(0, y, width(), height() - y), int(alignment()) | Qt::TextSingleLine, cut);
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // A new font changes the height of the text and so that of the row, which has to announce
        // it to the layout it stands in.
        if (event->type() == QEvent::FontChange && parentWidget())
            parentWidget()->updateGeometry();
    }

private:
    Qt::Alignment alignment() const { return (m_alignEnd ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignTop; }

    // A line is as tall as its tallest script needs: Arabic and Bengali come
    // from fallback fonts taller than the role's own.
    static qreal lineHeight(const QTextLine &line, const QFontMetricsF &metrics)
    {
        return qMax(metrics.lineSpacing(), line.height());
    }

    // Wraps in the same mode and with the same line height as paintEvent(); if the two differed,
    // texts would be cut off or leave gaps. The list holds at least one height, so an empty text
    // still takes up a line.
    QList<qreal> lineHeights(int width) const
    {
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const QFontMetricsF metrics(font());
        QList<qreal> heights;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(qMax(1, width));
            heights.append(lineHeight(line, metrics));
        }
        layout.endLayout();
        if (heights.isEmpty())
            heights.append(metrics.lineSpacing());
        return heights;
    }

    QString m_text;
    QColor m_color;
    int m_maxLines = 0;
    bool m_alignEnd = false;
};

namespace {
// A leading view sits in the middle of a 24 × 24 box.
class LeadingBox : public QWidget {
public:
    LeadingBox(QWidget *view, int side, QWidget *parent) : QWidget(parent), m_view(view)
    {
        // The view becomes a child of the box. A view larger than the box is cut down to it, and
        // one without a valid size hint fills it. With a side of 24, a hint of 20 × 16 lands at
        // (2, 4).
        setFixedSize(side, side);
        view->setParent(this);
        const QSize size = view->sizeHint().isValid() ? view->sizeHint().boundedTo(QSize(side, side)) : QSize(side, side);
        view->setGeometry((side - size.width()) / 2, (side - size.height()) / 2, size.width(), size.height());
    }

private:
    QWidget *m_view;
};
} // namespace

// The result of one measurement. The rectangles are in left-to-right coordinates, and a null one
// stands for a part the row does not have.
struct SettingsListRow::Geometry {
    int height = 0;
    QRect leading, middle, trailing, trailingIcon;
    QRect title, secondary;
    bool oneLine = false;
};

// A non-empty value decides the form: the subtitle and the trailing view are then left out. In the
// same way, the name of a leading icon comes before a leading view.
SettingsListRow::SettingsListRow(SettingsListRowOptions options, const SettingsRowStyle &style, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_style(style), m_selectionLevel(m_options.selected ? 1 : 0)
{
    const bool valueLayout = !m_options.value.isEmpty();
    if (m_options.leadingIcon.isEmpty() && m_options.leading)
        m_leadingBox = new LeadingBox(m_options.leading, style.iconSize, this);
    m_title = new RowText(m_options.title, style.title, style.titleWeight, this);
    if (valueLayout) {
        m_secondary = new RowText(m_options.value, style.body, -1, this);
    } else {
        if (!m_options.subtitle.isEmpty()) {
            m_secondary = new RowText(m_options.subtitle, style.body, -1, this);
            m_secondary->setMaxLines(m_options.subtitleMaxLines.value_or(0));
        } else {
            // A title alone is cut after titleLines lines; above a subtitle it may wrap freely.
            m_title->setMaxLines(style.titleLines);
        }
        if (m_options.trailing) {
            m_trailing = m_options.trailing;
            m_trailing->setParent(this);
        }
    }
    if (m_options.trailing && !m_trailing)
        m_options.trailing->hide(); // the value layout shows no trailing view
    setAccessibleName(m_options.title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without a callback the row is no tab stop and shows no hover. WA_Hover makes Qt repaint the
    // row when the pointer enters or leaves, which the underMouse() test in paintEvent() relies
    // on.
    if (m_options.onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }
    m_selection = new QVariantAnimation(this);
    m_selection->setDuration(style.selectionMs);
    connect(m_selection, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_selectionLevel = v.toReal();
        update();
    });
    applyColors();
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        applyColors();
        update();
    });
}

void SettingsListRow::setSelected(bool selected)
{
    if (selected == m_options.selected)
        return;
    m_options.selected = selected;
    // Starts from the current level and not from 0 or 1, so a change in mid-animation does not
    // jump: deselecting at 0.6 runs from 0.6 to 0.
    m_selection->stop();
    m_selection->setStartValue(m_selectionLevel);
    m_selection->setEndValue(selected ? 1.0 : 0.0);
    m_selection->start();
}

void SettingsListRow::setValue(const QString &value)
{
    // The form is fixed when the row is made, so a row without a value cannot gain one here, nor
    // can a value be emptied.
    if (m_options.value.isEmpty() || value.isEmpty() || !m_secondary || value == m_options.value)
        return;
    m_options.value = value;
    m_secondary->setText(value);
    // The width of the new value can switch the row between one line and stacked texts, so they
    // are placed again and the surrounding layout is told that the size may have changed.
    applyGeometry();
    updateGeometry();
}

QColor SettingsListRow::iconColor() const
{
    return m_options.destructive ? m_style.destructive.color() : m_style.secondary.color();
}

void SettingsListRow::applyColors()
{
    m_title->setColor(m_options.destructive ? m_style.destructive.color() : m_style.text.color());
    if (m_secondary) {
        // In a destructive row only a subtitle takes the destructive colour, with an alpha of its
        // own; a value keeps the secondary colour.
        const bool subtitle = m_options.value.isEmpty();
        if (m_options.destructive && subtitle)
            m_secondary->setColor(m_style.destructive.withAlpha(m_style.destructiveSubtitleAlpha).color());
        else
            m_secondary->setColor(m_style.secondary.color());
    }
}

// Works in three steps: the icons and the trailing view take their widths from both ends, the
// texts fill the middle that remains, and then everything is moved to its final height. No widget
// is changed, so heightForWidth() can ask about any width.
SettingsListRow::Geometry SettingsListRow::layoutFor(int width) const
{
    Geometry g;
    const QMargins pad = m_style.padding;
    const int contentWidth = qMax(0, width - pad.left() - pad.right());
    const bool hasLeading = !m_options.leadingIcon.isEmpty() || m_leadingBox;
    const bool hasTrailingIcon = m_options.showChevron || !m_options.trailingIcon.isEmpty();
    int x = pad.left();
    int right = pad.left() + contentWidth;
    int contentHeight = m_style.middleMinHeight;
    if (hasLeading) {
        g.leading = QRect(x, 0, m_style.iconSize, m_style.iconSize);
        x += m_style.iconSize + m_style.leadingGap;
        contentHeight = qMax(contentHeight, m_style.iconSize);
    }
    if (hasTrailingIcon) {
        g.trailingIcon = QRect(right - m_style.iconSize, 0, m_style.iconSize, m_style.iconSize);
        right -= m_style.iconSize + m_style.chevronGap;
    }
    if (m_trailing) {
        // An invalid size hint is -1 × -1; raised to 0 it cannot widen the middle.
        const QSize size = m_trailing->sizeHint().expandedTo(QSize(0, 0));
        g.trailing = QRect(right - size.width(), 0, size.width(), size.height());
        right -= size.width() + m_style.trailingGap;
        contentHeight = qMax(contentHeight, size.height());
    }
    const int middleWidth = qMax(0, right - x);
    int middleHeight = 0;
    if (!m_options.value.isEmpty()) {
        // There is no trailing view in this form, so the space is the same as middleWidth.
        const qreal space = settingsValueTextSpace(contentWidth, hasLeading, hasTrailingIcon, m_style);
        g.oneLine = settingsValueFitsOneLine(m_title->naturalWidth(), m_secondary->naturalWidth(), space, m_style);
        if (g.oneLine) {
            // With the middle starting at x 56 and 200 wide, a value of 60 and a gap of 16, the
            // value starts at 196 and the title gets 124.
            const int valueWidth = qMin(middleWidth, qCeil(m_secondary->naturalWidth()));
            const int titleHeight = m_title->heightFor(middleWidth, 1);
            const int valueHeight = m_secondary->heightFor(valueWidth, 1);
            const int lineHeight = qMax(titleHeight, valueHeight);
            // Title and value share the line's middle.
            g.secondary = QRect(x + middleWidth - valueWidth, (lineHeight - valueHeight) / 2, valueWidth, valueHeight);
            g.title = QRect(x, (lineHeight - titleHeight) / 2, qMax(0, middleWidth - valueWidth - m_style.valueGap),
                            titleHeight);
            middleHeight = lineHeight;
        } else {
            // Stacked texts have no line limit. applyGeometry() sets the same 0 on both, so what
            // is painted matches these heights.
            const int titleHeight = m_title->heightFor(middleWidth, 0);
            const int valueHeight = m_secondary->heightFor(middleWidth, 0);
            g.title = QRect(x, 0, middleWidth, titleHeight);
            g.secondary = QRect(x, titleHeight + m_style.subtitleGap, middleWidth, valueHeight);
            middleHeight = titleHeight + m_style.subtitleGap + valueHeight;
        }
    } else {
        const int titleHeight = m_title->heightFor(middleWidth, m_title->maxLines());
        g.title = QRect(x, 0, middleWidth, titleHeight);
        middleHeight = titleHeight;
        if (m_secondary) {
            const int subHeight = m_secondary->heightFor(middleWidth, m_secondary->maxLines());
            g.secondary = QRect(x, titleHeight + m_style.subtitleGap, middleWidth, subHeight);
            middleHeight += m_style.subtitleGap + subHeight;
        }
    }
    middleHeight = qMax(middleHeight, m_style.middleMinHeight);
    contentHeight = qMax(contentHeight, middleHeight);
    // Height left over from the minimum is shared above and below. With a minimum of 56, padding
    // of 8 and 8 and content of 24, the row is 56 high and the content starts at 8 + (56 - 16 -
    // 24) / 2 = 16.
    g.height = qMax(m_style.minHeight, pad.top() + contentHeight + pad.bottom());
    // Everything is centred on the content's height.
    const int top = pad.top() + (g.height - pad.top() - pad.bottom() - contentHeight) / 2;
    auto centre = [&](QRect &r, int h) {
        if (!r.isNull())
            r.moveTop(top + (contentHeight - h) / 2);
    };
    centre(g.leading, g.leading.height());
    centre(g.trailingIcon, g.trailingIcon.height());
    centre(g.trailing, g.trailing.height());
    const int middleTop = top + (contentHeight - middleHeight) / 2;
    // QRect::bottom() is top + height - 1, hence the + 1. A title of 20, a gap of 2 and a subtitle
    // of 18 give 39 + 1 = 40. Both texts then move by the same distance, which keeps the gap
    // between them.
    const int textHeight = qMax(g.title.bottom(), g.secondary.isNull() ? 0 : g.secondary.bottom()) + 1;
    const int textTop = middleTop + (middleHeight - textHeight) / 2;
    g.title.moveTop(textTop + g.title.top());
    if (!g.secondary.isNull())
        g.secondary.moveTop(textTop + g.secondary.top());
    return g;
}

QWidget *SettingsListRow::titleView() const
{
    return m_title;
}

QWidget *SettingsListRow::secondaryView() const
{
    return m_secondary;
}

bool SettingsListRow::valueOnOneLine() const
{
    return !m_options.value.isEmpty() && layoutFor(width()).oneLine;
}

int SettingsListRow::heightForWidth(int width) const
{
    return layoutFor(width).height;
}

QSize SettingsListRow::sizeHint() const
{
    // Measured at no less than 320, so a row that is still very narrow does not ask for the height
    // of a text wrapped into many short lines.
    const int width = qMax(this->width(), 320);
    return {width, heightForWidth(width)};
}

QSize SettingsListRow::minimumSizeHint() const
{
    return {0, m_style.minHeight};
}

void SettingsListRow::applyGeometry()
{
    const Geometry g = layoutFor(width());
    // visualRect() mirrors only in right to left: in a row 300 wide, a box at x 16 with width 24
    // then goes to x 260.
    auto place = [this](QWidget *widget, const QRect &logical) {
        if (widget)
            widget->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    };
    place(m_leadingBox, g.leading);
    place(m_title, g.title);
    place(m_secondary, g.secondary);
    place(m_trailing, g.trailing);
    // The line limits and the alignment have to match the form that was measured, or the texts
    // would paint more or fewer lines than their rectangles hold.
    if (!m_options.value.isEmpty()) {
        m_secondary->setAlignEnd(g.oneLine);
        m_title->setMaxLines(g.oneLine ? 1 : 0);
        m_secondary->setMaxLines(g.oneLine ? 1 : 0);
    }
    update();
}

void SettingsListRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyGeometry();
}

bool SettingsListRow::event(QEvent *event)
{
    // The row has no QLayout, so it places its children itself when a child's size hint, the
    // reading direction or the font changes.
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::LayoutDirectionChange:
    case QEvent::FontChange:
        applyGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void SettingsListRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill follows the animation: with an alpha of 0.12, a level of 0.5 gives 0.06.
    if (m_selectionLevel > 0)
        painter.fillRect(rect(), m_style.selected.withAlpha(m_style.selected.alpha * m_selectionLevel).color());
    if (m_options.onTap && (m_pressed || underMouse() || hasFocus())) {
        // Pressed wins over focus and focus over hover, so the layers do not add up.
        const qreal alpha = m_pressed ? m_style.states.pressed : (hasFocus() ? m_style.states.focus : m_style.states.hover);
        painter.fillRect(rect(), m_style.text.withAlpha(alpha).color());
    }
    const Geometry g = layoutFor(width());
    const Qt::LayoutDirection direction = layoutDirection();
    if (!m_options.leadingIcon.isEmpty())
        paintNamedIcon(painter, m_options.leadingIcon, QStyle::visualRect(direction, rect(), g.leading), iconColor(),
                       direction);
    // The chevron wins when a trailing icon is named too; layoutFor() reserves one place for
    // either.
    const QString trailingIcon = m_options.showChevron ? QStringLiteral("chevron_right") : m_options.trailingIcon;
    if (!trailingIcon.isEmpty())
        paintNamedIcon(painter, trailingIcon, QStyle::visualRect(direction, rect(), g.trailingIcon), iconColor(),
                       direction);
}

void SettingsListRow::mousePressEvent(QMouseEvent *event)
{
    if (!m_options.onTap || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // The press is not passed on to QWidget, which would ignore it and let it travel on to the
    // parent.
    m_pressed = true;
    update();
}

void SettingsListRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // The pressed look ends wherever the button is released, but only a release inside the row
    // counts as a tap, so dragging off it cancels. tapped() goes out before the callback runs.
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
        m_options.onTap();
    }
}

void SettingsListRow::keyPressEvent(QKeyEvent *event)
{
    if (m_options.onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
                            || event->key() == Qt::Key_Enter)) {
        // Keys act on the press itself and do not set m_pressed, so there is no release to wait
        // for.
        Q_EMIT tapped();
        m_options.onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

SettingsSwitch::SettingsSwitch(bool value, std::function<void(bool)> onChanged, const SettingsSwitchStyle &style,
                               QWidget *parent)
    : QAbstractButton(parent), m_style(style)
{
    // This has to come first: setChecked() does nothing on a button that is not checkable.
    setCheckable(true);
    setChecked(value);
    // Without a callback the switch only shows its state.
    setEnabled(bool(onChanged));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // It rings its own track when focused.
    KeyboardFocus::setOwnRing(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // clicked() is not sent by setChecked(), so setting the state from code does not call back.
    if (onChanged)
        connect(this, &QAbstractButton::clicked, this, [onChanged](bool checked) { onChanged(checked); });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QSize SettingsSwitch::sizeHint() const
{
    return {qRound(m_style.height * m_style.trackAspect), m_style.height};
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it covers the track, its border and the thumb alike.
    if (!isEnabled())
        painter.setOpacity(m_style.disabledAlpha);
    const QSize size = sizeHint();
    // At the end of whatever box it is given, centred vertically.
    QRectF track(QPointF(0, 0), QSizeF(size));
    // The track is placed by its right edge: at the widget's own right edge in left to right, and
    // at the track's width in right to left, which puts its left edge at 0.
    track.moveTop((height() - size.height()) / 2.0);
    track.moveRight(layoutDirection() == Qt::RightToLeft ? size.width() : width());
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    if (isChecked()) {
        painter.fillPath(path, m_style.activeTrack.color());
    } else {
        painter.fillPath(path, m_style.inactiveTrack.color());
        painter.setPen(QPen(m_style.inactiveBorder.color(), 1.25));
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
    }
    // The thumb sits at the end the value points to (mirrored in right to left).
    const bool atEnd = isChecked() != (layoutDirection() == Qt::RightToLeft);
    // Take a 40 × 24 track at x 0 in left to right. When on, the thumb is 18 wide and centred on x
    // 28, so it covers 19 to 37; when off, it is 12 wide, centred on 12, and covers 6 to 18.
    const qreal thumb = track.height() * (isChecked() ? 0.75 : 0.5);
    const qreal centreX = atEnd ? track.right() - radius : track.left() + radius;
    const qreal x = centreX - thumb / 2;
    painter.setPen(isChecked() ? Qt::NoPen : QPen(m_style.inactiveBorder.color(), 1));
    painter.setBrush(m_style.thumb.color());
    painter.drawEllipse(QRectF(x, track.center().y() - thumb / 2, thumb, thumb));
    if (hasFocus()) {
        painter.setPen(QPen(m_style.activeTrack.color(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
}

QWidget *settingsListSection(const QString &caption, const QList<QWidget *> &rows, const SettingsSectionStyle &style)
{
    // The column has no parent, so the caller has to place it or delete it.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, style.bottomSpace);
    layout->setSpacing(0);
    layout->addWidget(listSectionHeader(caption));
    auto *card = new ListSection;
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers go between rows only: three rows take two, with none before the first or after
        // the last.
        if (i > 0)
            card->addRow(settingsSectionDivider(true));
        card->addRow(rows[i]);
    }
    layout->addWidget(card);
    return column;
}

} // namespace facetkit
