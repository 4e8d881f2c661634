// The local API's line splitter on any bytes, fed in pieces whose sizes come
// from the input: whatever the cut, the lines are the same, each is strict
// UTF-8 without a terminator, and nothing is taken after a failure.

#include "app/cv_ipc/line_stream.h"
#include "fuzz_support.h"
#include "platform/core/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t step = size_t(data[0] % 16) + 1;
    const QByteArrayView input = fuzz_support::bytes(data + 1, size - 1);

    cv_ipc::LineSplitter whole;
    QStringList wholeLines;
    cv_ipc::LineSplitter::Failure wholeFailure = whole.feed(input, wholeLines);
    if (wholeFailure == cv_ipc::LineSplitter::Failure::none)
        wholeFailure = whole.finish(wholeLines);

    cv_ipc::LineSplitter pieces;
    QStringList pieceLines;
    cv_ipc::LineSplitter::Failure pieceFailure = cv_ipc::LineSplitter::Failure::none;
    for (qsizetype at = 0; at < input.size() && pieceFailure == cv_ipc::LineSplitter::Failure::none; at += qsizetype(step))
        pieceFailure = pieces.feed(input.sliced(at, qMin(qsizetype(step), input.size() - at)), pieceLines);
    if (pieceFailure == cv_ipc::LineSplitter::Failure::none)
        pieceFailure = pieces.finish(pieceLines);

    FUZZ_CHECK(wholeLines == pieceLines);
    FUZZ_CHECK(wholeFailure == pieceFailure);
    for (const QString &line : wholeLines) {
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
        FUZZ_CHECK(platform::tryDecodeUtf8(line.toUtf8()) == line);
    }
    return 0;
}
