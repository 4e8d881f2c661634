/*
 * Sorts launch arguments into files to open, links and refused entries, and turns files and links
 * into a one-line JSON message and back. Each argument is first judged by its URL scheme: file
 * URLs become local paths, which then pass the same check as plain paths, while the program's own
 * links go on as text. The decoder applies the size and entry limits, which the encoder does not,
 * and one bad entry drops the whole message.
 */
#include "host/launch_arguments.h"

#include "platform/core/codecs.h"
#include "platform/core/json.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace corvane_host {

namespace {

bool hasOpenedFileSuffix(const QString &path)
{
    return path.endsWith(QLatin1String(".cvf"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".cvb"), Qt::CaseInsensitive);
}

// The scheme of a URL-like argument, in lower case; empty for a path.
QString schemeOf(const QString &argument)
{
    // A leading letter and a later colon can be enough: "a:b.cvf" yields "a" and ends up refused,
    // while "./a:b.cvf" starts with a dot and stays a path.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(argument);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// `scheme` must come in lower case, as schemeOf returns it; "CV:x" arrives here with "cv".
bool isOwnLink(const QString &argument, const QString &scheme)
{
    if (scheme != QLatin1String("cv") && scheme != QLatin1String("cvshare"))
        return false;
    for (const QChar c : argument) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    const QUrl url(argument, QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == scheme;
}

std::optional<QString> localPathOf(const QString &fileUrl)
{
    QUrl url(fileUrl, QUrl::StrictMode);
    // A # or ? in a file name must be percent-encoded; written plainly it starts a fragment or
    // query, and the URL is refused.
    if (!url.isValid() || !url.isLocalFile() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    // Another host's file would read as a network path.
    if (!url.host().isEmpty())
        return std::nullopt;
    return url.toLocalFile();
}

std::optional<QString> openableFile(QString path, const std::optional<QString> &workingDir)
{
    if (path.contains(QChar(0)))
        return std::nullopt;
    if (QDir::isRelativePath(path)) {
        if (!workingDir)
            return std::nullopt;
        path = QDir(*workingDir).filePath(path);
    }
    // Cleaned before the suffix test, so "/d/x.cvf/." is judged as "/d/x.cvf"; a folder of that
    // name still fails isFile below.
    path = QDir::cleanPath(path);
    if (!hasOpenedFileSuffix(path))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return path;
}

QStringList stringList(const platform::Json &value)
{
    QStringList list;
    if (!value.is_array())
        throw std::invalid_argument("not a list");
    for (const platform::Json &entry : value) {
        if (!entry.is_string())
            throw std::invalid_argument("not a string");
        list.append(platform::fromStd(entry.get<std::string>()));
    }
    return list;
}

} // namespace

SortedArguments sortArguments(const QStringList &arguments, const std::optional<QString> &workingDir)
{
    SortedArguments sorted;
    for (const QString &raw : arguments) {
        const QString argument = raw.trimmed();
        if (argument.isEmpty())
            continue;
        const QString scheme = schemeOf(argument);
        std::optional<QString> file;
        if (scheme == QLatin1String("file")) {
            if (const std::optional<QString> path = localPathOf(argument))
                file = openableFile(*path, workingDir);
        } else if (isOwnLink(argument, scheme)) {
            // A link must skip the step below, where its empty `file` would also list it as
            // refused.
            sorted.links.append(argument);
            continue;
        } else if (scheme.isEmpty()) {
            file = openableFile(argument, workingDir);
        }
        if (file)
            sorted.files.append(*file);
        else
            sorted.refused.append(argument);
    }
    return sorted;
}

QByteArray encodeForward(const ForwardMessage &message)
{
    platform::Json json = platform::Json::object();
    json["v"] = 1;
    json["files"] = platform::Json::array();
    for (const QString &file : message.files)
        json["files"].push_back(platform::toStd(file));
    json["links"] = platform::Json::array();
    for (const QString &link : message.links)
        json["links"].push_back(platform::toStd(link));
    // Written as null each time; decodeForward turns down a message with any other text.
    json["text"] = nullptr;
    return platform::jsonBytes(json) + '\n';
}

std::optional<ForwardMessage> decodeForward(const QByteArray &line)
{
    // The size is tested first, so an oversized line is neither decoded nor parsed.
    if (line.size() > kMaxForwardBytes || !platform::tryDecodeUtf8(line))
        return std::nullopt;
    try {
        const platform::Json json = platform::parseJson(line);
        if (!json.is_object() || !json.contains("v") || json["v"] != 1)
            return std::nullopt;
        ForwardMessage message;
        // A missing list stays empty, but one that is present and not an array of strings, null
        // included, makes stringList throw and ends in the catch below.
        if (json.contains("files"))
            message.files = stringList(json["files"]);
        if (json.contains("links"))
            message.links = stringList(json["links"]);
        if (json.contains("text") && !json["text"].is_null())
            return std::nullopt;
        // The limit covers both lists together, not each one.
        if (message.files.size() + message.links.size() > kMaxForwardEntries)
            return std::nullopt;
        return message;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace corvane_host
