/*
 * Cuts incoming bytes into decoded lines and frames outgoing ones with a line feed. feed scans for
 * terminators and passes each finished piece to takeLine, which joins it to what earlier reads
 * left in m_pending; finish does the same for the unterminated rest. A failure is kept in
 * m_failure, and later calls return it without reading more.
 */
#include "app/cv_ipc/line_stream.h"

#include "platform/core/codecs.h"

#include <algorithm>

namespace cv_ipc {

QByteArray lineToBytes(const QString &line)
{
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    return bytes;
}

LineSplitter::Failure LineSplitter::takeLine(QByteArrayView tail, QStringList &lines)
{
    if (m_pending.size() + tail.size() > kMaxLineBytes)
        return m_failure = Failure::lineTooLong;
    std::optional<QString> line;
    // A line that lies within one read is decoded in place, without a copy through m_pending.
    if (m_pending.isEmpty()) {
        line = platform::tryDecodeUtf8(tail);
    } else {
        m_pending.append(tail);
        line = platform::tryDecodeUtf8(m_pending);
        m_pending.clear();
    }
    if (!line)
        return m_failure = Failure::invalidUtf8;
    lines.append(std::move(*line));
    return Failure::none;
}

LineSplitter::Failure LineSplitter::feed(QByteArrayView bytes, QStringList &lines)
{
    if (m_failure != Failure::none)
        return m_failure;
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const char *at = begin;
    // "a\r" followed by "\nb\n" gives "a" and "b", with no empty line between. An empty read
    // leaves the flag set for the next one.
    if (m_afterCr && at != end) {
        if (*at == '\n')
            ++at;
        m_afterCr = false;
    }
    while (at != end) {
        const char *stop = std::find_if(at, end, [](char c) { return c == '\n' || c == '\r'; });
        if (stop == end) {
            // Checked before appending, so m_pending never grows past the limit; a rest of exactly
            // kMaxLineBytes is still accepted.
            if (m_pending.size() + (end - at) > kMaxLineBytes)
                return m_failure = Failure::lineTooLong;
            m_pending.append(at, end - at);
            break;
        }
        if (takeLine(QByteArrayView(at, stop - at), lines) != Failure::none)
            return m_failure;
        if (*stop == '\r') {
            if (stop + 1 == end)
                m_afterCr = true; // the LF of a CRLF may come with the next read
            else if (stop[1] == '\n')
                ++stop;
        }
        at = stop + 1;
    }
    return Failure::none;
}

LineSplitter::Failure LineSplitter::finish(QStringList &lines)
{
    // After a final terminator nothing is pending, so no extra empty line is added.
    if (m_failure != Failure::none || m_pending.isEmpty())
        return m_failure;
    return takeLine({}, lines);
}

} // namespace cv_ipc
