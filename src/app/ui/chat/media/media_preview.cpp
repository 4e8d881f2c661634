#include "app/ui/chat/media/media_preview.h"

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/services/chat_store.h"
#include "app/services/preview_cache.h"
#include "app/ui/chat/media/heif_image.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/private_files.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QImageReader>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <QThread>
#include <QCoreApplication>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

std::function<bool(const QString &)> &openerForTests()
{
    static std::function<bool(const QString &)> opener;
    return opener;
}

} // namespace

MediaKind mediaKindOfName(const std::optional<QString> &name)
{
    static const QSet<QString> images{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif"};
    static const QSet<QString> audio{"m4a", "mp3", "aac", "wav", "ogg", "opus", "flac"};
    static const QSet<QString> video{"mp4", "mov", "mkv", "webm", "avi", "m4v", "3gp"};
    if (!name)
        return MediaKind::other;
    const qsizetype dot = name->lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return MediaKind::other;
    const QString extension = name->mid(dot + 1).toLower();
    if (images.contains(extension))
        return MediaKind::image;
    if (audio.contains(extension))
        return MediaKind::audio;
    if (video.contains(extension))
        return MediaKind::video;
    return MediaKind::other;
}

namespace {

// The one pixel cap of every decoder: the allocation limit of Qt's readers.
qint64 decodeLimitBytes()
{
    return qint64(QImageReader::allocationLimit()) * 1024 * 1024;
}

// A reader over the bytes with the header's rotation applied. Qt's
// allocation limit stays as it is: a header may claim any size.
struct ImageSource {
    QBuffer buffer;
    QImageReader reader;
    explicit ImageSource(const QByteArray &bytes) : buffer(const_cast<QByteArray *>(&bytes))
    {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAutoTransform(true);
    }
    // The header's size as shown, or invalid.
    QSize shownSize()
    {
        QSize size = reader.size();
        if (!size.isValid() || size.isEmpty())
            return {};
        // Refused up front what the reader would refuse to allocate.
        const qint64 limitBytes = decodeLimitBytes();
        if (limitBytes > 0 && qint64(size.width()) * size.height() * 4 > limitBytes)
            return {};
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            size.transpose();
        return size;
    }
};

} // namespace

namespace {

// The decoders yield to the interface thread (a thread's own nice value on
// Linux; Qt's thread priorities do not reach normal threads there).
class LowPriorityPool : public QThreadPool {
public:
    LowPriorityPool()
    {
        setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
        setObjectName(QStringLiteral("image decoders"));
    }
};

} // namespace

QThreadPool *imageDecodePool()
{
    static LowPriorityPool pool;
    // A decode still running when the program ends would load image
    // plugins while Qt takes them down (a pool of its own outlives the
    // application object): the application's end drops what waits and
    // lets what runs finish.
    static const bool drainedAtEnd = [] {
        qAddPostRoutine([] {
            pool.clear();
            pool.waitForDone();
        });
        return true;
    }();
    Q_UNUSED(drainedAtEnd);
    return &pool;
}

void detail::lowerDecoderThread()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 10);
}

std::optional<QSize> imageDisplaySize(const QByteArray &bytes)
{
    if (isHeifImage(bytes))
        return heifDisplaySize(bytes, decodeLimitBytes());
    ImageSource source(bytes);
    const QSize size = source.shownSize();
    if (!size.isValid())
        return std::nullopt;
    return size;
}

namespace {

QImage decodeHeifScaled(const QByteArray &bytes, int length, bool byHeight)
{
    QImage image = decodeHeifImage(bytes, decodeLimitBytes());
    if (image.isNull() || length <= 0)
        return image;
    const int side = byHeight ? image.height() : image.width();
    // Never larger than the file holds.
    if (length >= side)
        return image;
    return byHeight ? image.scaledToHeight(length, Qt::SmoothTransformation)
                    : image.scaledToWidth(length, Qt::SmoothTransformation);
}

} // namespace

