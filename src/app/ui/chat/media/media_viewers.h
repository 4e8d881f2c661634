#pragma once

// The viewers of a file message's decrypted content: the full-window image
// viewer, the full-window video player, the audio sheet, and the default
// application for any other kind.

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/ui/chat/media/media_style.h"
#include "platform/ui/key_dispatcher.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QAbstractButton;
class QVideoSink;

namespace corvane {

class MediaPlayer;

// The message menu's open action: shows the message's file in its viewer,
// decrypting it under the progress sheet when no bubble holds it yet, and
// completes once the viewer has closed (or at once after a failure it told
// the user about). The viewer holds its own cache reference while it is
// open and gives it back afterwards.
QCoro::Task<void> openMediaMessage(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer);

// Pushes the image viewer on the root navigator; completes when it closes.
QCoro::Task<void> openImagePreview(QWidget *context, QByteArray bytes, QString fileName,
                                   std::function<void()> onMenu = {});
// Pushes the video player on the root navigator; completes when it closes.
QCoro::Task<void> openVideoPreview(QWidget *context, QString file, QString fileName,
                                   std::function<void()> onMenu = {});
// Shows the audio sheet; completes when it closes (the sound stops).
QCoro::Task<void> showAudioPlayerSheet(QWidget *context, QString file, QString fileName);

// A black page with a bar (back, the file name, an optional menu button),
// the body below it and an optional strip under the body. Escape closes it
// wherever the focus is, while it is the top page.
class MediaViewerScaffold : public QWidget {
    Q_OBJECT
public:
    MediaViewerScaffold(const QString &title, QWidget *body, std::function<void()> onMenu = {},
                        QWidget *bottom = nullptr, QWidget *parent = nullptr,
                        const MediaViewerStyle &style = st::mediaViewer());

    QWidget *body() const { return m_body; }
    void setBottom(QWidget *bottom);
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const MediaViewerStyle &m_style;
    QWidget *m_body;
    QPointer<QWidget> m_bottom;
    platform::ui::KeyHandlerRegistration m_escape;
};

// The image viewer page: the scaffold around the pan-and-zoom view of the
// image's bytes.
class ImagePreviewScreen : public MediaViewerScaffold {
    Q_OBJECT
public:
    ImagePreviewScreen(QByteArray bytes, const QString &fileName, std::function<void()> onMenu = {},
                       QWidget *parent = nullptr, const MediaViewerStyle &style = st::mediaViewer());
};

// The pan-and-zoom view of an image: fitted at first, zoomed at the
// pointer by the wheel or a pinch between 0.8 and 2.5 times the fitted
// size, panned by dragging. The image is decoded on a worker.
class ImageZoomView : public QWidget {
    Q_OBJECT
public:
    explicit ImageZoomView(QByteArray bytes, QWidget *parent = nullptr,
                           const MediaViewerStyle &style = st::mediaViewer());

    bool decoded() const { return m_decoded; }
    bool broken() const { return m_decoded && m_image.isNull(); }
    qreal zoom() const { return m_zoom; }
    QPointF offset() const { return m_offset; }
    // The image's rectangle in the view.
    QRectF imageRect() const;
    // Zooms by `factor` keeping `at` (view coordinates) in place.
    void zoomAt(qreal factor, QPointF at);

Q_SIGNALS:
    void decodeFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QCoro::Task<void> decode(QByteArray bytes);
    qreal fittedScale() const;
    void clampOffset();

    const MediaViewerStyle &m_style;
    QImage m_image;
    QSize m_shownSize; // the image's own size as it shows (for the fit)
    bool m_decoded = false;
    qreal m_zoom = 1.0;
    QPointF m_offset; // of the image's centre from the view's centre
    std::optional<QPointF> m_dragFrom;
};

// The video player page: starts the video once (12 s to start, else the
// failure content with "Play" in the default application), pauses and
// resumes on a tap, plays again from the start after the end.
class FullscreenVideoScreen : public QWidget {
    Q_OBJECT
public:
    FullscreenVideoScreen(QString file, QString fileName, std::function<void()> onMenu = {},
                          QWidget *parent = nullptr, const MediaViewerStyle &style = st::mediaViewer());
    ~FullscreenVideoScreen() override;

    MediaPlayer *controller() const { return m_controller.get(); }
    bool failed() const { return m_failed; }
    QString error() const { return m_error; }
    bool initializing() const { return m_initializing; }
    void togglePlayPause();

private:
    QCoro::Task<void> init();
    void showContent();
    void openExternal();

    const MediaViewerStyle &m_style;
    QString m_file;
    QString m_fileName;
    std::unique_ptr<MediaPlayer> m_controller;
    QString m_error;
    bool m_failed = false;
    bool m_initializing = false;
    MediaViewerScaffold *m_scaffold;
    QWidget *m_center;
    QVideoSink *m_sink;
};

// The audio sheet's content: the name, the round play button, the seek
// slider and the times. Plays at once; closing it stops the sound.
class AudioPlayerSheet : public QWidget {
    Q_OBJECT
public:
    AudioPlayerSheet(QString file, QString fileName, QWidget *parent = nullptr,
                     const MediaViewerStyle &style = st::mediaViewer());
    ~AudioPlayerSheet() override;

    MediaPlayer *player() const { return m_player.get(); }
    bool failed() const { return m_failed; }
    QAbstractButton *button() const { return m_button; }
    QSlider *slider() const { return m_slider; }
    QLabel *timeLabel() const { return m_time; }
    void onButton();

private:
    void refresh();
    void fail();

    const MediaViewerStyle &m_style;
    QString m_file;
    std::unique_ptr<MediaPlayer> m_player;
    bool m_failed = false;
    QWidget *m_controls = nullptr;
    QLabel *m_failedLabel = nullptr;
    QAbstractButton *m_button = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_time = nullptr;
};

} // namespace corvane
