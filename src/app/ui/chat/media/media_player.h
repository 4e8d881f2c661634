#pragma once

// The players behind the media bubbles and viewers: a small interface over
// the desktop's player, so the logic around it runs against a fake in tests.

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class MediaPlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<MediaPlayer>()>;

    // A new player: the desktop's, or the one a test set.
    static std::unique_ptr<MediaPlayer> create();
    // Tests: how players are made (null: the desktop's).
    static void setFactoryForTests(Factory factory);

    // Starts loading a local file; loadedChanged or failed tell the outcome.
    virtual void setSource(const QString &path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void setVolume(qreal volume) = 0;
    // Where a video's frames go: a QVideoWidget or a QVideoSink.
    virtual void setVideoOutput(QObject *output) = 0;

    // Milliseconds; the length is 0 while unknown.
    virtual qint64 position() const = 0;
    virtual qint64 length() const = 0;
    virtual bool playing() const = 0;
    // Playback reached the end (and stopped there).
    virtual bool completed() const = 0;
    // The source is loaded and can play.
    virtual bool loaded() const = 0;
    // Why the source cannot play; empty while nothing failed.
    virtual QString error() const = 0;
    // The video's frame size; empty while unknown or for audio.
    virtual QSize videoSize() const = 0;
    // Milliseconds from the start that can play without waiting. The players
    // only ever open decrypted files on this disk, all there once loaded.
    virtual qint64 buffered() const { return loaded() ? length() : 0; }

Q_SIGNALS:
    // Anything above changed: position, length, playing, completed.
    void changed();
    void loadedChanged();
    void failed();
};

// "mm:ss": the whole minutes with at least two digits (never wrapped into
// hours: 75 minutes is 75:00), then the seconds within the minute.
QString formatMediaTime(qint64 ms);

// The small audio player's button: pause while playing; play when stopped
// at the start or at the end; stop when paused after the start.
enum class TransportIcon { play, pause, stop };
TransportIcon transportIcon(const MediaPlayer &player);
// Its tap: from the end plays again from 0; while playing pauses; paused at
// 0 plays; paused after 0 goes back to 0 without playing.
void transportTap(MediaPlayer &player);

// Waits until `player` has loaded its source: true once loaded, false when
// it failed (error() says why) or went away. StateError("timed out") after
// `limit`, measured on platform::Clock.
QCoro::Task<bool> waitForLoad(QPointer<MediaPlayer> player, std::chrono::milliseconds limit);

} // namespace corvane
