/*
 * Creates private folders and files, and cleans the names they get. createPrivateTempFile starts
 * from privateTempRoot, adds a subfolder if asked, and claims a name that sanitizeFileName has
 * cleaned. Both folders go through ensurePrivateDir, which creates what is absent and then checks
 * what is there. The root's place comes from two process-wide strings read on each call, so a
 * change moves later files and leaves earlier ones where they are.
 */
#include "platform/core/private_files.h"

#include "platform/core/bidi_text.h"
#include "platform/core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads errno, so it has to run before another system call can overwrite it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Checks that `path` is a real folder of ours and makes it 0700.
void checkPrivateDir(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the path itself, so a link fails the folder test below even when it leads to
    // a folder.
    if (::lstat(native.constData(), &st) != 0)
        throw FileSystemException(QStringLiteral("Cannot inspect private folder: ") + systemError(), path);
    if (!S_ISDIR(st.st_mode))
        throw FileSystemException(QStringLiteral("Private folder is not a folder"), path);
    if (st.st_uid != ::getuid())
        throw FileSystemException(QStringLiteral("Private folder belongs to another user"), path);
    // Only the permission bits are compared: 0755 is tightened to 0700, and a folder already at
    // 0700 is left alone.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw FileSystemException(QStringLiteral("Cannot protect private folder: ") + systemError(), path);
}

} // namespace

void ensurePrivateDir(const QString &path)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw FileSystemException(QStringLiteral("Cannot create folder"), parent);
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is the normal case after the first run; checkPrivateDir then decides whether what
    // stands there is acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw FileSystemException(QStringLiteral("Cannot create private folder: ") + systemError(), path);
    checkPrivateDir(path);
}

namespace {
// Empty means the default: the application's name here, the system's temporary folder for the
// base.
QString g_tempPrefix;
QString g_tempBase;
} // namespace

void setPrivateTempPrefix(const QString &prefix) { g_tempPrefix = prefix; }
void setTemporaryBase(const QString &path) { g_tempBase = path; }

QString privateTempRoot()
{
    const QString base = g_tempBase.isEmpty() ? QDir::tempPath() : g_tempBase;
    const QString prefix = g_tempPrefix.isEmpty() ? QCoreApplication::applicationName().toLower() : g_tempPrefix;
    // The uid keeps users who share one base apart: prefix "notes" and uid 1000 give "notes-1000".
    const QString root = QDir(base).filePath(QStringLiteral("%1-%2").arg(prefix).arg(::getuid()));
    ensurePrivateDir(root);
    return root;
}

namespace {

// The longest start of `text` that takes at most `budget` bytes in UTF-8,
// never ending inside a surrogate pair.
QString utf8Prefix(const QString &text, qsizetype budget)
{
    // With a budget of 5, a text of one 1-byte, one 2-byte and one 4-byte character stops after
    // the second: 3 bytes fit, 7 would not.
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t u = text.at(i).unicode();
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype width = pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (bytes + width > budget)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

} // namespace

// Separators are replaced before leading dots go, so "../a/b.txt" becomes ".._a_b.txt" and then
// "_a_b.txt".
QString sanitizeFileName(const QString &name, const QString &fallback)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            continue; // NUL and control characters
        if (u == '/' || u == '\\')
            out += QLatin1Char('_');
        else if (u == 0x2028 || u == 0x2029 || isBidiControl(u))
            continue; // line breaks, and direction controls that disguise an extension
        else
            out += c;
    }
    out = out.trimmed();
    // Leading dots would hide the file or climb up; trailing dots and spaces
    // vanish on some file systems.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    // A name such as "..." ends up here. The fallback is returned as it stands, without cleaning.
    if (out.isEmpty())
        return fallback;
    // Keep the extension when shortening to the file system's limit; the
    // cut is made in one step, a huge name costs no more than a short one.
    if (out.toUtf8().size() > 255) {
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        // An extension counts only up to 16 UTF-16 units, dot included, which leaves most of the
        // 255 bytes to the name. For 300 ASCII letters and ".pdf", the letters are cut to 251 and
        // the result has 255 bytes.
        const bool keepExt = dot > 0 && out.size() - dot <= 16;
        const QString ext = keepExt ? out.mid(dot) : QString();
        out = utf8Prefix(keepExt ? out.left(dot) : out, 255 - ext.toUtf8().size()) + ext;
    }
    return out;
}

bool isRegularFileAt(const QString &path)
{
    if (path.isEmpty())
        return false;
    // stat follows every link to what it finally names.
    struct stat info {};
    // A link whose target is gone fails here and answers false.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode);
}

// O_EXCL makes the check and the creation one step, so two processes cannot both claim a name. The
// caller owns the descriptor and closes it.
int createExclusiveFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
}

QString createPrivateTempFile(const QString &name, const QString &subfolder)
{
    QString dir = privateTempRoot();
    if (!subfolder.isEmpty()) {
        // The subfolder is a single segment: "a/b" becomes "a_b", not two levels.
        dir = QDir(dir).filePath(sanitizeFileName(subfolder, QStringLiteral("tmp")));
        ensurePrivateDir(dir);
    }
    const QString safe = sanitizeFileName(name);
    const QFileInfo info(safe);
    const QString base = info.completeBaseName().isEmpty() ? safe : info.completeBaseName();
    const QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
                               ? QString()
                               : QStringLiteral(".") + info.completeSuffix();
    // The plain name is tried first, then numbered ones: "report.pdf", "report (1).pdf", up to
    // 9999. Only a taken name moves on to the next; another error throws at once.
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = n == 0 ? safe : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        const QString path = QDir(dir).filePath(candidate);
        const int fd = createExclusiveFile(path);
        if (fd >= 0) {
            ::close(fd);
            // The empty file stays behind to hold the name; the caller opens it again by path.
            return path;
        }
        if (errno != EEXIST)
            throw FileSystemException(QStringLiteral("Cannot create temporary file: ") + systemError(), path);
    }
    throw FileSystemException(QStringLiteral("Cannot create temporary file"), QDir(dir).filePath(safe));
}

} // namespace platform