QImage decodeImageBytes(const QByteArray &bytes, int length, bool byHeight)
{
    if (isHeifImage(bytes))
        return decodeHeifScaled(bytes, length, byHeight);
    ImageSource source(bytes);
    const QSize shown = source.shownSize();
    if (!shown.isValid())
        return {};
    if (length > 0) {
        QSize target = byHeight ? QSize(qMax(1, qRound(qreal(shown.width()) * length / shown.height())), length)
                                : QSize(length, qMax(1, qRound(qreal(shown.height()) * length / shown.width())));
        // Never larger than the file holds.
        if (target.width() < shown.width()) {
            // The reader scales before it rotates: a quarter turn swaps the sides.
            if (source.reader.transformation() & QImageIOHandler::TransformationRotate90)
                target.transpose();
            source.reader.setScaledSize(target);
        }
    }
    QImage image;
    if (!source.reader.read(&image))
        return {};
    return image;
}

bool isLauncherFile(const QString &path)
{
    // Types the desktop may run instead of showing; every type that
    // inherits one of them counts too (a Python script is an executable).
    static const QStringList launchers{
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-perl"),
        QStringLiteral("text/x-python"),
        QStringLiteral("text/x-python3"),
        QStringLiteral("application/x-ruby"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/vnd.microsoft.portable-executable"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/x-appimage"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-csh"),
        QStringLiteral("application/javascript"),
        QStringLiteral("text/javascript"),
    };
    const QMimeDatabase db;
    const QMimeType types[] = {
        db.mimeTypeForFile(path, QMimeDatabase::MatchExtension),
        db.mimeTypeForFile(path, QMimeDatabase::MatchContent),
        db.mimeTypeForFile(path, QMimeDatabase::MatchDefault),
    };
    for (const QMimeType &type : types) {
        if (!type.isValid())
            continue;
        for (const QString &launcher : launchers) {
            if (type.inherits(launcher))
                return true;
        }
    }
    return false;
}

namespace {

// A fresh private folder per hand-off, so two files of one name never meet.
QString handoffTarget(const QString &name)
{
    const QString root = mediaHandoffDir();
    platform::ensurePrivateDir(root);
    const QString folder = QDir(root).filePath(ChatStore::newId());
    platform::ensurePrivateDir(folder);
    return QDir(folder).filePath(platform::sanitizeFileName(name));
}

// A hard link where the file system allows one, else a copy: 0600 either
// way and never executable.
QString handOff(const QString &file, const QString &name)
{
    const QString target = handoffTarget(name);
    const QByteArray from = QFile::encodeName(file);
    const QByteArray to = QFile::encodeName(target);
    if (::link(from.constData(), to.constData()) == 0) {
        ::chmod(to.constData(), 0600);
        return target;
    }
    const int fd = platform::createExclusiveFile(target);
    if (fd < 0)
        throw platform::FileSystemException(QStringLiteral("Cannot create file"), target);
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw platform::FileSystemException(QStringLiteral("Cannot create file"), target);
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw platform::FileSystemException(in.errorString(), file);
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            out.close();
            QFile::remove(target);
            throw platform::FileSystemException(QStringLiteral("Cannot write file"), target);
        }
    }
    out.close();
    return target;
}

} // namespace

bool openFileExternally(const QString &file, const QString &name)
{
    try {
        if (isLauncherFile(file)) {
            platform::log(QStringLiteral("media_preview"), QStringLiteral("open refused: the file could run"));
            return false;
        }
        const QString target = handOff(file, name);
        const auto &opener = openerForTests();
        if (opener)
            return opener(target);
        return QDesktopServices::openUrl(QUrl::fromLocalFile(target));
    } catch (...) {
        logMediaFailure(QStringLiteral("media_preview"), QStringLiteral("hand-off"), std::current_exception());
        return false;
    }
}

void setMediaFileOpenerForTests(std::function<bool(const QString &path)> opener)
{
    openerForTests() = std::move(opener);
}

} // namespace corvane
