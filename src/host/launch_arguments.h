#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane_host {

// What a start of the program was given, sorted: files to open, links of
// the program's own schemes, and what was refused. The running copy's own
// arguments, a second start that forwards its arguments and the running
// copy receiving them all sort with these rules:
// - each argument is trimmed; empty ones are dropped;
// - a "file:" URL becomes its local path;
// - a relative path is taken against `workingDir`; without one (the
//   receiver, which cannot know the sender's folder) it is refused;
// - a path is kept only when it names an existing regular file whose name
//   ends ".cvf" or ".cvb" in any case;
// - a link is kept only when it parses strictly as a URL of the scheme "cv"
//   or "cvshare";
// - everything else is refused.
struct SortedArguments {
    QStringList files;
    QStringList links;
    QStringList refused;

    bool isEmpty() const { return files.isEmpty() && links.isEmpty(); }
};
SortedArguments sortArguments(const QStringList &arguments, const std::optional<QString> &workingDir);

// What a second start hands the running copy: one line of UTF-8 JSON,
// {"v":1,"files":[…],"links":[…],"text":null}, ending with a newline.
// "text" is kept for a shared text; Linux has no source of one, so a
// sender never fills it and a receiver refuses a message that does.
struct ForwardMessage {
    QStringList files;
    QStringList links;
};

// The limits a receiver holds every sender to.
inline constexpr qsizetype kMaxForwardBytes = 1024 * 1024;
inline constexpr int kMaxForwardEntries = 32;

QByteArray encodeForward(const ForwardMessage &message);
// The message of one line (without its newline); none when it is not
// strict UTF-8 JSON of the form above, has more than kMaxForwardEntries
// files and links together, or carries a text.
std::optional<ForwardMessage> decodeForward(const QByteArray &line);

} // namespace corvane_host
