#include "app/ui/chat/media/media_viewers.h"

#include "app/crypto/envelope.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/facetkit/name_style.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/preview_cache.h"
#include "app/ui/shared/file_progress.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/chat/media/media_player.h"
#include "app/ui/chat/media/media_preview.h"
#include "platform/core/bidi_text.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/core/worker.h"
#include "platform/ui/navigator.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QFileInfo>
#include <QGestureEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace corvane {

using platform::ui::TextScale;
using platform::ui::Theme;

namespace {

constexpr std::chrono::seconds kVideoStartLimit{12};

// How a failed open is told: the wrong key or a damaged file gets the
// information sheet, anything else a log line and the toast.
QCoro::Task<void> tellOpenFailed(QPointer<QWidget> context, std::exception_ptr error, QString step)
{
    bool foreign = false;
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationFailure &) {
        foreign = true;
    } catch (...) {
    }
    if (foreign) {
        if (context) {
            auto telling = showIntakeErrorSheet(context, AppLocalizations::of(context).decryptFailedDetails());
            co_await std::move(telling);
        }
        co_return;
    }
    logMediaFailure(QStringLiteral("media_preview"), step, error);
    if (context)
        facetkit::showAppToast(context, AppLocalizations::of(context).fileOpenFailed());
}

// A flat round button of the viewer's bar.
class BarIconButton : public QToolButton {
public:
    BarIconButton(const QString &icon, const QString &tip, const MediaViewerStyle &style, QWidget *parent)
        : QToolButton(parent), m_icon(icon), m_style(style)
    {
        setFixedSize(style.barButton, style.barButton);
        setAutoRaise(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(platform::ui::plainToolTip(tip));
        setAccessibleName(tip);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(facetkit::faded(m_style.content, isDown() ? 0.16 : 0.08));
            painter.drawEllipse(rect());
        }
        const int s = m_style.barIcon;
        painter.drawPixmap((width() - s) / 2, (height() - s) / 2,
                           facetkit::iconPixmap(m_icon, s, m_style.content, layoutDirection(), devicePixelRatioF()));
    }

private:
    QString m_icon;
    const MediaViewerStyle &m_style;
};

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

// A label that cuts its one line with an ellipsis at whatever width it gets;
// a name in any script starts on the layout's leading side.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(const QString &text, QWidget *parent, bool centred = false)
        : QLabel(parent), m_full(text), m_centred(centred)
    {
        setTextFormat(Qt::PlainText);
        setAccessibleName(text);
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        relayout();
    }
    void changeEvent(QEvent *event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
            relayout();
    }

private:
    void relayout()
    {
        const Qt::Alignment side = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        setAlignment(m_centred ? Qt::AlignCenter : side | Qt::AlignAbsolute | Qt::AlignVCenter);
        const QString elided = fontMetrics().elidedText(m_full, Qt::ElideRight, width());
        if (elided != text())
            setText(elided);
    }
    QString m_full;
    bool m_centred;
};

// A click on a slider's track moves the handle there (and a drag goes on
// from it) instead of paging towards it: the audio sheet seeks where it is
// clicked.
class TrackClickSeeks : public QProxyStyle {
public:
    explicit TrackClickSeeks(QObject *owner)
    {
        setParent(owner);
    }
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Escape closes the page holding `widget` while that page is the top one.
bool closeTopPage(QWidget *widget)
{
    platform::ui::Navigator *root = platform::ui::Navigator::maybeOf(widget, true);
    platform::ui::Route *route = platform::ui::Route::of(widget);
    if (!root || !route || root->currentRoute() != route || !root->canPop())
        return false;
    root->pop();
    return true;
}

// The bar under the video: the played part over the buffered one, draggable
// to seek.
class SeekBar : public QWidget {
public:
    SeekBar(MediaPlayer *player, const MediaViewerStyle &style, QWidget *parent)
        : QWidget(parent), m_player(player), m_style(style)
    {
        setFixedHeight(style.seekHeight);
        setCursor(Qt::PointingHandCursor);
        connect(player, &MediaPlayer::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_player)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal y = (height() - m_style.seekTrack) / 2.0;
        const QRectF track(0, y, width(), m_style.seekTrack);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.seekTrackColor.color());
        painter.drawRoundedRect(track, 2, 2);
        const qint64 length = m_player->length();
        auto part = [&](qint64 upTo) {
            const qreal value = length > 0 ? qBound(0.0, qreal(upTo) / length, 1.0) : 0.0;
            QRectF rect = track;
            rect.setWidth(track.width() * value);
            if (layoutDirection() == Qt::RightToLeft)
                rect.moveRight(track.right());
            return rect;
        };
        painter.setBrush(m_style.seekBufferedColor.color());
        painter.drawRoundedRect(part(m_player->buffered()), 2, 2);
        painter.setBrush(m_style.accent.color());
        painter.drawRoundedRect(part(m_player->position()), 2, 2);
    }
    void mousePressEvent(QMouseEvent *event) override { seekTo(event->position().x()); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (event->buttons() & Qt::LeftButton)
            seekTo(event->position().x());
    }

private:
    void seekTo(qreal x)
    {
        if (!m_player || m_player->length() <= 0 || width() <= 0)
            return;
        qreal fraction = qBound(0.0, x / width(), 1.0);
        if (layoutDirection() == Qt::RightToLeft)
            fraction = 1.0 - fraction;
        m_player->seek(qRound64(m_player->length() * fraction));
    }

