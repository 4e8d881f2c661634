// The .cvf file operations end to end on hostile files: each input (built as
// cvf_inputs.h describes, sealed to a fixed identity) is written to a file,
// read with readCvfInfo and opened with decryptCvf, through the workers and
// the piece pool. cvf_parse_fuzz.cpp reaches the same parser many times faster.

#include "cvf_inputs.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

QByteArray sealedToRecipient(QByteArrayView headerJson)
{
    const corvane::IdentityKeys &own = fuzz_support::recipient();
    const corvane::WrappedKeySlots wrapped =
        corvane::wrapKeySlotsNow(fuzz_support::kContentKey, {own.x25519Public()}, own);
    return fuzz_cvf::containerWithHeader(own.x25519Public(), wrapped.ephPub, wrapped.slots, headerJson);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The readers run on the shared worker pool. OpenSSL keeps a small state
    // per thread, freed when the thread ends; a pool thread retiring in the
    // middle of a leak check would show it as a leak, so the threads stay
    // until exit (see kOpensslKeptToExit for the exit itself).
    static const bool poolKept = [] {
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        return true;
    }();
    (void)poolKept;
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvane-cvf-fuzz-XXXXXX"));
    const QByteArray file = fuzz_cvf::inputFile(data, size, sealedToRecipient);
    const QString input = dir.filePath(QStringLiteral("input.cvf"));
    const QString output = dir.filePath(QStringLiteral("output.bin"));
    {
        QFile out(input);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }
    const corvane::IdentityKeys &own = fuzz_support::recipient();
    std::optional<corvane::CvfInfo> info;
    fuzz_support::expectRefusalOr([&] { info = fuzz_support::runSync(corvane::readCvfInfo(input, own)); });
    std::optional<corvane::CvfInfo> opened;
    fuzz_support::expectRefusalOr([&] { opened = fuzz_support::runSync(corvane::decryptCvf(input, output, own)); });
    // Opening reads the same header and only adds checks of the pieces.
    if (opened) {
        FUZZ_CHECK(info && *info == *opened);
        FUZZ_CHECK(QFile(output).size() == opened->size);
    }
    QFile::remove(output);
    return 0;
}
