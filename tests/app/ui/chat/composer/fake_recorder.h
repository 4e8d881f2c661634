/*
 * Implements the recorder interface with plain files and the test clock, so that tests can script
 * a refused permission, a slow start or a failure. Each recorder shares a Script with its test:
 * the test sets the switches, and the recorder writes back its counts, paths and level listener.
 * stop() writes to the path that start() stored, so it has to come after it.
 */
#pragma once

#include "app/services/audio_recorder_service.h"
#include "platform/core/clock.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace composer_test {

// A recorder without a device: the file appears at start, gets its content
// at stop; a start may take time on the clock; stop may fail.
struct FakeRecorder final : corvane::PlatformAudioRecorder {
    struct Script {
        bool permission = true;
        bool failStart = false;
        bool failStop = false;
        std::chrono::milliseconds startDelay{0};
        int starts = 0;
        int cancels = 0;
        QStringList paths;
        LevelListener listener;
    };
    std::shared_ptr<Script> s;
    QString path;
    explicit FakeRecorder(std::shared_ptr<Script> script) : s(std::move(script)) {}

    QCoro::Task<bool> hasPermission() override { co_return s->permission; }
    QCoro::Task<void> start(QString to, corvane::RecordingSettings) override
    {
        ++s->starts;
        path = to;
        s->paths << to;
        QFile file(to);
        file.open(QIODevice::WriteOnly);
        file.write("partial");
        file.close();
        // By now the start is counted and its file exists, so a start that is abandoned or fails
        // below leaves a file for the caller to clean up.
        if (s->startDelay.count() > 0) {
            auto waiting = platform::Clock::instance().sleep(s->startDelay);
            co_await std::move(waiting);
        }
        if (s->failStart)
            throw platform::StateError(QStringLiteral("No audio input device"));
    }
    void listenToLevels(std::chrono::milliseconds, LevelListener listener) override { s->listener = listener; }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("a whole recording");
        file.close();
        if (s->failStop)
            throw platform::StateError(QStringLiteral("device lost"));
        co_return path;
    }
    // Leaves the file in place, so tests that expect an empty folder check the caller's own
    // deletion.
    QCoro::Task<void> cancel() override
    {
        ++s->cancels;
        co_return;
    }
    QCoro::Task<void> dispose() override { co_return; }
};

// The voice files left in `folder`.
inline QStringList voiceFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("voice_*")}, QDir::Files);
}

} // namespace composer_test