    QPointer<MediaPlayer> m_player;
    const MediaViewerStyle &m_style;
};

// The video at its own ratio (16:9 until known), the play icon over it
// while it does not play; a tap anywhere runs onTap.
class PlayerView : public QWidget {
public:
    PlayerView(MediaPlayer *controller, QVideoSink *sink, std::function<void()> onTap,
               const MediaViewerStyle &style, QWidget *parent)
        : QWidget(parent), m_controller(controller), m_onTap(std::move(onTap)), m_style(style)
    {
        setObjectName(QStringLiteral("videoPlayerView"));
        setCursor(Qt::PointingHandCursor);
        connect(controller, &MediaPlayer::changed, this, qOverload<>(&QWidget::update));
        connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            m_frame = frame.toImage();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF size = !m_frame.isNull() ? QSizeF(m_frame.size())
                      : (m_controller && !m_controller->videoSize().isEmpty()) ? QSizeF(m_controller->videoSize())
                                                                               : QSizeF(16, 9);
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        if (!m_frame.isNull())
            painter.drawImage(target, m_frame);
        if (m_controller && !m_controller->playing()) {
            const int s = m_style.playOverlay;
            painter.drawPixmap(int(target.center().x()) - s / 2, int(target.center().y()) - s / 2,
                               facetkit::iconPixmap(QStringLiteral("play_circle"), s,
                                                    facetkit::faded(m_style.content, m_style.playOverlayAlpha),
                                                    layoutDirection(), devicePixelRatioF()));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    QPointer<MediaPlayer> m_controller;
    std::function<void()> m_onTap;
    const MediaViewerStyle &m_style;
    QImage m_frame;
};

platform::ui::Route *pageRoute(QWidget *content)
{
    return new platform::ui::Route(platform::ui::RouteKind::page, content);
}

} // namespace

// ---- The page ----

MediaViewerScaffold::MediaViewerScaffold(const QString &title, QWidget *body, std::function<void()> onMenu,
                                         QWidget *bottom, QWidget *parent, const MediaViewerStyle &style)
    : QWidget(parent), m_style(style), m_body(body)
{
    setObjectName(QStringLiteral("mediaViewer"));
    setAutoFillBackground(false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(style.barHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(4);
    const AppLocalizations &l10n = AppLocalizations::of(parent ? parent : this);
    auto *back = new BarIconButton(QStringLiteral("arrow_back"), l10n.close(), style, bar);
    back->setObjectName(QStringLiteral("viewerBack"));
    connect(back, &QToolButton::clicked, this, &MediaViewerScaffold::close);
    row->addWidget(back);
    auto *name = new ElidedLabel(platform::withBidiControlsShown(title), bar);
    name->setObjectName(QStringLiteral("viewerTitle"));
    QFont font = Theme::font(platform::ui::TextRole::titleMedium);
    font.setPixelSize(style.titlePixelSize);
    name->setFont(font);
    facetkit::setTextColor(name, style.content);
    row->addWidget(name, 1);
    if (onMenu) {
        auto *menu = new BarIconButton(QStringLiteral("more_vert"), QString(), style, bar);
        menu->setObjectName(QStringLiteral("viewerMenu"));
        connect(menu, &QToolButton::clicked, this, [onMenu] { onMenu(); });
        row->addWidget(menu);
    }
    column->addWidget(bar);
    body->setParent(this);
    column->addWidget(body, 1);
    if (bottom)
        setBottom(bottom);

    QPointer<MediaViewerScaffold> self(this);
    m_escape = platform::ui::KeyHandlerRegistration([self](const platform::ui::KeyEvent &event) {
        if (!self || event.phase != platform::ui::KeyPhase::down || event.key != Qt::Key_Escape)
            return false;
        return closeTopPage(self);
    });
}

void MediaViewerScaffold::setBottom(QWidget *bottom)
{
    if (m_bottom)
        m_bottom->deleteLater();
    m_bottom = bottom;
    if (bottom) {
        bottom->setParent(this);
        static_cast<QVBoxLayout *>(layout())->addWidget(bottom);
        bottom->show();
    }
}

void MediaViewerScaffold::close()
{
    platform::ui::Navigator *root = platform::ui::Navigator::maybeOf(this, true);
    if (root && root->canPop())
        root->pop();
}

void MediaViewerScaffold::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_style.page);
}

// ---- The image viewer ----

ImageZoomView::ImageZoomView(QByteArray bytes, QWidget *parent, const MediaViewerStyle &style)
    : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("imageZoomView"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    setCursor(Qt::OpenHandCursor);
    platform::spawn(decode(std::move(bytes)), QStringLiteral("[media_preview] image viewer decode"));
}

QCoro::Task<void> ImageZoomView::decode(QByteArray bytes)
{
    QPointer<ImageZoomView> self(this);
    const int limit = m_style.decodeLimit;
    auto work = [bytes, limit]() -> std::pair<QImage, QSize> {
        const std::optional<QSize> shown = imageDisplaySize(bytes);
        if (!shown)
            return {};
        const bool byHeight = shown->height() > shown->width();
        const int longest = qMax(shown->width(), shown->height());
        return {decodeImageBytes(bytes, longest > limit ? limit : 0, byHeight), *shown};
    };
    auto decoding = runImageWork(std::move(work));
    auto [image, shown] = co_await std::move(decoding);
    if (!self)
        co_return;
    m_image = std::move(image);
    m_shownSize = m_image.isNull() ? QSize() : shown;
    m_decoded = true;
    update();
    Q_EMIT decodeFinished();
}

qreal ImageZoomView::fittedScale() const
{
    if (m_shownSize.isEmpty() || width() <= 0 || height() <= 0)
        return 1.0;
    // A picture larger than the page is fitted inside it; a smaller one shows
    // at its own size, one image pixel to one screen pixel, instead of being
    // blown up and blurred.
    const qreal own = 1.0 / devicePixelRatioF();
    return std::min({own, qreal(width()) / m_shownSize.width(), qreal(height()) / m_shownSize.height()});
}

QRectF ImageZoomView::imageRect() const
{
    const qreal scale = fittedScale() * m_zoom;
    const QSizeF size(m_shownSize.width() * scale, m_shownSize.height() * scale);
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

void ImageZoomView::clampOffset()
{
    // An image larger than the view may be panned up to its edges; a
    // smaller one stays centred on that axis.
    const QRectF r = imageRect();
    const qreal maxX = qMax(0.0, (r.width() - width()) / 2);
    const qreal maxY = qMax(0.0, (r.height() - height()) / 2);
    m_offset.setX(qBound(-maxX, m_offset.x(), maxX));
    m_offset.setY(qBound(-maxY, m_offset.y(), maxY));
}

void ImageZoomView::zoomAt(qreal factor, QPointF at)
{
    const qreal zoom = qBound(m_style.minZoom, m_zoom * factor, m_style.maxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    // The point under the pointer stays where it is.
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + m_offset;
    const qreal applied = zoom / m_zoom;
    m_offset = at + (centre - at) * applied - QPointF(width() / 2.0, height() / 2.0);
    m_zoom = zoom;
    clampOffset();
    update();
}

void ImageZoomView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_decoded)
        return;
    if (m_image.isNull()) {
        const int s = m_style.brokenIcon;
        painter.drawPixmap((width() - s) / 2, (height() - s) / 2,
                           facetkit::iconPixmap(QStringLiteral("broken_image"), s,
                                                facetkit::faded(m_style.content, m_style.brokenAlpha),
                                                layoutDirection(), devicePixelRatioF()));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), m_image);
}

