#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace cv_ipc {

// The longest line a connection may send, and the most bytes it may leave
// waiting for a terminator. A client past it is cut off: otherwise one
// connection could make the program buffer until it runs out of memory.
inline constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;

// The UTF-8 bytes of the line and one line feed.
QByteArray lineToBytes(const QString &line);

// Cuts a byte stream into lines as it arrives: a line ends at LF, CRLF or a
// lone CR (a CRLF split across two reads is one terminator), empty lines are
// kept, and a last unterminated line is delivered at the end of the stream.
// Each line must be strict UTF-8. After a failure the splitter takes nothing
// more; lines completed before the failing one are still delivered.
class LineSplitter {
public:
    enum class Failure { none, invalidUtf8, lineTooLong };

    // Appends the lines that `bytes` completes to `lines`.
    Failure feed(QByteArrayView bytes, QStringList &lines);
    // The stream ended: appends the unterminated rest, if any.
    Failure finish(QStringList &lines);

    Failure failure() const { return m_failure; }
    // The bytes of the unterminated line held so far.
    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    Failure takeLine(QByteArrayView tail, QStringList &lines);

    QByteArray m_pending;
    bool m_afterCr = false;
    Failure m_failure = Failure::none;
};

} // namespace cv_ipc
