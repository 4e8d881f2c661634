/*
 * Fades the edges of a vertical scroll area and gives scroll bars a thin handle. The area listens
 * to its bar's value and range, folds a burst of changes into one deferred update, and replaces
 * the viewport's effect only when the set of fading edges changes. Apart from that, an
 * application-wide event filter styles bars that have no style sheet of their own when they are
 * polished. Both paths end in the same style sheet builder, which has to run again on a theme
 * change because it writes the colours in as numbers.
 */
#include "app/facetkit/edge_faded_scroll.h"

#include "platform/ui/theme.h"

#include <QGraphicsEffect>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace facetkit {

namespace {

// Draws the viewport through a vertical gradient mask: content fades out
// towards each flagged edge over the fade extent.
class EdgeFadeEffect : public QGraphicsEffect {
public:
    EdgeFadeEffect(bool top, bool bottom, int extent, QObject *parent)
        : QGraphicsEffect(parent), m_top(top), m_bottom(bottom), m_extent(extent) {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // NoPad keeps the pixmap to the source's own bounds; offset receives its top left corner
        // in device coordinates, which the final drawImage() needs.
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        // An image, not a pixmap: a pixmap may drop the alpha the mask makes.
        QImage masked(source.size(), QImage::Format_ARGB32_Premultiplied);
        masked.setDevicePixelRatio(source.devicePixelRatio());
        // A new QImage holds undefined pixels, so it must be cleared before anything is blended
        // onto it.
        masked.fill(Qt::transparent);
        {
            // The block ends this painter before the image is read below.
            QPainter p(&masked);
            p.drawPixmap(0, 0, source);
            // DestinationIn keeps the pixels already painted and scales them by the alpha painted
            // next, so the content has to go in before the gradient.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            // The image carries the pixel ratio: lengths here are logical.
            const QRectF area(QPointF(0, 0), QSizeF(source.size()) / source.devicePixelRatio());
            const qreal height = area.height();
            const qreal extent = m_extent;
            QLinearGradient gradient(0, 0, 0, height);
            // Only the alpha of the mask counts.
            const QColor clear = Qt::transparent;
            QColor solid = clear;
            solid.setAlpha(255);
            // Stops are fractions of the height: an extent of 24 in a height of 240 gives 0.1 and
            // 0.9. In a height of 30 the fraction would be 0.8, and the limit of one half lets the
            // two fades meet in the middle instead of crossing.
            const qreal topStop = m_top ? qMin(0.5, extent / height) : 0.0;
            const qreal bottomStop = m_bottom ? qMax(0.5, 1.0 - extent / height) : 1.0;
            gradient.setColorAt(0, m_top ? clear : solid);
            gradient.setColorAt(topStop, solid);
            gradient.setColorAt(bottomStop, solid);
            gradient.setColorAt(1, m_bottom ? clear : solid);
            p.fillRect(area, gradient);
        }
        painter->save();
        // The offset is already in device coordinates; with the painter's own transform left on,
        // the image would be moved twice.
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, masked);
        painter->restore();
    }

private:
    bool m_top;
    bool m_bottom;
    int m_extent;
};

} // namespace

// Replaces the bar's whole style sheet. The colours are resolved during the call, so callers
// connect it to the theme's change signal.
void styleThinScrollBar(QScrollBar *bar, const EdgeFadedScrollStyle &style)
{
    auto rgba = [](const ColorSpec &spec) {
        const QColor c = spec.color();
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
    };
    // The margin lies on both sides of the handle: a handle of 4 with a margin of 2 makes a bar of
    // 8.
    const int width = style.handleWidth + 2 * style.handleMargin;
    const bool vertical = bar->orientation() == Qt::Vertical;
    // Each arg() call fills the lowest marker left, so the single arguments below must stay in the
    // order %1 to %6; the last call then fills %7 to %9.
    const QString axis = vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    // Only the handle is drawn: no groove, no arrow buttons.
    bar->setStyleSheet(
        QStringLiteral("QScrollBar:%7 { background: transparent; %8: %1px; margin: 0; border: none; }"
                       "QScrollBar::handle:%7 { background: %2; min-%9: %3px; margin: %4px;"
                       " border-radius: %5px; }"
                       "QScrollBar::handle:%7:hover, QScrollBar::handle:%7:pressed { background: %6; }"
                       "QScrollBar::add-line:%7, QScrollBar::sub-line:%7 { %9: 0; %8: 0; border: none;"
                       " background: none; }"
                       "QScrollBar::add-page:%7, QScrollBar::sub-page:%7 { background: none; }")
            .arg(width)
            .arg(rgba(style.handle))
            .arg(style.handleMinLength)
            .arg(style.handleMargin)
            .arg(style.handleWidth / 2)
            .arg(rgba(style.handleActive))
            .arg(axis, vertical ? QStringLiteral("width") : QStringLiteral("height"),
                 vertical ? QStringLiteral("height") : QStringLiteral("width")));
}

