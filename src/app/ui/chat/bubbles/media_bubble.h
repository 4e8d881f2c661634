#pragma once

// The inline media of a file message's bubble: the image itself, a video
// tile that opens the player, or a small audio player. Each decrypts its
// message into the media preview cache when it first shows, and again after
// the cache was cleared.

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/ui/chat/media/media_style.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace facetkit {
class ProgressRingClock;
}

namespace corvane {

class MediaPlayer;

struct MediaBubbleFields {
    IdentityKeys keys;
    QString peer;
    ChatMessage message;
    QColor textColor; // the bubble's text colour (the audio row)
    // False while messages are selected: nothing opens, retries or shows
    // the menu button.
    bool interactive = true;
    std::function<void()> onMenu; // none while selecting
};

// The tallest inline media may be: 55 % of the window's height.
int maxMediaHeight(const QWidget *context, const MediaBubbleStyle &style = st::mediaBubble());

// The round three-dot button over a medium's top-right corner.
class MediaMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MediaMenuButton(QWidget *parent = nullptr, const MediaBubbleStyle &style = st::mediaBubble());
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const MediaBubbleStyle &m_style;
};

// What the bubbles share: the state of the decryption, the boxes shown
// while it runs or after it failed, the menu button and the taps.
class MediaBubble : public QWidget {
    Q_OBJECT
public:
    // The bubble for the message's kind; null for a file of another kind.
    static MediaBubble *create(MediaBubbleFields fields, QWidget *parent = nullptr);
    ~MediaBubble() override;

    const ChatMessage &message() const { return m_fields.message; }
    bool interactive() const { return m_fields.interactive; }
    void setInteractive(bool interactive, std::function<void()> onMenu);
    void setTextColor(const QColor &color);

    std::optional<double> progress() const { return m_progress; }
    bool failed() const { return m_failed; }
    bool ensuring() const { return m_ensuring; }
    MediaMenuButton *menuButton() const { return m_menuButton; }
    // Whether a tap at `globalPos` is the bubble's own (opens, retries,
    // plays); any other tap on it is the message's (its menu).
    virtual bool ownsTapAt(const QPoint &globalPos) const;
    // Starts the decryption unless one ran already (after the first frame,
    // a retry or a clearing of the cache).
    virtual void ensure() = 0;
    virtual void retry() = 0;

Q_SIGNALS:
    // The state changed (tests and the list follow it).
    void stateChanged();

protected:
    MediaBubble(MediaBubbleFields fields, QWidget *parent, const MediaBubbleStyle &style);

    virtual void onCacheCleared() = 0;
    // The tap on the content.
    virtual void tapped(const QPoint &at) = 0;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changed();
    // The onMenu of a viewer opened from here: closes the viewer first.
    std::function<void()> viewerMenu() const;
    // Stores the progress of a decryption while the bubble lives.
    std::function<void(double)> progressCallback();

    void paintLoadingBox(QPainter &painter, const QRect &box) const;
    void paintErrorBox(QPainter &painter, const QRect &box) const;
    // The decryption ring (a spinner while no progress is known).
    void paintProgress(QPainter &painter, const QPointF &centre, const QColor &color, bool small) const;
    void paintPlayBadge(QPainter &painter, const QPointF &centre) const;
    // Width and height of an image or video box `width` wide.
    QSize boxFor(int width, qreal aspect) const;
    void placeMenuButton();
    void updateSpinner();

    const MediaBubbleStyle &m_style;
    MediaBubbleFields m_fields;
    std::optional<double> m_progress;
    bool m_failed = false;
    bool m_ensuring = false;
    bool m_started = false;
    MediaMenuButton *m_menuButton = nullptr;
    facetkit::ProgressRingClock *m_spinner;
    std::optional<QPoint> m_pressAt;
    bool m_withMenuButton = true; // the audio row has none
};

// The image of an image message, from its bytes in memory, at its own ratio
// (4:3 until measured), cropped to cover and decoded at the size it shows.
class ImageMediaBubble : public MediaBubble {
    Q_OBJECT
public:
    ImageMediaBubble(MediaBubbleFields fields, QWidget *parent = nullptr,
                     const MediaBubbleStyle &style = st::mediaBubble());

    std::optional<QByteArray> bytes() const { return m_bytes; }
    std::optional<qreal> aspect() const { return m_aspect; }
    QImage frame() const { return m_frame; }
    bool decodeFailed() const { return m_decodeFailed; }
    void ensure() override;
    void retry() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void onCacheCleared() override;
    void tapped(const QPoint &at) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> ensureBytes();
    QCoro::Task<void> decode(int length, bool byHeight);
    void requestDecode();

    std::optional<QByteArray> m_bytes;
    std::optional<qreal> m_aspect;
    QImage m_frame;
    std::pair<int, bool> m_frameTarget{0, false};
    std::optional<std::pair<int, bool>> m_decoding;
    bool m_decodeFailed = false;
    quint64 m_generation = 0; // a clearing or a retry makes earlier results stale
};

// Video and audio: the decrypted file held in the cache while the bubble lives.
class MediaFileBubble : public MediaBubble {
    Q_OBJECT
public:
    ~MediaFileBubble() override;
    std::optional<QString> file() const { return m_file; }
    bool holding() const { return m_holding; }
    void ensure() override;
    void retry() override;

protected:
    MediaFileBubble(MediaBubbleFields fields, QWidget *parent, const MediaBubbleStyle &style);
    void onCacheCleared() override;
    virtual void onPreviewReady(const QString &file) { Q_UNUSED(file); }
    virtual void resetPlayer() {}

    std::optional<QString> m_file;
    bool m_holding = false;
    quint64 m_generation = 0;

private:
    QCoro::Task<void> ensurePreview();
};

// The tile of a video: a camera icon under the play badge; a tap opens the
// full-window player.
class VideoMediaBubble : public MediaFileBubble {
    Q_OBJECT
public:
    VideoMediaBubble(MediaBubbleFields fields, QWidget *parent = nullptr,
                     const MediaBubbleStyle &style = st::mediaBubble());
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void tapped(const QPoint &at) override;
    void paintEvent(QPaintEvent *event) override;
};

// A small audio player: the round play button, the played part and the
// times, in the bubble's text colour.
class AudioMediaBubble : public MediaFileBubble {
    Q_OBJECT
public:
    AudioMediaBubble(MediaBubbleFields fields, QWidget *parent = nullptr,
                     const MediaBubbleStyle &style = st::mediaBubble());
    ~AudioMediaBubble() override;

    MediaPlayer *player() const { return m_player.get(); }
    bool playerFailed() const { return m_playerFailed; }
    // "--:--" until ready, else the position and the length.
    QString timeText() const;
    // The played fraction shown by the bar.
    double barValue() const;
    bool ownsTapAt(const QPoint &globalPos) const override;
    QRect buttonRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The button's ink: how far it has spread (0..1), nothing at rest.
    std::optional<qreal> ripple() const;

protected:
    void tapped(const QPoint &at) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void onPreviewReady(const QString &file) override;
    void resetPlayer() override;

private:
    bool ready() const;
    void onTransportTap();

    std::unique_ptr<MediaPlayer> m_player;
    bool m_playerFailed = false;
    std::optional<QPoint> m_tapAt;
    QVariantAnimation *m_ripple;
    QPointF m_rippleFrom;
};

} // namespace corvane
