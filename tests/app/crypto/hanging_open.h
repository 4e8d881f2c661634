#pragma once

// A container being opened by another process that stops after its first
// piece and is then killed, as a crash or a power cut would end it: its
// partial output stays beside the target. The child is this test program,
// running HangingOpenChild.OpensThenHangs.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStringList>

namespace hanging_open {

inline constexpr char kEnvironment[] = "CORVANE_HANGING_OPEN";
inline constexpr char kOpened[] = "opened a piece";

class HangingOpen {
public:
    // Opens `container` for the test identity Bob into `output`, with
    // `support` as the program's data folder.
    HangingOpen(const QString &support, const QString &container, const QString &output)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kEnvironment), QStringList{support, container, output}.join(u'\n'));
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=HangingOpenChild.OpensThenHangs")});
    }
    ~HangingOpen() { kill(); }
    HangingOpen(const HangingOpen &) = delete;
    HangingOpen &operator=(const HangingOpen &) = delete;

    // Whether the child has written its first piece (within a minute).
    bool waitUntilOpened()
    {
        const QDeadlineTimer deadline(60000);
        while (!m_output.contains(kOpened)) {
            if (m_process.state() == QProcess::NotRunning
                || !m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                return false;
            m_output += m_process.readAllStandardOutput();
        }
        return true;
    }

    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QByteArray output() const { return m_output; }

private:
    QProcess m_process;
    QByteArray m_output;
};

// The partial outputs in `folder`.
inline QStringList partialOutputs(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".cvf-part-*")}, QDir::Files | QDir::Hidden);
}

} // namespace hanging_open
