// The .cvf reader on hostile files. The first input byte picks what the rest
// becomes: even, the container file itself (the outer layout and key slots
// are attacked); odd, the header JSON sealed into an otherwise well-formed
// container to a fixed identity (the header parser and the size and piece
// checks are attacked after authentication succeeds). Each input is read
// with readCvfInfo and opened with decryptCvf.

#include "crypto/cvf.h"
#include "crypto/envelope.h"
#include "crypto/primitives.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

namespace {

QByteArray containerWithHeader(QByteArrayView headerJson)
{
    const corvane::IdentityKeys &own = fuzz_support::recipient();
    const QByteArray key(32, '\x5a');
    const corvane::WrappedKeySlots wrapped = corvane::wrapKeySlotsNow(key, {own.x25519Public()}, own);
    const QByteArray headerNonce(corvane::kAeadNonceBytes, '\x22');
    const QByteArray sealed = corvane::xchacha20Poly1305Seal(key, headerNonce, headerJson);
    QByteArray file("CVF1\x01", 5);
    file.append(own.x25519Public());
    file.append(wrapped.ephPub);
    file.append(char(wrapped.slots.size()));
    for (const QByteArray &slot : wrapped.slots)
        file.append(slot);
    file.append(QByteArray(19, '\x33')); // nonce prefix of the pieces
    const auto length = quint32(sealed.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(char((length >> shift) & 0xff));
    file.append(headerNonce);
    file.append(sealed);
    return file;
}

template <typename Fn>
void expectRefusalOr(Fn fn)
{
    try {
        fn();
    } catch (const platform::FormatException &) {
    } catch (const platform::RangeError &) {
    } catch (const corvane::AuthenticationFailure &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The readers run on the shared worker pool. OpenSSL keeps a small state
    // per thread, freed when the thread ends; a pool thread retiring while the
    // fuzzer exits shows up as a one-off leak, so the threads stay.
    static const bool poolKept = [] {
        QThreadPool::globalInstance()->setExpiryTimeout(-1);
        return true;
    }();
    (void)poolKept;
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvane-cvf-fuzz-XXXXXX"));
    const QByteArrayView rest = fuzz_support::bytes(data + 1, size - 1);
    const QByteArray file = (data[0] & 1) ? containerWithHeader(rest) : rest.toByteArray();
    const QString input = dir.filePath(QStringLiteral("input.cvf"));
    const QString output = dir.filePath(QStringLiteral("output.bin"));
    {
        QFile out(input);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }
    const corvane::IdentityKeys &own = fuzz_support::recipient();
    std::optional<corvane::CvfInfo> info;
    expectRefusalOr([&] { info = fuzz_support::runSync(corvane::readCvfInfo(input, own)); });
    std::optional<corvane::CvfInfo> opened;
    expectRefusalOr([&] { opened = fuzz_support::runSync(corvane::decryptCvf(input, output, own)); });
    // Opening reads the same header and only adds checks of the pieces.
    if (opened) {
        FUZZ_CHECK(info && *info == *opened);
        FUZZ_CHECK(QFile(output).size() == opened->size);
    }
    QFile::remove(output);
    return 0;
}
