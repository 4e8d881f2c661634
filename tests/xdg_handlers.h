/*
 * Redirects xdg-mime by pointing the XDG variables of this process, and so of the programs it
 * starts, at a temporary folder. The system-wide search paths lead to a folder that is never
 * created, so the machine's own handlers stay out of sight. The destructor puts the old values
 * back.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testing_support {

// Points the desktop's handler lookup (xdg-mime) at a private folder while
// it lives; installHandler makes a program the default for a scheme there.
class XdgHandlers {
public:
    XdgHandlers()
    {
        EXPECT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
        // Created up front, because opening a file for writing does not create its folders.
        QDir(m_dir.path()).mkpath(QStringLiteral("data/applications"));
        set("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")));
        set("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")));
        set("XDG_CONFIG_DIRS", m_dir.filePath(QStringLiteral("none")));
        set("XDG_DATA_DIRS", m_dir.filePath(QStringLiteral("none")));
    }
    ~XdgHandlers()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            // A null value means the variable was not set before, while an empty one was; only the
            // first is removed again.
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    XdgHandlers(const XdgHandlers &) = delete;
    XdgHandlers &operator=(const XdgHandlers &) = delete;

    void installHandler(const QString &scheme)
    {
        QFile desktop(m_dir.filePath(QStringLiteral("data/applications/") + scheme + QStringLiteral(".desktop")));
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write("[Desktop Entry]\nType=Application\nName=Handler\nExec=true %u\nMimeType=x-scheme-handler/"
                      + scheme.toUtf8() + ";\n");
        // Opening for writing empties the list, so only the scheme installed last keeps its
        // default.
        QFile list(m_dir.filePath(QStringLiteral("config/mimeapps.list")));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("[Default Applications]\nx-scheme-handler/" + scheme.toUtf8() + "=" + scheme.toUtf8()
                   + ".desktop\n");
    }

private:
    void set(const char *name, const QString &value)
    {
        // The old value must be read before the new one replaces it.
        m_saved.insert(name, qgetenv(name));
        qputenv(name, value.toUtf8());
    }

    QTemporaryDir m_dir;
    QMap<QByteArray, QByteArray> m_saved;
};

} // namespace testing_support
