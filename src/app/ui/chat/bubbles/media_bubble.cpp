/*
 * Shows an image, video or audio message inside a chat row, from fetching its content to painting
 * it. The first show starts ensure(), whose coroutine fills in the bytes or file; changed() then
 * refreshes layout, spinner and listeners, and painting and taps read the resulting state. Images
 * are decoded to fit the box, while video and audio use a file held by reference in
 * MediaPreviewCache. retry() and onCacheCleared() raise m_generation, and a coroutine resuming
 * under an older number drops its result. m_ensuring blocks a second load until one of those two
 * clears it.
 */
#include "app/ui/chat/bubbles/media_bubble.h"

#include "app/crypto/envelope.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/preview_cache.h"
#include "app/ui/chat/media/media_player.h"
#include "app/ui/chat/media/media_preview.h"
#include "app/ui/chat/media/media_viewers.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace corvane {

using platform::ui::TextScale;
using platform::ui::Theme;

namespace {

// Furthest the pointer may be from the press, as |dx| + |dy| in pixels, for the release to count
// as a tap: 5 across and 3 down pass, 5 and 4 do not.
constexpr int kTapSlop = 8;

} // namespace

int maxMediaHeight(const QWidget *context, const MediaBubbleStyle &style)
{
    // A context that is its own window has no surrounding one to measure, so 800 stands in, as it
    // does for a null context. At a maxHeightFactor of 0.5 that allows 400 pixels.
    const QWidget *window = context ? context->window() : nullptr;
    const int height = window && window != context ? window->height() : 800;
    return qMax(0, int(std::floor(height * style.maxHeightFactor)));
}

// ---- The menu button ----

MediaMenuButton::MediaMenuButton(QWidget *parent, const MediaBubbleStyle &style)
    : QAbstractButton(parent), m_style(style)
{
    setObjectName(QStringLiteral("mediaMenuButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
}

QSize MediaMenuButton::sizeHint() const
{
    return {m_style.menuButton, m_style.menuButton};
}

void MediaMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.badgeFill);
    painter.drawEllipse(rect());
    const int s = m_style.menuIcon;
    painter.drawPixmap((width() - s) / 2, (height() - s) / 2,
                       facetkit::iconPixmap(QStringLiteral("more_vert"), s, m_style.badgeIcon, layoutDirection(),
                                            devicePixelRatioF()));
}

// ---- What the bubbles share ----

MediaBubble *MediaBubble::create(MediaBubbleFields fields, QWidget *parent)
{
    // The file name alone decides the class. Any other kind gives nullptr and makes no widget, so
    // the caller has to check the result.
    switch (mediaKindOfName(fields.message.fileName)) {
    case MediaKind::image:
        return new ImageMediaBubble(std::move(fields), parent);
    case MediaKind::video:
        return new VideoMediaBubble(std::move(fields), parent);
    case MediaKind::audio:
        return new AudioMediaBubble(std::move(fields), parent);
    case MediaKind::other:
        break;
    }
    return nullptr;
}

MediaBubble::MediaBubble(MediaBubbleFields fields, QWidget *parent, const MediaBubbleStyle &style)
    : QWidget(parent), m_style(style), m_fields(std::move(fields)), m_spinner(new facetkit::ProgressRingClock(this))
{
    setObjectName(QStringLiteral("mediaBubble"));
    connect(&MediaPreviewCache::instance().revision(), &platform::Revision::changed, this,
            [this] { onCacheCleared(); });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    setInteractive(m_fields.interactive, m_fields.onMenu);
}

MediaBubble::~MediaBubble() = default;

