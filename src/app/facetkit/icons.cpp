/*
 * Renders a named SVG from the application's resources into a pixmap of one flat colour. The
 * overload taking a role looks its colour up in the theme and passes it to the other overload,
 * which draws the shape, mirrors it where needed and then recolours it.
 */
#include "app/facetkit/icons.h"

#include "platform/core/errors.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

namespace facetkit {

namespace {

const QSet<QString> &mirroredIcons()
{
    // Read once, at the first question; a list that cannot be opened gives an empty set, so
    // nothing is mirrored.
    static const QSet<QString> names = [] {
        QSet<QString> out;
        QFile list(QStringLiteral(":/icons/mirrored.txt"));
        if (list.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : list.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    out.insert(QString::fromLatin1(line.trimmed()));
            }
        }
        return out;
    }();
    return names;
}

} // namespace

bool iconIsMirrored(const QString &name) { return mirroredIcons().contains(name); }

QPixmap iconPixmap(const QString &name, int size, platform::ui::ColorRole role, Qt::LayoutDirection direction,
                   qreal devicePixelRatio)
{
    return iconPixmap(name, size, platform::ui::Theme::instance().color(role), direction, devicePixelRatio);
}

QPixmap iconPixmap(const QString &name, int size, const QColor &color, Qt::LayoutDirection direction,
                   qreal devicePixelRatio)
{
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        throw platform::ArgumentError(QStringLiteral("Unknown icon: ") + name);
    // Device pixels: size 18 at ratio 1.5 gives a side of 27. At least 1, since an image of side 0
    // cannot be painted on.
    const int side = qMax(1, qRound(size * devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (direction == Qt::RightToLeft && iconIsMirrored(name)) {
            // The flip alone would put the drawing left of the image, so it is first moved right
            // by a full side.
            painter.translate(side, 0);
            painter.scale(-1, 1);
        }
        renderer.render(&painter, QRectF(0, 0, side, side));
        // The icon's shape in the role's colour.
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // Set after the painting: a painter opened on an image with a ratio scales its coordinates,
    // and the drawing above counts in device pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

} // namespace facetkit