void ImageZoomView::wheelEvent(QWheelEvent *event)
{
    const qreal steps = event->angleDelta().y() / 120.0;
    if (!qFuzzyIsNull(steps))
        zoomAt(std::pow(1.2, steps), event->position());
    event->accept();
}

void ImageZoomView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void ImageZoomView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragFrom)
        return;
    m_offset += event->position() - *m_dragFrom;
    m_dragFrom = event->position();
    clampOffset();
    update();
}

void ImageZoomView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

bool ImageZoomView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
                zoomAt(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            gestures->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAt(1.0 + gesture->value(), mapFromGlobal(gesture->globalPosition()));
            return true;
        }
    }
    if (event->type() == QEvent::Resize)
        clampOffset();
    return QWidget::event(event);
}

ImagePreviewScreen::ImagePreviewScreen(QByteArray bytes, const QString &fileName, std::function<void()> onMenu,
                                       QWidget *parent, const MediaViewerStyle &style)
    : MediaViewerScaffold(fileName, new ImageZoomView(std::move(bytes), nullptr, style), std::move(onMenu), nullptr,
                          parent, style)
{
    setObjectName(QStringLiteral("imagePreviewScreen"));
}

QCoro::Task<void> openImagePreview(QWidget *context, QByteArray bytes, QString fileName, std::function<void()> onMenu)
{
    platform::ui::Navigator *root = platform::ui::Navigator::of(context, true);
    auto *page = new ImagePreviewScreen(std::move(bytes), fileName, std::move(onMenu), context);
    co_await root->push(pageRoute(page));
}