void MediaBubble::setInteractive(bool interactive, std::function<void()> onMenu)
{
    m_fields.interactive = interactive;
    m_fields.onMenu = std::move(onMenu);
    // The button exists only while it could do something. Its handler reads m_fields when clicked,
    // so replacing the callback needs no new connection.
    const bool showMenu = m_withMenuButton && interactive && bool(m_fields.onMenu);
    if (showMenu && !m_menuButton) {
        m_menuButton = new MediaMenuButton(this, m_style);
        connect(m_menuButton, &QAbstractButton::clicked, this, [this] {
            if (m_fields.interactive && m_fields.onMenu)
                m_fields.onMenu();
        });
        m_menuButton->show();
    } else if (!showMenu && m_menuButton) {
        // This can run from inside the button's own click, through onMenu, so the button is hidden
        // now and deleted only once control is back in the event loop.
        m_menuButton->hide();
        m_menuButton->deleteLater();
        m_menuButton = nullptr;
    }
    placeMenuButton();
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void MediaBubble::setTextColor(const QColor &color)
{
    m_fields.textColor = color;
    update();
}

void MediaBubble::placeMenuButton()
{
    if (!m_menuButton)
        return;
    const int inset = m_style.menuInset;
    const QRect r(width() - inset - m_menuButton->width(), inset, m_menuButton->width(), m_menuButton->height());
    m_menuButton->setGeometry(QStyle::visualRect(layoutDirection(), rect(), r));
    m_menuButton->raise();
}

void MediaBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeMenuButton();
}

void MediaBubble::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Loading waits for the first show, so rows that are built but not shown fetch nothing. Later
    // shows do not start it again.
    if (m_started)
        return;
    m_started = true;
    // After the first frame: a row built while the list scrolls draws at once.
    QPointer<MediaBubble> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->ensure();
    });
}

bool MediaBubble::ownsTapAt(const QPoint &) const
{
    return true;
}

void MediaBubble::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MediaBubble::mouseReleaseEvent(QMouseEvent *event)
{
    const std::optional<QPoint> from = m_pressAt;
    m_pressAt.reset();
    // The press position is cleared on each release, so a release without its own left press here
    // never counts. Both handlers also pass the event to QWidget, which leaves it unaccepted, and
    // so it travels on to the parent.
    if (event->button() == Qt::LeftButton && from &&
        (event->position().toPoint() - *from).manhattanLength() <= kTapSlop && m_fields.interactive &&
        rect().contains(event->position().toPoint()))
        tapped(event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
}

void MediaBubble::changed()
{
    // The height may depend on what was just loaded, such as the image's ratio, so
    // updateGeometry() has the layout measure again; update() alone would repaint at the old
    // height.
    updateSpinner();
    updateGeometry();
    update();
    Q_EMIT stateChanged();
}

void MediaBubble::updateSpinner()
{
    // The spinner stands for a load with no figure yet. m_ensuring stays true after success, so it
    // is the progress of 1.0 set there that stops the clock.
    m_spinner->setRunning(isVisible() && !m_failed && (!m_progress || *m_progress <= 0) && m_ensuring);
}

std::function<void()> MediaBubble::viewerMenu() const
{
    if (!m_fields.onMenu)
        return {};
    QPointer<const MediaBubble> self(this);
    std::function<void()> onMenu = m_fields.onMenu;
    // The navigator is found now and the callback copied, so the returned function does not need
    // the bubble to be alive when it is called. The viewer is popped before onMenu runs, so the
    // menu comes up on the screen below.
    QPointer<platform::ui::Navigator> root(platform::ui::Navigator::maybeOf(this, true));
    return [root, onMenu] {
        if (root && root->canPop())
            root->pop();
        onMenu();
    };
}

std::function<void(double)> MediaBubble::progressCallback()
{
    // The loader may report after the bubble is destroyed, hence the weak pointer. A repaint is
    // enough, since progress does not change the size.
    QPointer<MediaBubble> self(this);
    return [self](double fraction) {
        if (!self)
            return;
        self->m_progress = fraction;
        self->update();
    };
}

QSize MediaBubble::boxFor(int width, qreal aspect) const
{
    // The width wins over the ratio. With 300 pixels and a ratio of 1.5 the box is 300 × 200; at
    // 0.5 it would be 600 high, and a limit of 400 makes it 300 × 400, which the image then covers
    // by cropping. A width of 0 takes a share of the window's instead, and a ratio of 0 gives no
    // height.
    const int w = width > 0 ? width : int(std::round(window()->width() * m_style.unboundedWidthFactor));
    const int h = aspect > 0 ? qBound(0, int(std::round(w / aspect)), maxMediaHeight(this, m_style)) : 0;
    return {w, h};
}

void MediaBubble::paintProgress(QPainter &painter, const QPointF &centre, const QColor &color, bool small) const
{
    // A figure of 0 counts as unknown and shows the turning ring. The small form, for the audio
    // button, has no track or percentage.
    const bool known = m_progress && *m_progress > 0;
    if (!known || small) {
        const int d = small ? m_style.audioRing : m_style.spinner;
        const QRectF r(centre.x() - d / 2.0, centre.y() - d / 2.0, d, d);
        if (!known) {
            facetkit::paintProgressRing(painter, r, color, m_style.spinnerStroke, m_spinner->phase());
            return;
        }
        QPen pen(color, m_style.spinnerStroke, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, anticlockwise from three o'clock: 90 * 16
        // starts at the top and the minus sign goes clockwise, so a progress of 0.25 spans -1440,
        // a quarter turn.
        painter.drawArc(r.adjusted(1, 1, -1, -1), 90 * 16, -int(qBound(0.0, *m_progress, 1.0) * 360 * 16));
        return;
    }
    const int d = m_style.ring;
    const QRectF r(centre.x() - d / 2.0, centre.y() - d / 2.0, d, d);
    const qreal stroke = m_style.ringStroke;
    const QRectF arc = r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_style.ringTrack.color(), stroke));
    painter.drawEllipse(arc);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(arc, 90 * 16, -int(qBound(0.0, *m_progress, 1.0) * 360 * 16));
    QFont font = Theme::font(m_style.percentRole, 1.0, m_style.percentWeight);
    font.setPixelSize(m_style.percentPixelSize);
    painter.setFont(font);
    painter.setPen(Theme::instance().color(facetkit::ColorRole::onSurface));
    painter.drawText(r, Qt::AlignCenter, QString::number(qRound(*m_progress * 100)) + QLatin1Char('%'));
}

