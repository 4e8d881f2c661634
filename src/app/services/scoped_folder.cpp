/*
 * Turns each operation into one message on the host channel and checks the type of the answer
 * before using it. The methods go through call(), which gives an invalid variant when the host
 * cannot serve them, and that variant then fails the type checks and becomes the neutral result.
 * No state is kept between calls.
 */
#include "app/services/scoped_folder.h"

#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace corvane {

const QString ScopedFolder::kChannel = QStringLiteral("corvane/scoped_folder");

namespace {

// The host's answer, or null where the host lacks the method or reports a
// platform error.
QCoro::Task<QVariant> call(QString method, QVariant arguments)
{
    const platform::MethodChannel channel(ScopedFolder::kChannel);
    try {
        co_return co_await channel.invokeMethod(method, arguments);
    } catch (const platform::MissingPluginException &) {
    } catch (const platform::PlatformException &) {
    }
    // An invalid variant has none of the types the callers test for, so they need no separate
    // branch for a missing handler.
    co_return QVariant();
}

std::optional<QString> textOf(const QVariant &value)
{
    // The type must match exactly, since QVariant would otherwise convert: the number 5 gives
    // nothing here, not the text "5".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The host's numbers may come as integers or doubles; fractions are cut off.
qint64 integerOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // The bound lies just under the qint64 limit of about 9.223e18, beyond which the
        // conversion is undefined. Infinity and NaN give 0 as well, while 12.9 becomes 12 and
        // -12.9 becomes -12.
        if (!std::isfinite(d) || std::abs(d) >= 9.2e18)
            return 0;
        return qint64(std::trunc(d));
    }
    // A missing field and a number sent as text both end here and count as 0.
    default:
        return 0;
    }
}

ExternalBackupFile fileFrom(const QVariantMap &map)
{
    ExternalBackupFile file;
    // Without a name the default of the struct stays, but an empty name sent by the host replaces
    // it. A missing uri becomes an empty text, whereas a missing path stays distinguishable from
    // an empty one.
    if (auto name = textOf(map.value(QStringLiteral("name"))))
        file.name = *name;
    file.size = integerOf(map.value(QStringLiteral("size")));
    file.modified = integerOf(map.value(QStringLiteral("modified")));
    file.uri = textOf(map.value(QStringLiteral("uri"))).value_or(QString());
    file.path = textOf(map.value(QStringLiteral("path")));
    return file;
}

} // namespace

bool ScopedFolder::isDocUri(const QString &text)
{
    // An address with both /tree/ and /document/ in it, a document reached through a tree, is not
    // taken as a document.
    return text.startsWith(QLatin1String("content:")) && text.contains(QLatin1String("/document/"))
           && !text.contains(QLatin1String("/tree/"));
}

bool ScopedFolder::isTreeUri(const QString &text)
{
    // Also true for a document address, so isDocUri() has to be asked first where the two must be
    // told apart.
    return text.startsWith(QLatin1String("content:"));
}

QCoro::Task<std::optional<QByteArray>> ScopedFolder::bookmarkFor(QString path)
{
    const QVariant answer = co_await call(QStringLiteral("bookmark"), path);
    if (answer.typeId() != QMetaType::QByteArray)
        co_return std::nullopt;
    co_return answer.toByteArray();
}

QCoro::Task<std::optional<QString>> ScopedFolder::startAccess(QByteArray bookmark)
{
    co_return textOf(co_await call(QStringLiteral("startAccess"), bookmark));
}

QCoro::Task<bool> ScopedFolder::writeDocument(QString uri, QString localPath)
{
    // g++ 12 cannot hold a braced list inside a co_await expression.
    QVariantMap arguments;
    arguments.insert(QStringLiteral("uri"), uri);
    arguments.insert(QStringLiteral("path"), localPath);
    const QVariant answer = co_await call(QStringLiteral("writeDoc"), arguments);
    // Only a real boolean counts as success. QVariant would convert a nonzero number to true as
    // well.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<bool> ScopedFolder::writeFile(QString tree, QString localPath)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("tree"), tree);
    arguments.insert(QStringLiteral("path"), localPath);
    // The file name is fixed, so the caller chooses the folder only.
    arguments.insert(QStringLiteral("name"), QStringLiteral("corvane_backup.cvb"));
    const QVariant answer = co_await call(QStringLiteral("writeFile"), arguments);
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

QCoro::Task<QList<ExternalBackupFile>> ScopedFolder::listCvb(QString tree)
{
    const QVariant answer = co_await call(QStringLiteral("listCvb"), tree);
    QList<ExternalBackupFile> files;
    if (answer.typeId() != QMetaType::QVariantList)
        co_return files;
    for (const QVariant &element : answer.toList()) {
        // An element that is not a map is skipped, so one odd entry does not cost the rest of the
        // list.
        if (element.typeId() == QMetaType::QVariantMap)
            files.append(fileFrom(element.toMap()));
    }
    co_return files;
}

QCoro::Task<std::optional<ExternalBackupFile>> ScopedFolder::documentInfo(QString uri)
{
    const QVariant answer = co_await call(QStringLiteral("docInfo"), uri);
    if (answer.typeId() != QMetaType::QVariantMap)
        co_return std::nullopt;
    ExternalBackupFile file = fileFrom(answer.toMap());
    // The address asked for replaces whatever the host reported, so the result can be used with
    // the same address again.
    file.uri = uri;
    co_return file;
}

QCoro::Task<std::optional<QString>> ScopedFolder::copyDocumentToCache(QString uri)
{
    co_return textOf(co_await call(QStringLiteral("copyToCache"), uri));
}

} // namespace corvane
