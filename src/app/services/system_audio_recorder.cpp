// The desktop's voice recorder on Qt Multimedia: a capture session with the
// default input writes AAC into MPEG-4, and a parallel audio source on the
// same device measures the level, since the recorder itself reports none.
#include "app/services/audio_recorder_service.h"
#include "app/services/signal_latch.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioSource>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace corvane {

namespace {

// The loudest sample of a block, as a fraction of full scale.
double peakOf(const QByteArray &block, const QAudioFormat &format)
{
    // The loop steps through single samples, not frames, so every channel counts towards the peak.
    // A trailing partial sample is ignored: with Int16, a 5-byte block is read at offsets 0 and 2,
    // and offset 4 fails the bound because 4 + 2 > 5.
    double peak = 0;
    const char *data = block.constData();
    const int bytes = format.bytesPerSample();
    if (bytes <= 0)
        return 0;
    for (qsizetype at = 0; at + bytes <= block.size(); at += bytes) {
        double v = 0;
        switch (format.sampleFormat()) {
        // Unsigned samples rest at 128, so byte 0 gives -1.0 and byte 255 about 0.99. The signed
        // formats divide by the size of their most negative value, which keeps the result within
        // -1 to 1.
        case QAudioFormat::UInt8: v = (quint8(data[at]) - 128) / 128.0; break;
        // memcpy is used because a byte offset into the block gives no alignment guarantee for a
        // wider type.
        case QAudioFormat::Int16: { qint16 s; memcpy(&s, data + at, 2); v = s / 32768.0; break; }
        case QAudioFormat::Int32: { qint32 s; memcpy(&s, data + at, 4); v = s / 2147483648.0; break; }
        case QAudioFormat::Float: { float s; memcpy(&s, data + at, 4); v = s; break; }
        default: return 0;
        }
        peak = std::max(peak, std::abs(v));
    }
    return peak;
}

// Errors from Qt arrive through signals at any time, so they are parked in m_error and turned into
// exceptions when start() or stop() next looks. The session, input and recorder made by start()
// stay alive after stop() and cancel(), until tearDown() or the next start().
class SystemAudioRecorder final : public PlatformAudioRecorder {
public:
    ~SystemAudioRecorder() override { tearDown(); }

    // The desktop asks no permission for the microphone, and this Qt has no
    // way to ask one: access is granted when a device is there.
    QCoro::Task<bool> hasPermission() override { co_return true; }

    // Completes once the recorder is really recording, or throws. The device and codec are checked
    // before any member changes, so a failure in either check leaves the object as it was.
    QCoro::Task<void> start(QString path, RecordingSettings settings) override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            throw NoAudioInputError(QStringLiteral("No audio input device"));
        QMediaFormat format(QMediaFormat::MPEG4);
        if (!format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC))
            throw platform::StateError(QStringLiteral("AAC encoder not available"));
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);

        // Kept because the level source must open the same device, and the removal check below
        // needs to know which one to look for.
        m_device = device;
        m_path = path;
        m_session = std::make_unique<QMediaCaptureSession>();
        m_input = std::make_unique<QAudioInput>(device);
        m_recorder = std::make_unique<QMediaRecorder>();
        // The session only borrows these pointers; ownership stays with the unique_ptr members,
        // which must therefore outlive the session.
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());
        m_recorder->setMediaFormat(format);
        m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder->setAudioBitRate(settings.bitRate);
        m_recorder->setAudioSampleRate(settings.sampleRate);
        m_recorder->setAudioChannelCount(settings.channels);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        // Gain control, echo cancellation and noise suppression are not
        // applied by this capture path; the settings ask for them off.
        QObject::connect(m_recorder.get(), &QMediaRecorder::errorOccurred, m_recorder.get(),
                         [this](QMediaRecorder::Error, const QString &text) { m_error = text; });
        // The signal needs a live QMediaDevices object, although the device list itself is static.
        // It does not say which device changed, so the list is searched for ours; a loss is only
        // noted here and surfaces at the next check of m_error.
        m_devices = std::make_unique<QMediaDevices>();
        QObject::connect(m_devices.get(), &QMediaDevices::audioInputsChanged, m_devices.get(), [this] {
            if (!QMediaDevices::audioInputs().contains(m_device))
                m_error = QStringLiteral("Audio input device was removed");
        });

        co_await record();
        // record() returns on success and on failure alike, so the outcome has to be read from the
        // error text and the recorder state.
        if (!m_error.isEmpty() || m_recorder->recorderState() != QMediaRecorder::RecordingState)
            throw platform::StateError(m_error.isEmpty() ? QStringLiteral("Recorder did not start") : m_error);
        startLevels();
    }

    // Replaces the listener and its interval. The old timer goes before the empty check, so
    // passing an empty listener simply turns the reports off.
    void listenToLevels(std::chrono::milliseconds interval, LevelListener listener) override
    {
        m_listener = std::move(listener);
        m_levelTimer.reset();
        if (!m_listener)
            return;
        m_levelTimer = platform::Clock::instance().start(
            interval,
            [this] {
                // Taking the peak and clearing it makes each report cover only the time since the
                // previous tick. The value is in decibels below full scale: 1.0 gives 0, 0.5 about
                // -6. Silence gets a fixed -160 because the logarithm of 0 is minus infinity.
                const double peak = m_peak;
                m_peak = 0;
                if (m_listener)
                    m_listener(peak > 0 ? 20 * std::log10(peak) : -160.0);
            },
            true);
    }

    // Returns the location the recorder reports, which can differ from the requested path, or
    // nothing when it reports none. m_error is tested before and after finish(), since finalising
    // the file can fail too.
    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!m_recorder)
            throw platform::StateError(QStringLiteral("Not recording"));
        stopLevels();
        if (!m_error.isEmpty())
            throw platform::StateError(m_error);
        co_await finish();
        if (!m_error.isEmpty())
            throw platform::StateError(m_error);
        const QString written = m_recorder->actualLocation().toLocalFile();
        co_return written.isEmpty() ? std::nullopt : std::optional<QString>(written);
    }

    // Unlike stop(), this needs no recorder and ignores m_error, so it can clean up after a failed
    // start. It waits for the recorder to stop before deleting, then removes both the reported and
    // the requested path, because the two may differ.
    QCoro::Task<void> cancel() override
    {
        stopLevels();
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            co_await finish();
        if (m_recorder) {
            const QString written = m_recorder->actualLocation().toLocalFile();
            if (!written.isEmpty())
                QFile::remove(written);
        }
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }

    QCoro::Task<void> dispose() override
    {
        tearDown();
        co_return;
    }