void MediaBubble::paintLoadingBox(QPainter &painter, const QRect &box) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.box.color());
    painter.drawRoundedRect(box, m_style.radius, m_style.radius);
    paintProgress(painter, QRectF(box).center(), m_style.ringValue.color(), false);
}

void MediaBubble::paintErrorBox(QPainter &painter, const QRect &box) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.box.color());
    painter.drawRoundedRect(box, m_style.radius, m_style.radius);
    const QRect inner = box.adjusted(m_style.errorPadding, m_style.errorPadding, -m_style.errorPadding,
                                     -m_style.errorPadding);
    QFont font = Theme::font(m_style.errorRole, TextScale::resolve(this));
    const QFontMetrics metrics(font);
    const QString text = AppLocalizations::of(this).fileOpenFailed();
    // Two lines at most, the second cut with an ellipsis.
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && lines.size() < 2) {
        if (lines.size() == 1 || metrics.horizontalAdvance(rest) <= inner.width()) {
            lines << metrics.elidedText(rest, Qt::ElideRight, inner.width());
            break;
        }
        // Steps back from space to space until the front part fits. If only "Could not" fits of
        // "Could not open file", cut goes 19, 14, 9 and "open file" is left for the second line.
        // Without a space to break at, the text is split in the middle, with at least one
        // character taken so that the loop moves on.
        int cut = rest.size();
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > inner.width())
            cut = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
        if (cut <= 0)
            cut = qMax(1, int(rest.size() / 2));
        lines << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    const int icon = m_style.errorIcon;
    const int total = icon + m_style.errorGap + int(lines.size()) * metrics.height();
    int y = inner.top() + qMax(0, (inner.height() - total) / 2);
    painter.drawPixmap(inner.center().x() - icon / 2, y,
                       facetkit::iconPixmap(QStringLiteral("error_outline"), icon, m_style.errorColor.color(),
                                            layoutDirection(), devicePixelRatioF()));
    y += icon + m_style.errorGap;
    painter.setFont(font);
    painter.setPen(m_style.errorText.color());
    for (const QString &line : lines) {
        painter.drawText(QRect(inner.left(), y, inner.width(), metrics.height()), Qt::AlignCenter, line);
        y += metrics.height();
    }
}

void MediaBubble::paintPlayBadge(QPainter &painter, const QPointF &centre) const
{
    const int d = m_style.playBadge;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.badgeFill);
    painter.drawEllipse(centre, d / 2.0, d / 2.0);
    const int s = m_style.playIcon;
    painter.drawPixmap(int(centre.x()) - s / 2, int(centre.y()) - s / 2,
                       facetkit::iconPixmap(QStringLiteral("play_arrow_rounded"), s, m_style.badgeIcon,
                                            layoutDirection(), devicePixelRatioF()));
}

