#include "app/ui/chat/media/media_player.h"

#include "platform/core/clock.h"
#include "platform/core/errors.h"

#include <QAudioOutput>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <qcoro6/qcoro/qcorosignal.h>

namespace corvane {

namespace {

MediaPlayer::Factory &factorySlot()
{
    static MediaPlayer::Factory factory;
    return factory;
}

// The desktop's player (GStreamer underneath) with an audio output of its own.
class DesktopMediaPlayer final : public MediaPlayer {
public:
    DesktopMediaPlayer() : m_player(new QMediaPlayer(this)), m_audio(new QAudioOutput(this))
    {
        m_player->setAudioOutput(m_audio);
        m_player->setLoops(1);
        connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayer::changed);
        connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayer::changed);
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPlayer::changed);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            Q_EMIT changed();
            if (!m_loaded && isLoadedStatus(status)) {
                m_loaded = true;
                Q_EMIT loadedChanged();
            }
            if (status == QMediaPlayer::InvalidMedia)
                fail(m_player->errorString());
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &text) { fail(text); });
    }

    void setSource(const QString &path) override
    {
        m_loaded = false;
        m_error.clear();
        if (!m_player->isAvailable()) {
            fail(QStringLiteral("no media backend"));
            return;
        }
        m_player->setSource(QUrl::fromLocalFile(path));
    }
    void play() override { m_player->play(); }
    void pause() override { m_player->pause(); }
    void seek(qint64 ms) override { m_player->setPosition(ms); }
    void setVolume(qreal volume) override { m_audio->setVolume(float(volume)); }
    void setVideoOutput(QObject *output) override { m_player->setVideoOutput(output); }

    qint64 position() const override { return m_player->position(); }
    qint64 length() const override { return qMax<qint64>(0, m_player->duration()); }
    bool playing() const override { return m_player->playbackState() == QMediaPlayer::PlayingState; }
    bool completed() const override { return m_player->mediaStatus() == QMediaPlayer::EndOfMedia; }
    bool loaded() const override { return m_loaded; }
    QString error() const override { return m_error; }
    QSize videoSize() const override
    {
        return m_player->metaData().value(QMediaMetaData::Resolution).toSize();
    }

private:
    static bool isLoadedStatus(QMediaPlayer::MediaStatus status)
    {
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
               status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
    }
    void fail(const QString &text)
    {
        if (!m_error.isEmpty())
            return;
        m_error = text.isEmpty() ? QStringLiteral("unsupported") : text;
        Q_EMIT failed();
        Q_EMIT changed();
    }

    QMediaPlayer *m_player;
    QAudioOutput *m_audio;
    bool m_loaded = false;
    QString m_error;
};

// Ends a wait on the first of: loaded, failed, gone, time up.
class LoadWait : public QObject {
    Q_OBJECT
public:
    bool timedOut = false;
    bool finished = false;
    void finish()
    {
        if (finished)
            return;
        finished = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

} // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::create()
{
    if (const Factory &factory = factorySlot())
        return factory();
    return std::make_unique<DesktopMediaPlayer>();
}

void MediaPlayer::setFactoryForTests(Factory factory)
{
    factorySlot() = std::move(factory);
}

QString formatMediaTime(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

TransportIcon transportIcon(const MediaPlayer &player)
{
    if (player.playing() && !player.completed())
        return TransportIcon::pause;
    if (player.playing() || player.completed() || player.position() == 0)
        return TransportIcon::play;
    return TransportIcon::stop;
}

void transportTap(MediaPlayer &player)
{
    if (player.completed()) {
        player.seek(0);
        player.play();
    } else if (player.playing()) {
        player.pause();
    } else if (player.position() == 0) {
        player.play();
    } else {
        player.seek(0);
    }
}

QCoro::Task<bool> waitForLoad(QPointer<MediaPlayer> player, std::chrono::milliseconds limit)
{
    if (!player || !player->error().isEmpty())
        co_return false;
    if (player->loaded())
        co_return true;
    LoadWait wait;
    QObject::connect(player.data(), &MediaPlayer::loadedChanged, &wait, &LoadWait::finish);
    QObject::connect(player.data(), &MediaPlayer::failed, &wait, &LoadWait::finish);
    QObject::connect(player.data(), &QObject::destroyed, &wait, &LoadWait::finish);
    LoadWait *waiting = &wait;
    const std::unique_ptr<platform::Timer> timer = platform::Clock::instance().start(limit, [waiting] {
        waiting->timedOut = true;
        waiting->finish();
    });
    co_await qCoro(&wait, &LoadWait::done);
    if (wait.timedOut)
        throw platform::StateError(QStringLiteral("timed out"));
    co_return player && player->loaded() && player->error().isEmpty();
}

} // namespace corvane

#include "media_player.moc"