// ---- The video player ----

FullscreenVideoScreen::FullscreenVideoScreen(QString file, QString fileName, std::function<void()> onMenu,
                                             QWidget *parent, const MediaViewerStyle &style)
    : QWidget(parent), m_style(style), m_file(std::move(file)), m_fileName(std::move(fileName)),
      m_center(new QWidget), m_sink(new QVideoSink(this))
{
    setObjectName(QStringLiteral("fullscreenVideoScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new MediaViewerScaffold(m_fileName, m_center, std::move(onMenu), nullptr, parent, style);
    column->addWidget(m_scaffold);
    new QVBoxLayout(m_center);
    m_center->layout()->setContentsMargins(0, 0, 0, 0);
    showContent();
    platform::spawn(init(), QStringLiteral("[FullscreenVideo] init"));
}

FullscreenVideoScreen::~FullscreenVideoScreen()
{
    // Silenced first, so no sound plays on while the player winds down.
    if (std::unique_ptr<MediaPlayer> controller = std::move(m_controller)) {
        try {
            controller->pause();
            controller->setVolume(0);
        } catch (...) {
        }
    }
}

QCoro::Task<void> FullscreenVideoScreen::init()
{
    if (m_initializing || m_controller)
        co_return;
    m_initializing = true;
    QPointer<FullscreenVideoScreen> self(this);
    // The start belongs to this task until it succeeds: a page closed in
    // the meantime leaves it to dispose the player when the start returns.
    std::unique_ptr<MediaPlayer> controller = MediaPlayer::create();
    try {
        controller->setVideoOutput(m_sink);
        controller->setSource(m_file);
        auto waiting = waitForLoad(controller.get(), kVideoStartLimit);
        const bool loaded = co_await std::move(waiting);
        if (!self)
            co_return;
        if (!loaded || !controller->error().isEmpty()) {
            const QString error = controller->error();
            controller.reset();
            m_failed = true;
            m_error = error.isEmpty() ? QStringLiteral("unsupported") : error;
            m_initializing = false;
            showContent();
            co_return;
        }
        m_controller = std::move(controller);
        m_initializing = false;
        connect(m_controller.get(), &MediaPlayer::failed, this, [this] {
            m_failed = true;
            m_error = m_controller ? m_controller->error() : QString();
            showContent();
        });
        showContent();
        m_controller->play();
    } catch (...) {
        logMediaFailure(QStringLiteral("FullscreenVideo"), QStringLiteral("init"), std::current_exception());
        if (self) {
            m_failed = true;
            m_error = platform::describe(std::current_exception());
            m_initializing = false;
            showContent();
        }
    }
}

void FullscreenVideoScreen::showContent()
{
    QLayout *layout = m_center->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_scaffold->setBottom(nullptr);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (m_failed || !m_error.isEmpty()) {
        auto *box = new QWidget(m_center);
        box->setObjectName(QStringLiteral("videoFailed"));
        auto *column = new QVBoxLayout(box);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(12);
        auto *icon = new QLabel(box);
        icon->setPixmap(facetkit::iconPixmap(QStringLiteral("error_outline"), m_style.errorIcon,
                                             facetkit::faded(m_style.content, m_style.errorAlpha), layoutDirection(),
                                             devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel *text = plainLabel(l10n.fileOpenFailed(), box);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        TextScale::setTextRole(text, platform::ui::TextRole::bodyLarge);
        facetkit::setTextColor(text, m_style.content);
        column->addWidget(text);
        auto *play = new facetkit::PrimaryButton(l10n.mediaPlayAction(), box);
        play->setObjectName(QStringLiteral("videoPlayExternal"));
        play->setFullWidth(false);
        play->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("open_in_new"), 18, QColor(Qt::white),
                                                 layoutDirection(), devicePixelRatioF())));
        QPointer<FullscreenVideoScreen> self(this);
        play->setAction([self] {
            if (self)
                self->openExternal();
        });
        column->addWidget(play, 0, Qt::AlignCenter);
        layout->addWidget(box);
        return;
    }
    if (!m_controller) {
        auto *spinner = new facetkit::ProgressRing(m_center);
        spinner->setObjectName(QStringLiteral("videoStarting"));
        spinner->setColor(m_style.content);
        layout->addWidget(spinner);
        layout->setAlignment(spinner, Qt::AlignCenter);
        return;
    }
    QPointer<FullscreenVideoScreen> self(this);
    layout->addWidget(new PlayerView(
        m_controller.get(), m_sink,
        [self] {
            if (self)
                self->togglePlayPause();
        },
        m_style, m_center));
    auto *strip = new QWidget;
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(m_style.seekMargins);
    auto *seek = new SeekBar(m_controller.get(), m_style, strip);
    seek->setObjectName(QStringLiteral("videoSeekBar"));
    stripLayout->addWidget(seek);
    m_scaffold->setBottom(strip);
}

void FullscreenVideoScreen::togglePlayPause()
{
    if (!m_controller)
        return;
    // At the end the backend may or may not rewind by itself: a tap there
    // always starts again from the beginning.
    if (m_controller->completed()) {
        m_controller->seek(0);
        m_controller->play();
    } else if (m_controller->playing()) {
        m_controller->pause();
    } else {
        m_controller->play();
    }
    update();
}

void FullscreenVideoScreen::openExternal()
{
    if (!openFileExternally(m_file, m_fileName.isEmpty() ? QFileInfo(m_file).fileName() : m_fileName))
        facetkit::showAppToast(this, AppLocalizations::of(this).fileOpenFailed());
}

QCoro::Task<void> openVideoPreview(QWidget *context, QString file, QString fileName, std::function<void()> onMenu)
{
    platform::ui::Navigator *root = platform::ui::Navigator::of(context, true);
    auto *page = new FullscreenVideoScreen(std::move(file), std::move(fileName), std::move(onMenu), context);
    co_await root->push(pageRoute(page));
}

// ---- The audio sheet ----

AudioPlayerSheet::AudioPlayerSheet(QString file, QString fileName, QWidget *parent, const MediaViewerStyle &style)
    : QWidget(parent), m_style(style), m_file(std::move(file)), m_player(MediaPlayer::create())
{
    setObjectName(QStringLiteral("audioPlayerSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AppLocalizations &l10n = AppLocalizations::of(parent ? parent : this);

    m_failedLabel = plainLabel(l10n.fileOpenFailed(), this);
    m_failedLabel->setObjectName(QStringLiteral("audioFailed"));
    m_failedLabel->setAlignment(Qt::AlignCenter);
    m_failedLabel->setContentsMargins(0, style.audioFailedGap, 0, style.audioFailedGap);
    TextScale::setTextRole(m_failedLabel, style.audioFailedRole);
    m_failedLabel->hide();
    column->addWidget(m_failedLabel);

    m_controls = new QWidget(this);
    auto *controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, style.audioGap);
    controls->setSpacing(style.audioGap);
    auto *name = new ElidedLabel(platform::withBidiControlsShown(fileName), m_controls, true);
    name->setObjectName(QStringLiteral("audioName"));
    facetkit::setNameStyle(name);
    controls->addWidget(name);

    auto *row = new QHBoxLayout;
    row->setSpacing(style.audioSliderGap);
    auto *button = new QToolButton(m_controls);
    button->setObjectName(QStringLiteral("audioPlayButton"));
    button->setFixedSize(style.audioButton, style.audioButton);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(style.audioIcon, style.audioIcon));
    button->setAutoRaise(true);
    m_button = button;
    connect(button, &QToolButton::clicked, this, &AudioPlayerSheet::onButton);
    row->addWidget(button);
    m_slider = new QSlider(Qt::Horizontal, m_controls);
    m_slider->setObjectName(QStringLiteral("audioSlider"));
    m_slider->setRange(0, 1000);
    m_slider->setStyle(new TrackClickSeeks(m_slider));
    // Every move the user makes (a drag, a click on the track, a key) is an
    // action; the position the player reports back only sets the value.
    connect(m_slider, &QAbstractSlider::actionTriggered, this, [this] {
        const qint64 length = m_player->length();
        if (length >= 1)
            m_player->seek(qRound64(length * (m_slider->sliderPosition() / 1000.0)));
    });
    row->addWidget(m_slider, 1);
    controls->addLayout(row);
    m_time = plainLabel(QString(), m_controls);
    m_time->setObjectName(QStringLiteral("audioTime"));
    m_time->setAlignment(Qt::AlignCenter);
    // Roboto's figures are tabular already: the times do not jitter.
    TextScale::setTextRole(m_time, style.audioTimeRole);
    controls->addWidget(m_time);
    column->addWidget(m_controls);

    connect(m_player.get(), &MediaPlayer::changed, this, &AudioPlayerSheet::refresh);
    connect(m_player.get(), &MediaPlayer::failed, this, &AudioPlayerSheet::fail);
    connect(&Theme::instance(), &Theme::changed, this, &AudioPlayerSheet::refresh);
    m_player->setSource(m_file);
    if (m_player->error().isEmpty())
        m_player->play();
    else
        fail();
    refresh();
}

AudioPlayerSheet::~AudioPlayerSheet()
{
    if (m_player) {
        m_player->pause();
        m_player->setVolume(0);
    }
}

void AudioPlayerSheet::fail()
{
    if (m_failed)
        return;
    logMediaFailure(QStringLiteral("media_preview"), QStringLiteral("audio load"),
                    std::make_exception_ptr(platform::StateError(m_player->error())));
    m_failed = true;
    m_controls->hide();
    m_failedLabel->show();
}

void AudioPlayerSheet::onButton()
{
    if (m_player->completed()) {
        m_player->seek(0);
        m_player->play();
    } else if (m_player->playing()) {
        m_player->pause();
    } else {
        m_player->play();
    }
    refresh();
}

void AudioPlayerSheet::refresh()
{
    const MediaPlayer &player = *m_player;
    const bool showPause = player.playing() && !player.completed();
    const QColor accent = m_style.accent.color();
    // The round accent face with its icon, drawn once per state.
    const int size = m_style.audioButton;
    const qreal dpr = devicePixelRatioF();
    QPixmap face(QSize(size, size) * dpr);
    face.setDevicePixelRatio(dpr);
    face.fill(Qt::transparent);
    {
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QRectF(0, 0, size, size));
        const int icon = m_style.audioIcon;
        painter.drawPixmap((size - icon) / 2, (size - icon) / 2,
                           facetkit::iconPixmap(showPause ? QStringLiteral("pause") : QStringLiteral("play_arrow"),
                                                icon, QColor(Qt::white), layoutDirection(), dpr));
    }
    m_button->setIcon(QIcon(face));
    m_button->setIconSize(QSize(size, size));
    m_button->setProperty("showsPause", showPause);
    m_button->setAccessibleName(showPause ? QStringLiteral("pause") : QStringLiteral("play"));

    const qint64 length = player.length();
    const qint64 position = qMin(player.position(), length);
    m_slider->setEnabled(length >= 1);
    if (!m_slider->isSliderDown())
        m_slider->setValue(length >= 1 ? qRound(qBound(0.0, qreal(position) / length, 1.0) * 1000) : 0);
    QPalette palette = m_slider->palette();
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::Button, accent);
    m_slider->setPalette(palette);
    m_time->setText(formatMediaTime(qMax<qint64>(0, position)) + QStringLiteral(" / ") + formatMediaTime(length));
    facetkit::setTextColor(m_time, m_style.audioTime.color());
    facetkit::setTextColor(m_failedLabel, m_style.audioFailed.color());
}