namespace {

// Marks a bar this filter styled, so a later theme change restyles it and a
// bar someone styled on purpose is left alone.
constexpr char kKitBar[] = "facetkitThinBar";

class ThinScrollBars : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            auto *bar = qobject_cast<QScrollBar *>(watched);
            // A bar with a style sheet of its own is skipped. That covers the bar of
            // EdgeFadedVerticalScroll, which is styled in the constructor and follows the theme by
            // its own connection.
            if (bar && !bar->property(kKitBar).isValid() && bar->styleSheet().isEmpty()) {
                // The mark is set first, so a later Polish event of the same bar neither styles
                // nor connects it again.
                bar->setProperty(kKitBar, true);
                styleThinScrollBar(bar, st::edgeFadedScroll());
                QPointer<QScrollBar> guard(bar);
                // The bar is the connection's context, so the connection ends with the bar and
                // does not depend on this filter.
                connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, bar, [guard] {
                    if (guard)
                        styleThinScrollBar(guard, st::edgeFadedScroll());
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<QObject> &thinScrollBarsFilter()
{
    // The pointer clears itself when the filter is destroyed with its application, so a later
    // application in the same process can install a new one.
    static QPointer<QObject> installed;
    return installed;
}

} // namespace

void installThinScrollBars(QApplication &app)
{
    if (thinScrollBarsFilter())
        return;
    auto *filter = new ThinScrollBars(&app);
    thinScrollBarsFilter() = filter;
    app.installEventFilter(filter);
}

void uninstallThinScrollBars()
{
    // Deleting the filter also takes it off the application and clears the pointer, so installing
    // again works. Without an installed filter this deletes null, which does nothing.
    delete thinScrollBarsFilter().data();
}

EdgeFadedVerticalScroll::EdgeFadedVerticalScroll(QWidget *child, int fadeExtent, QWidget *parent,
                                                 const EdgeFadedScrollStyle &style)
    : QScrollArea(parent), m_st(style), m_fadeExtent(fadeExtent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    if (child) {
        // setWidget() turns the child's background filling on, so switching it off has to come
        // afterwards.
        setWidget(child);
        // The content draws on whatever lies behind the area, as it would
        // without the fading.
        child->setAutoFillBackground(false);
    }
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &EdgeFadedVerticalScroll::scheduleUpdate);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &EdgeFadedVerticalScroll::scheduleUpdate);
    scheduleUpdate();
    styleScrollBar();
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this,
            &EdgeFadedVerticalScroll::styleScrollBar);
}

void EdgeFadedVerticalScroll::styleScrollBar()
{
    styleThinScrollBar(verticalScrollBar(), m_st);
}

bool EdgeFadedVerticalScroll::isMasked() const
{
    return viewport()->graphicsEffect() != nullptr;
}

void EdgeFadedVerticalScroll::scheduleUpdate()
{
    if (m_scheduled)
        return;
    // Further changes in the same turn find the flag set and share the one pending update.
    m_scheduled = true;
    // After the current layout pass, when the range is final.
    QTimer::singleShot(0, this, &EdgeFadedVerticalScroll::updateFade);
}

void EdgeFadedVerticalScroll::updateFade()
{
    // Cleared before the work, so a change that arrives while the effect is being replaced can
    // schedule a new update.
    m_scheduled = false;
    const QScrollBar *bar = verticalScrollBar();
    // An edge fades only when more than one step lies beyond it: in a range of 0 to 200, value 1
    // leaves the top clear and value 2 fades it.
    const bool top = bar->value() - bar->minimum() > 1;
    const bool bottom = bar->maximum() - bar->value() > 1;
    if (top == m_fadeTop && bottom == m_fadeBottom)
        return;
    m_fadeTop = top;
    m_fadeBottom = bottom;
    // An effect's edges are fixed when it is made, so a change needs a new one.
    // setGraphicsEffect() deletes the old effect, and null removes the masking step altogether.
    viewport()->setGraphicsEffect(top || bottom ? new EdgeFadeEffect(top, bottom, m_fadeExtent, viewport()) : nullptr);
}

} // namespace facetkit