// ---- The image ----

ImageMediaBubble::ImageMediaBubble(MediaBubbleFields fields, QWidget *parent, const MediaBubbleStyle &style)
    : MediaBubble(std::move(fields), parent, style)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ImageMediaBubble::heightForWidth(int width) const
{
    // Until the ratio is known the placeholder's is used, so the row may change height when the
    // header has been read.
    return boxFor(width, m_aspect.value_or(m_style.placeholderAspect)).height();
}

QSize ImageMediaBubble::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void ImageMediaBubble::ensure()
{
    if (m_ensuring)
        return;
    m_ensuring = true;
    changed();
    platform::spawn(ensureBytes(), QStringLiteral("[media_bubble] image ensure"));
}

QCoro::Task<void> ImageMediaBubble::ensureBytes()
{
    // The bubble can be deleted or reset during either co_await, so no member is touched again
    // until self and the generation have been checked. That is why the catch block goes through
    // self.
    QPointer<ImageMediaBubble> self(this);
    const quint64 generation = m_generation;
    std::optional<QByteArray> bytes;
    std::optional<QSize> shown;
    try {
        auto ensuring = ensureMediaPreviewImage(this, m_fields.keys, m_fields.message, progressCallback(),
                                                m_fields.peer);
        bytes = co_await std::move(ensuring);
        if (bytes) {
            // The header alone gives the ratio: no frame is decoded to measure.
            auto measuring = runImageWork([copy = *bytes] { return imageDisplaySize(copy); });
            shown = co_await std::move(measuring);
        }
    } catch (...) {
        logMediaFailure(QStringLiteral("media_bubble"), QStringLiteral("image ensure"), std::current_exception());
        if (self && generation == self->m_generation) {
            self->m_failed = true;
            self->changed();
        }
        co_return;
    }
    if (!self || generation != self->m_generation)
        co_return;
    if (!bytes) {
        m_failed = true;
        changed();
        co_return;
    }
    m_bytes = std::move(bytes);
    m_progress = 1.0;
    m_failed = false;
    // Bytes without a usable size still count as loaded, but m_decodeFailed brings up the error
    // box and keeps requestDecode() from trying.
    if (shown && shown->width() >= 1 && shown->height() >= 1)
        m_aspect = qreal(shown->width()) / shown->height();
    else
        m_decodeFailed = true; // no reader understands it, or it claims too much
    changed();
    requestDecode();
}

void ImageMediaBubble::retry()
{
    // Raising the number first makes a load still under way discard its result. m_aspect is kept,
    // so the box holds its height while loading again. m_ensuring must be false before ensure(),
    // which would otherwise return at once.
    ++m_generation;
    m_failed = false;
    m_progress.reset();
    m_bytes.reset();
    m_frame = QImage();
    m_decodeFailed = false;
    m_ensuring = false;
    changed();
    ensure();
}

void ImageMediaBubble::onCacheCleared()
{
    ++m_generation;
    m_bytes.reset();
    m_progress.reset();
    m_aspect.reset();
    m_frame = QImage();
    m_decodeFailed = false;
    m_failed = false;
    m_ensuring = false;
    changed();
    ensure();
}

void ImageMediaBubble::tapped(const QPoint &)
{
    if (m_failed || m_decodeFailed) {
        retry();
        return;
    }
    // Before the bytes are here a tap does nothing. The viewer gets the undecoded bytes, not the
    // frame, which is only as large as the box needs.
    if (!m_bytes)
        return;
    platform::spawn(openImagePreview(this, *m_bytes, m_fields.message.fileName.value_or(QString()), viewerMenu()),
                    QStringLiteral("[media_bubble] open image"));
}

void ImageMediaBubble::requestDecode()
{
    if (!m_bytes || m_decodeFailed || width() <= 0)
        return;
    const QSize box = boxFor(width(), m_aspect.value_or(m_style.placeholderAspect));
    const qreal dpr = devicePixelRatioF();
    std::pair<int, bool> target;
    // Picks the side whose length just lets the frame cover the box. At a pixel ratio of 2, an
    // image of ratio 1.5 in a 300 × 200 box is asked for 400 high. One of ratio 0.5 in a 300 × 400
    // box, cut short by the height limit, is asked for 600 wide, which at that ratio means 1200
    // high where 800 are seen.
    if (m_aspect && box.height() > 0 && qreal(box.width()) / box.height() <= *m_aspect)
        target = {int(std::round(box.height() * dpr)), true};
    else
        target = {int(std::round(box.width() * dpr)), false};
    if (target.first < 1)
        target.first = 0;
    if ((!m_frame.isNull() && target == m_frameTarget) || (m_decoding && *m_decoding == target))
        return;
    m_decoding = target;
    platform::spawn(decode(target.first, target.second), QStringLiteral("[media_bubble] image decode"));
}

