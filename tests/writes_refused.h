#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace testing_support {

// While it lives, nothing new can be written into `folder`: the folder is
// made read-only, and since root ignores that, the process may also write
// no byte to any file (a file-size limit of zero). Files already there stay
// readable.
class WritesRefused {
public:
    explicit WritesRefused(const QString &folder) : m_folder(QFile::encodeName(folder))
    {
        ::chmod(m_folder.constData(), 0500);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit none = m_limit;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~WritesRefused()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
        ::chmod(m_folder.constData(), 0700);
    }
    WritesRefused(const WritesRefused &) = delete;
    WritesRefused &operator=(const WritesRefused &) = delete;

private:
    QByteArray m_folder;
    rlimit m_limit{};
    void (*m_signal)(int) = nullptr;
};

} // namespace testing_support
