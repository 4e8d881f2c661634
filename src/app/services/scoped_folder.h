#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// A backup file as the host reports it for a content address.
struct ExternalBackupFile {
    QString name = QStringLiteral("copy.cvb");
    qint64 size = 0;
    qint64 modified = 0; // milliseconds since the Unix epoch
    QString uri;
    std::optional<QString> path;

    friend bool operator==(const ExternalBackupFile &, const ExternalBackupFile &) = default;
};

// The bridge to the host's channel "corvane/scoped_folder": bookmarks that
// keep a folder chosen by the user reachable across restarts, and the
// content-address operations of platforms that have them. Where the host has
// no handler for a method, or answers with a platform error, a call gives
// its neutral value (nothing, false or an empty list); other failures reach
// the caller.
class ScopedFolder {
public:
    ScopedFolder() = delete;

    static const QString kChannel;

    // "content:" addresses: a document holds one file, a tree is a folder.
    // Every content address that is not a document counts as a tree.
    static bool isDocUri(const QString &text);
    static bool isTreeUri(const QString &text);

    static QCoro::Task<std::optional<QByteArray>> bookmarkFor(QString path);
    // The path the bookmark resolves to, with access started.
    static QCoro::Task<std::optional<QString>> startAccess(QByteArray bookmark);
    static QCoro::Task<bool> writeDocument(QString uri, QString localPath);
    static QCoro::Task<bool> writeFile(QString tree, QString localPath);
    static QCoro::Task<QList<ExternalBackupFile>> listCvb(QString tree);
    static QCoro::Task<std::optional<ExternalBackupFile>> documentInfo(QString uri);
    static QCoro::Task<std::optional<QString>> copyDocumentToCache(QString uri);
};

} // namespace corvane
