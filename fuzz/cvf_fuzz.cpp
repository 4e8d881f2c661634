// The .cvf reader on hostile files. The first input byte picks what the rest
// becomes: even, the container file itself (the outer layout and key slots
// are attacked); odd, the header JSON sealed into an otherwise well-formed
// container to a fixed identity (the header parser and the size and piece
// checks are attacked after authentication succeeds). With bit 1 set as
// well, the pieces a small header describes follow, sealed, so the piece
// pipeline sees hostile sizes; bits 2 and 3 then add or drop a byte at the
// end. Each input is read with readCvfInfo and opened with decryptCvf.

#include "app/crypto/cvf.h"
#include "app/crypto/envelope.h"
#include "app/crypto/primitives.h"
#include "fuzz_support.h"
#include "platform/core/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>

namespace {

const QByteArray &contentKey()
{
    static const QByteArray key(32, '\x5a');
    return key;
}
const QByteArray &noncePrefix()
{
    static const QByteArray prefix(19, '\x33');
    return prefix;
}

// The sealed pieces of a header's size and chunk when both are small, each
// piece zeros; nothing otherwise.
QByteArray sealedPieces(QByteArrayView headerJson)
{
    platform::Json json;
    try {
        json = platform::parseJson(headerJson);
    } catch (const platform::FormatException &) {
        return {};
    }
    if (!json.is_object() || !json.contains("size") || !json.contains("chunk") || !json["size"].is_number_unsigned()
        || !json["chunk"].is_number_unsigned())
        return {};
    const quint64 size = json["size"].get<quint64>();
    const quint64 chunk = json["chunk"].get<quint64>();
    if (size > (1 << 16) || chunk < 1 || chunk > (1 << 16))
        return {};
    const quint64 count = size == 0 ? 1 : (size - 1) / chunk + 1;
    QByteArray body;
    for (quint64 index = 0; index < count; ++index) {
        QByteArray nonce = noncePrefix();
        for (int shift = 24; shift >= 0; shift -= 8)
            nonce.append(char((index >> shift) & 0xff));
        nonce.append(char(index == count - 1 ? 1 : 0));
        const qsizetype length = qsizetype(std::min(chunk, size - std::min(size, index * chunk)));
        body.append(corvane::xchacha20Poly1305Seal(contentKey(), nonce, QByteArray(length, '\0')));
    }
    return body;
}

QByteArray containerWithHeader(QByteArrayView headerJson)
{
    const corvane::IdentityKeys &own = fuzz_support::recipient();
    const QByteArray &key = contentKey();
    const corvane::WrappedKeySlots wrapped = corvane::wrapKeySlotsNow(key, {own.x25519Public()}, own);
    const QByteArray headerNonce(corvane::kAeadNonceBytes, '\x22');
    const QByteArray sealed = corvane::xchacha20Poly1305Seal(key, headerNonce, headerJson);
    QByteArray file("CVF1\x01", 5);
    file.append(own.x25519Public());
    file.append(wrapped.ephPub);
    file.append(char(wrapped.slots.size()));
    for (const QByteArray &slot : wrapped.slots)
        file.append(slot);
    file.append(noncePrefix());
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
    const uint8_t mode = data[0];
    QByteArray file = (mode & 1) ? containerWithHeader(rest) : rest.toByteArray();
    if ((mode & 3) == 3) {
        file.append(sealedPieces(rest));
        if (mode & 4)
            file.append('\0');
        if (mode & 8)
            file.chop(1);
    }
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