QCoro::Task<void> showAudioPlayerSheet(QWidget *context, QString file, QString fileName)
{
    auto showing = facetkit::showAppBottomSheet<bool>(context, [file, fileName](QWidget *from) {
        return new facetkit::AppBottomSheetBody(new AudioPlayerSheet(file, fileName, from));
    });
    co_await std::move(showing);
}

// ---- Opening a message ----

namespace {

using ImageEnsure = QCoro::Task<std::optional<QByteArray>> (*)(QObject *, IdentityKeys, ChatMessage, MediaProgress,
                                                               QString);
using FileEnsure = QCoro::Task<std::optional<QString>> (*)(QObject *, IdentityKeys, ChatMessage, MediaProgress,
                                                           QString);

// One of the ensure steps, where nothing back is a failure of its own.
template <typename T, typename Ensure>
QCoro::Task<T> ensureOrThrow(Ensure ensure, QWidget *context, IdentityKeys keys, ChatMessage message, QString peer,
                             FileProgressReport report, QString nullText)
{
    auto ensuring = ensure(context, keys, message, [report](double f) { report(f); }, peer);
    std::optional<T> got = co_await std::move(ensuring);
    if (!got)
        throw platform::StateError(nullText);
    co_return std::move(*got);
}

// Decrypts under the progress sheet; a failure is told (and nothing comes
// back).
template <typename T, typename Ensure>
QCoro::Task<std::optional<T>> decryptForViewer(QPointer<QWidget> context, IdentityKeys keys, ChatMessage message,
                                               QString peer, Ensure ensure, QString nullText, QString step)
{
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        auto decrypting = withFileProgress(
            context,
            [&](FileProgressReport report) {
                return ensureOrThrow<T>(ensure, context, keys, message, peer, report, nullText);
            },
            AppLocalizations::of(context).decryptingFile(), message.fileSize.value_or(0));
        result = co_await std::move(decrypting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto telling = tellOpenFailed(context, failure, step);
        co_await std::move(telling);
    }
    co_return result;
}

} // namespace