private:
    // A latch that fires when the recorder reaches `state`, fails or goes
    // away; armed before the recorder is told to move.
    std::unique_ptr<SignalLatch> armLatch(QMediaRecorder::RecorderState state)
    {
        auto latch = std::make_unique<SignalLatch>();
        SignalLatch *l = latch.get();
        // The latch is the context object of both connections, so destroying it disconnects them
        // and the raw pointer is never used afterwards.
        QObject::connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, l,
                         [l, state](QMediaRecorder::RecorderState now) {
                             if (now == state)
                                 l->fire();
                         });
        // Without this an error that brings no change to the awaited state would leave the caller
        // waiting forever.
        QObject::connect(m_recorder.get(), &QMediaRecorder::errorOccurred, l, [l] { l->fire(); });
        return latch;
    }

    QCoro::Task<void> record()
    {
        std::unique_ptr<SignalLatch> latch = armLatch(QMediaRecorder::RecordingState);
        m_recorder->record();
        // Covers a recorder that already got there, or had already failed, during the call. A
        // second fire() does nothing, and wait() returns at once on a fired latch.
        if (m_recorder->recorderState() == QMediaRecorder::RecordingState || !m_error.isEmpty())
            latch->fire();
        co_await latch->wait();
    }

    QCoro::Task<void> finish()
    {
        std::unique_ptr<SignalLatch> latch = armLatch(QMediaRecorder::StoppedState);
        m_recorder->stop();
        // A recorder that had already stopped by itself emits no further state change, so the
        // latch is fired by hand.
        if (m_recorder->recorderState() == QMediaRecorder::StoppedState)
            latch->fire();
        co_await latch->wait();
    }

    // Asks for 16-bit mono, which is cheap to scan, and falls back to the device's preferred
    // format; peakOf() is given whichever was chosen.
    void startLevels()
    {
        QAudioFormat format;
        format.setSampleRate(44'100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!m_device.isFormatSupported(format))
            format = m_device.preferredFormat();
        m_levels = std::make_unique<QAudioSource>(m_device, format);
        QIODevice *stream = m_levels->start();
        if (!stream)
            return; // the recording goes on without a level display
        // The stream belongs to the audio source, and the source is the connection's context, so
        // the callback ends with it. Several blocks may arrive between two ticks; the maximum
        // keeps the loudest of them.
        QObject::connect(stream, &QIODevice::readyRead, m_levels.get(), [this, stream, format] {
            m_peak = std::max(m_peak, peakOf(stream->readAll(), format));
        });
    }

    // May be called repeatedly and without a running source. The source is only stopped here; the
    // object itself is released by tearDown() or replaced by startLevels().
    void stopLevels()
    {
        m_levelTimer.reset();
        m_listener = {};
        if (m_levels)
            m_levels->stop();
    }

    // The session goes before the recorder and the input because it holds plain pointers to both.
    // Unlike finish(), this does not wait for the stopped state.
    void tearDown()
    {
        stopLevels();
        m_levels.reset();
        m_devices.reset();
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        m_session.reset();
        m_recorder.reset();
        m_input.reset();
    }

    QAudioDevice m_device;
    // The path the caller asked for, kept so that cancel() can delete it even when the recorder
    // reports no location.
    QString m_path;
    // Empty while no failure has been reported; a later report overwrites an earlier one.
    QString m_error;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QMediaDevices> m_devices;
    std::unique_ptr<QAudioSource> m_levels;
    std::unique_ptr<platform::Timer> m_levelTimer;
    LevelListener m_listener;
    // Loudest sample since the last timer tick, as a fraction of full scale.
    double m_peak = 0;
};

} // namespace

std::unique_ptr<PlatformAudioRecorder> makeSystemAudioRecorder()
{
    return std::make_unique<SystemAudioRecorder>();
}

} // namespace corvane