QCoro::Task<void> ImageMediaBubble::decode(int length, bool byHeight)
{
    // Expects m_bytes to be set, which requestDecode() checks. The worker gets its own QByteArray,
    // sharing the data, so clearing m_bytes meanwhile does not disturb it.
    QPointer<ImageMediaBubble> self(this);
    const quint64 generation = m_generation;
    auto decoding =
        runImageWork([bytes = *m_bytes, length, byHeight] { return decodeImageBytes(bytes, length, byHeight); });
    QImage image = co_await std::move(decoding);
    if (!self || generation != m_generation)
        co_return;
    const std::pair<int, bool> target{length, byHeight};
    const bool current = m_decoding && *m_decoding == target;
    if (current)
        m_decoding.reset();
    if (image.isNull()) {
        m_decodeFailed = true;
        changed();
        co_return;
    }
    m_frame = std::move(image);
    m_frameTarget = target;
    update();
    Q_EMIT stateChanged();
    // A decode for an older size may finish after the newer one and replace its frame. Asking
    // again then gets the right size; if the newer one is still running, requestDecode() sees it
    // and does nothing.
    if (!current)
        requestDecode();
}

void ImageMediaBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box(QPoint(0, 0), boxFor(width(), m_aspect.value_or(m_style.placeholderAspect)));
    if (m_failed || m_decodeFailed) {
        paintErrorBox(painter, box);
        return;
    }
    if (!m_bytes || m_frame.isNull()) {
        paintLoadingBox(painter, box);
        // The load may have ended while the width was still 0, when requestDecode() gives up, so
        // painting asks again.
        if (m_bytes)
            const_cast<ImageMediaBubble *>(this)->requestDecode();
        return;
    }
    // Cropped to cover the box; the frame shown stays until a new one is ready.
    QSizeF source = QSizeF(box.size()).scaled(QSizeF(m_frame.size()), Qt::KeepAspectRatio);
    // The largest part of the frame with the box's ratio, centred: for a 300 × 400 box and a 600 ×
    // 1200 frame it is 600 × 800, with 200 rows left out at top and bottom.
    const QRectF from(QPointF((m_frame.width() - source.width()) / 2, (m_frame.height() - source.height()) / 2),
                      source);
    QPainterPath clip;
    clip.addRoundedRect(box, m_style.radius, m_style.radius);
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(box), m_frame, from);
    // A new width or screen pixel ratio is noticed here, at the next paint, and not in
    // resizeEvent().
    requestDecode();
}

// ---- The decrypted file of video and audio ----

MediaFileBubble::MediaFileBubble(MediaBubbleFields fields, QWidget *parent, const MediaBubbleStyle &style)
    : MediaBubble(std::move(fields), parent, style)
{
}

MediaFileBubble::~MediaFileBubble()
{
    // m_holding stands for one reference in the cache. A load still under way is not counted in
    // it; its coroutine gives back its own reference when it finds the bubble gone.
    if (m_holding) {
        MediaPreviewCache::instance().release(m_fields.message.id);
        m_holding = false;
    }
}

void MediaFileBubble::ensure()
{
    if (m_ensuring)
        return;
    m_ensuring = true;
    changed();
    platform::spawn(ensurePreview(), QStringLiteral("[media_bubble] ensure"));
}

