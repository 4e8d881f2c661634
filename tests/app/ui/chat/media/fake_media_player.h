#pragma once

// A player that does what it is told and nothing by itself: tests move its
// position, finish loading, fail or reach the end when they want.

#include "app/ui/chat/media/media_player.h"

#include <QStringList>

namespace media_test {

class FakeMediaPlayer : public corvane::MediaPlayer {
public:
    // Every player made while a factory of this kind is set.
    static inline QList<QPointer<FakeMediaPlayer>> made;
    static inline int disposed = 0;

    ~FakeMediaPlayer() override { ++disposed; }

    void setSource(const QString &path) override
    {
        source = path;
        m_error.clear();
        m_loaded = false;
        if (!failOnLoad.isEmpty())
            failNow(failOnLoad);
    }
    void play() override
    {
        m_playing = true;
        m_completed = false;
        ++plays;
        Q_EMIT changed();
    }
    void pause() override
    {
        m_playing = false;
        Q_EMIT changed();
    }
    void seek(qint64 ms) override
    {
        m_position = ms;
        seeks << ms;
        if (m_completed && ms < m_length)
            m_completed = false;
        Q_EMIT changed();
    }
    void setVolume(qreal v) override { volume = v; }
    void setVideoOutput(QObject *) override {}
    qint64 position() const override { return m_position; }
    qint64 length() const override { return m_length; }
    bool playing() const override { return m_playing; }
    bool completed() const override { return m_completed; }
    bool loaded() const override { return m_loaded; }
    QString error() const override { return m_error; }
    QSize videoSize() const override { return {}; }
    qint64 buffered() const override { return bufferedTo >= 0 ? bufferedTo : MediaPlayer::buffered(); }

    // What a test does to it.
    void finishLoading(qint64 length)
    {
        m_length = length;
        m_loaded = true;
        Q_EMIT loadedChanged();
        Q_EMIT changed();
    }
    void failNow(const QString &why)
    {
        m_error = why;
        Q_EMIT failed();
        Q_EMIT changed();
    }
    // Stands as given: playing or paused at a position, or at the end.
    void stand(bool playing, qint64 position, bool completed = false)
    {
        m_playing = playing;
        m_position = position;
        m_completed = completed;
        Q_EMIT changed();
    }
    void setLength(qint64 length) { m_length = length; }
    // What buffered() says; below 0 the interface's own answer.
    qint64 bufferedTo = -1;

    QString source;
    QString failOnLoad;
    int plays = 0;
    QList<qint64> seeks;
    qreal volume = 1.0;

private:
    qint64 m_position = 0;
    qint64 m_length = 0;
    bool m_playing = false;
    bool m_completed = false;
    bool m_loaded = false;
    QString m_error;
};

// Makes every new player a fake while it lives.
struct FakePlayers {
    QString failOnLoad;
    FakePlayers()
    {
        FakeMediaPlayer::made.clear();
        FakeMediaPlayer::disposed = 0;
        corvane::MediaPlayer::setFactoryForTests([this] {
            auto player = std::make_unique<FakeMediaPlayer>();
            player->failOnLoad = failOnLoad;
            FakeMediaPlayer::made << player.get();
            return std::unique_ptr<corvane::MediaPlayer>(std::move(player));
        });
    }
    ~FakePlayers() { corvane::MediaPlayer::setFactoryForTests({}); }
    FakeMediaPlayer *last() const { return FakeMediaPlayer::made.isEmpty() ? nullptr : FakeMediaPlayer::made.last().data(); }
};

} // namespace media_test
