#pragma once

// The desktop's file manager, stood in for on the tests' private session
// bus, for the tests of "show in folder".

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace shared_test {

// Notes what it was asked to show; leaves the bus when it goes.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    ~FileManagerStandIn() override
    {
        if (!m_published)
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    // Takes the file manager's path and name on the session bus; false
    // when the bus refuses either.
    bool publish()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this, QDBusConnection::ExportAllSlots))
            return false;
        m_published = true;
        return bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }

    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shown << uris; }
    void ShowFolders(const QStringList &uris, const QString &) { shown << uris; }

private:
    bool m_published = false;
};

} // namespace shared_test