QCoro::Task<void> MediaFileBubble::ensurePreview()
{
    QPointer<MediaFileBubble> self(this);
    const quint64 generation = m_generation;
    const QString key = m_fields.message.id;
    std::optional<QString> file;
    try {
        auto ensuring = ensureMediaPreviewFile(this, m_fields.keys, m_fields.message, progressCallback(),
                                               m_fields.peer);
        file = co_await std::move(ensuring);
    } catch (...) {
        logMediaFailure(QStringLiteral("media_bubble"), QStringLiteral("ensure"), std::current_exception());
        if (self && generation == self->m_generation) {
            self->m_failed = true;
            self->changed();
        }
        co_return;
    }
    // Gone, or a retry or clearing came in between: the reference that
    // arrived is not this bubble's to keep. After a clearing the cache has
    // forgotten it already.
    if (!self || generation != self->m_generation) {
        if (file && (!self || MediaPreviewCache::instance().heldFile(key)))
            MediaPreviewCache::instance().release(key);
        co_return;
    }
    if (!file) {
        m_failed = true;
        changed();
        co_return;
    }
    // From here the bubble owns the reference, to be released by retry() or the destructor, or
    // forgotten by a clearing. m_file is set before onPreviewReady(), since the audio player's
    // failure handler ignores errors while it is empty.
    m_holding = true;
    m_file = file;
    m_progress = 1.0;
    m_failed = false;
    changed();
    onPreviewReady(*file);
}

void MediaFileBubble::retry()
{
    ++m_generation;
    // Each successful load takes a reference of its own, so the old one goes back before ensure()
    // asks for another.
    if (m_holding) {
        MediaPreviewCache::instance().release(m_fields.message.id);
        m_holding = false;
    }
    resetPlayer();
    m_failed = false;
    m_progress.reset();
    m_file.reset();
    m_ensuring = false;
    changed();
    ensure();
}

void MediaFileBubble::onCacheCleared()
{
    ++m_generation;
    // The clearing forgot every reference: nothing to give back.
    m_holding = false;
    resetPlayer();
    m_file.reset();
    m_failed = false;
    m_progress.reset();
    m_ensuring = false;
    changed();
    ensure();
}

// ---- The video tile ----

VideoMediaBubble::VideoMediaBubble(MediaBubbleFields fields, QWidget *parent, const MediaBubbleStyle &style)
    : MediaFileBubble(std::move(fields), parent, style)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int VideoMediaBubble::heightForWidth(int width) const
{
    // The tile has a ratio fixed by the style, as the video is not opened to measure it, so its
    // height does not change with the load.
    return boxFor(width, m_style.videoAspect).height();
}

QSize VideoMediaBubble::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void VideoMediaBubble::tapped(const QPoint &)
{
    if (m_failed) {
        retry();
        return;
    }
    // The cached file may have gone from disk since it was loaded; then the tap does nothing.
    if (!m_file || !QFileInfo(*m_file).isFile())
        return;
    platform::spawn(openVideoPreview(this, *m_file, m_fields.message.fileName.value_or(QString()), viewerMenu()),
                    QStringLiteral("[media_bubble] open video"));
}

void VideoMediaBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box(QPoint(0, 0), boxFor(width(), m_style.videoAspect));
    if (m_failed) {
        paintErrorBox(painter, box);
        return;
    }
    if (!m_file) {
        paintLoadingBox(painter, box);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.box.color());
    painter.drawRoundedRect(box, m_style.radius, m_style.radius);
    const QPointF centre = QRectF(box).center();
    const int s = m_style.videoIcon;
    painter.drawPixmap(int(centre.x()) - s / 2, int(centre.y()) - s / 2,
                       facetkit::iconPixmap(QStringLiteral("videocam"), s, m_style.videoIconColor.color(),
                                            layoutDirection(), devicePixelRatioF()));
    paintPlayBadge(painter, centre);
}

// ---- The audio row ----

AudioMediaBubble::AudioMediaBubble(MediaBubbleFields fields, QWidget *parent, const MediaBubbleStyle &style)
    : MediaFileBubble(std::move(fields), parent, style), m_player(MediaPlayer::create()),
      m_ripple(new QVariantAnimation(this))
{
    // The row has one size, set by the style, so loading, failing and playing do not move the chat
    // around it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_ripple->setStartValue(0.0);
    m_ripple->setEndValue(1.0);
    m_ripple->setDuration(style.audioRippleMs);
    m_ripple->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_ripple, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_ripple, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));
    // The base constructor has already called setInteractive() and may have made a menu button.
    // Calling it again with the flag off removes it.
    m_withMenuButton = false;
    setInteractive(m_fields.interactive, m_fields.onMenu);
    connect(m_player.get(), &MediaPlayer::changed, this, qOverload<>(&QWidget::update));
    connect(m_player.get(), &MediaPlayer::failed, this, [this] {
        // With no file in hand the error belongs to a source the bubble has already dropped, after
        // a retry or clearing, and must not mark the new load as failed.
        if (!m_file)
            return;
        logMediaFailure(QStringLiteral("media_bubble"), QStringLiteral("audio load"),
                        std::make_exception_ptr(platform::StateError(m_player->error())));
        m_playerFailed = true;
        changed();
    });
}