QCoro::Task<void> openMediaMessage(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer)
{
    const QPointer<QWidget> guard(context);
    const MediaKind kind = mediaKindOfName(message.fileName);
    const QString fileName = message.fileName.value_or(QString());
    MediaPreviewCache &cache = MediaPreviewCache::instance();

    if (kind == MediaKind::image) {
        std::optional<QByteArray> bytes = cache.imageBytes(message.id);
        if (!bytes) {
            if (!guard)
                co_return;
            auto decrypting = decryptForViewer<QByteArray>(
                guard, keys, message, peer, ImageEnsure(&ensureMediaPreviewImage),
                QStringLiteral("media preview image decrypt returned null"), QStringLiteral("open image"));
            bytes = co_await std::move(decrypting);
            if (!bytes)
                co_return;
        }
        if (!guard)
            co_return;
        auto showing = openImagePreview(guard, *bytes, fileName);
        co_await std::move(showing);
        co_return;
    }

    // Audio, video and other kinds: the viewer holds a reference of its own.
    std::optional<QString> file;
    if (const std::optional<QString> held = cache.heldFile(message.id); held && QFileInfo(*held).isFile()) {
        auto retaining = cache.retain(*held, message.id);
        file = co_await std::move(retaining);
    } else {
        if (!guard)
            co_return;
        auto decrypting = decryptForViewer<QString>(guard, keys, message, peer, FileEnsure(&ensureMediaPreviewFile),
                                                    QStringLiteral("media preview decrypt returned null"),
                                                    QStringLiteral("open"));
        file = co_await std::move(decrypting);
        if (!file)
            co_return; // nothing is held
    }

    std::exception_ptr failure;
    try {
        if (guard) {
            if (kind == MediaKind::video) {
                auto showing = openVideoPreview(guard, *file, fileName);
                co_await std::move(showing);
            } else if (kind == MediaKind::audio) {
                auto showing = showAudioPlayerSheet(guard, *file, fileName);
                co_await std::move(showing);
            } else if (!openFileExternally(*file, fileName.isEmpty() ? mediaPreviewName(message) : fileName)) {
                if (guard)
                    facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    MediaPreviewCache::instance().release(message.id);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace corvane