AudioMediaBubble::~AudioMediaBubble()
{
    if (m_player) {
        // This runs before the base destructor, so the player is gone by the time the file's cache
        // reference is released.
        m_player->pause();
        m_player.reset();
    }
}

QSize AudioMediaBubble::sizeHint() const
{
    return {m_style.audioButton + m_style.audioGap + m_style.audioAreaWidth, m_style.audioButton};
}

bool AudioMediaBubble::ready() const
{
    return m_file && !m_playerFailed;
}

void AudioMediaBubble::onPreviewReady(const QString &file)
{
    m_playerFailed = false;
    m_player->setSource(file);
    if (!m_player->error().isEmpty()) {
        logMediaFailure(QStringLiteral("media_bubble"), QStringLiteral("audio load"),
                        std::make_exception_ptr(platform::StateError(m_player->error())));
        m_playerFailed = true;
        changed();
    }
}

void AudioMediaBubble::resetPlayer()
{
    // The old source stays in the player, but both callers clear m_file next, which makes ready()
    // false, so transport and times ignore it until a new file arrives.
    m_playerFailed = false;
    m_player->pause();
}

QRect AudioMediaBubble::buttonRect() const
{
    const int b = m_style.audioButton;
    // The left end of the row, or the right end in right-to-left layouts, centred vertically.
    // Painting, taps and the ripple all take the button's place from here.
    return QStyle::visualRect(layoutDirection(), rect(), QRect(0, (height() - b) / 2, b, b));
}

bool AudioMediaBubble::ownsTapAt(const QPoint &globalPos) const
{
    if (m_failed || m_playerFailed)
        return true; // the error row retries
    return buttonRect().contains(mapFromGlobal(globalPos));
}

void AudioMediaBubble::tapped(const QPoint &at)
{
    if (m_failed || m_playerFailed) {
        retry();
        return;
    }
    // A tap beside the button is the message's (its menu).
    if (buttonRect().contains(at))
        onTransportTap();
}

std::optional<qreal> AudioMediaBubble::ripple() const
{
    if (m_ripple->state() != QAbstractAnimation::Running)
        return std::nullopt;
    return m_ripple->currentValue().toReal();
}

void AudioMediaBubble::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_fields.interactive && !m_failed && !m_playerFailed
        && buttonRect().contains(event->position().toPoint())) {
        // The ripple answers the press itself, before it is known whether it becomes a tap, and
        // also while the file is still loading. Stopping first lets a quick second press start it
        // over.
        m_rippleFrom = event->position();
        m_ripple->stop();
        m_ripple->start();
    }
    MediaFileBubble::mousePressEvent(event);
}

void AudioMediaBubble::onTransportTap()
{
    if (!ready())
        return;
    transportTap(*m_player);
    update();
}

QString AudioMediaBubble::timeText() const
{
    if (!ready())
        return QStringLiteral("--:--");
    const qint64 length = m_player->length();
    return formatMediaTime(qMin(m_player->position(), length)) + QStringLiteral(" / ") + formatMediaTime(length);
}

double AudioMediaBubble::barValue() const
{
    if (!ready())
        return 0;
    const qint64 length = m_player->length();
    // Guards the division below. Otherwise a position of 30 in a length of 120 gives 0.25.
    if (length == 0)
        return 0;
    return qBound(0.0, double(qMin(m_player->position(), length)) / double(length), 1.0);
}

void AudioMediaBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fg = m_fields.textColor.isValid() ? m_fields.textColor : QColor(Qt::black);
    const qreal scale = TextScale::resolve(this);
    if (m_failed || m_playerFailed) {
        const int icon = m_style.audioErrorIcon;
        const QRect iconRect = QStyle::visualRect(layoutDirection(), rect(),
                                                  QRect(0, (height() - icon) / 2, icon, icon));
        painter.drawPixmap(iconRect, facetkit::iconPixmap(QStringLiteral("error_outline"), icon, fg,
                                                          layoutDirection(), devicePixelRatioF()));
        QFont font = Theme::font(facetkit::TextRole::bodyMedium, scale);
        font.setPixelSize(qMax(1, qRound(m_style.audioErrorPixelSize * scale)));
        painter.setFont(font);
        painter.setPen(facetkit::faded(fg, m_style.audioTimeAlpha));
        const QRect textRect = QStyle::visualRect(
            layoutDirection(), rect(), QRect(icon + m_style.audioErrorGap, 0, width() - icon - m_style.audioErrorGap,
                                             height()));
        painter.drawText(textRect, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading) | Qt::AlignVCenter),
                         QFontMetrics(font).elidedText(AppLocalizations::of(this).fileOpenFailed(), Qt::ElideRight,
                                                       textRect.width()));
        return;
    }
    const QRect button = buttonRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(facetkit::faded(fg, m_style.audioButtonAlpha));
    painter.drawEllipse(button);
    // The clip keeps the ripple inside the round button while it grows and fades. At the end its
    // radius is 1.5 times the width: 60 on a 40-pixel button, more than the 57 or so from one
    // corner to the opposite one.
    if (const std::optional<qreal> spread = ripple()) {
        painter.save();
        QPainterPath circle;
        circle.addEllipse(QRectF(button));
        painter.setClipPath(circle);
        // Far enough from any press point to cover the whole button.
        const qreal reach = button.width() * 1.5 * *spread;
        painter.setBrush(facetkit::faded(fg, m_style.audioRippleAlpha * (1.0 - *spread)));
        painter.drawEllipse(m_rippleFrom, reach, reach);
        painter.restore();
    }
    if (!m_file) {
        paintProgress(painter, QRectF(button).center(), fg, true);
    } else {
        const TransportIcon state = transportIcon(*m_player);
        const QString name = state == TransportIcon::pause  ? QStringLiteral("pause")
                             : state == TransportIcon::stop ? QStringLiteral("stop")
                                                            : QStringLiteral("play_arrow");
        const int s = m_style.audioIcon;
        // QRect::center() rounds down for even sizes, and the 1 makes up for it: a 40-pixel button
        // at 0 has its centre at 19, and a 24-pixel icon then starts at 19 - 12 + 1 = 8, leaving 8
        // on both sides.
        painter.drawPixmap(button.center().x() - s / 2 + 1, button.center().y() - s / 2 + 1,
                           facetkit::iconPixmap(name, s, fg, layoutDirection(), devicePixelRatioF()));
    }
    const QRect area = QStyle::visualRect(
        layoutDirection(), rect(),
        QRect(m_style.audioButton + m_style.audioGap, 0, m_style.audioAreaWidth, height()));
    QFont font = Theme::font(facetkit::TextRole::labelSmall, scale);
    font.setPixelSize(qMax(1, qRound(m_style.audioTimePixelSize * scale)));
    const QFontMetrics metrics(font);
    // The time sits on the bottom edge and the bar is centred in the space above it. In a row 40
    // high with text of 14, textTop is 26 and a bar of 4 starts at 11; large text cannot push the
    // bar above 2.
    const int textTop = area.bottom() + 1 - metrics.height();
    const qreal barY = qMax(2, (textTop - m_style.audioBarHeight) / 2);
    const QRectF track(area.left(), barY, area.width(), m_style.audioBarHeight);
    painter.setBrush(facetkit::faded(fg, m_style.audioTrackAlpha));
    painter.drawRoundedRect(track, 2, 2);
    QRectF played = track;
    played.setWidth(track.width() * barValue());
    // In right-to-left layouts the played part grows from the right, so it is moved to that end
    // after its width is set.
    if (layoutDirection() == Qt::RightToLeft)
        played.moveRight(track.right());
    painter.setBrush(facetkit::faded(fg, m_style.audioValueAlpha));
    painter.drawRoundedRect(played, 2, 2);
    painter.setFont(font);
    painter.setPen(facetkit::faded(fg, m_style.audioTimeAlpha));
    // Times read left to right in every language.
    painter.drawText(QRect(area.left(), textTop, area.width(), metrics.height()),
                     int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading) | Qt::AlignVCenter),
                     QChar(0x2066) + timeText() + QChar(0x2069));
}

} // namespace corvane
