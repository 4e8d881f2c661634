/*
 * Wraps OpenSSL and libsodium behind functions that check sizes and turn library errors into
 * exceptions. OpenSSL does the hashes, MACs, key derivation and bulk encryption; libsodium does
 * the random bytes, the curve operations and the HChaCha20 step, after ensureSodium has run. A
 * caller's mistake ends in ArgumentError and a library failure in StateError, while a tag that
 * does not verify is an ordinary answer. Secret results are held in SecretBytes, whose clear() is
 * the one place where its buffer is wiped and freed. The fetched algorithms are shared by all
 * threads, but each thread has its own cipher context.
 */
#include "app/crypto/primitives.h"

#include "platform/core/errors.h"

#include <QFile>
#include <QStringEncoder>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

namespace corvane {

namespace {

using platform::ArgumentError;

void ensureSodium()
{
    // A local static is initialised once even when several threads arrive together. If the lambda
    // throws, the static stays uninitialised and the next call tries again. sodium_init answers 1
    // when the library was already set up, so just a negative result is a failure.
    static const bool ready = [] {
        if (sodium_init() < 0)
            throw platform::StateError(QStringLiteral("libsodium could not be initialised"));
        return true;
    }();
    (void)ready;
}

// Guards the calls below that take a bare pointer and assume a fixed length: a shorter buffer
// would be read past its end.
void requireSize(QByteArrayView bytes, qsizetype size, const char *what)
{
    if (bytes.size() != size)
        throw ArgumentError(QStringLiteral("%1 must be %2 bytes").arg(QLatin1String(what)).arg(size));
}

const unsigned char *u8(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.data());
}

unsigned char *u8(char *bytes)
{
    return reinterpret_cast<unsigned char *>(bytes);
}

[[noreturn]] void libraryFailure(const char *what)
{
    throw platform::StateError(QStringLiteral("Cryptographic operation failed: %1").arg(QLatin1String(what)));
}

// `size` must be the output length of `md`, since OpenSSL writes the whole digest whatever room
// there is: 32 for SHA-256, 64 for SHA-512.
QByteArray digest(const EVP_MD *md, QByteArrayView data, int size)
{
    QByteArray out(size, Qt::Uninitialized);
    unsigned int written = 0;
    if (EVP_Digest(data.data(), static_cast<size_t>(data.size()), u8(out.data()), &written, md, nullptr) != 1)
        libraryFailure("digest");
    return out;
}

QByteArray hmac(const EVP_MD *md, QByteArrayView key, QByteArrayView data, int size)
{
    QByteArray out(size, Qt::Uninitialized);
    unsigned int written = 0;
    // HMAC() refuses a null key pointer even for an empty key.
    static const unsigned char empty = 0;
    const unsigned char *keyBytes = key.isEmpty() ? &empty : u8(key);
    // HMAC() takes the key length as an int. The limit is tested first, so that a longer key fails
    // instead of being cut by the cast.
    if (key.size() > INT_MAX
        || !HMAC(md, keyBytes, static_cast<int>(key.size()), u8(data), static_cast<size_t>(data.size()), u8(out.data()),
                 &written))
        libraryFailure("hmac");
    return out;
}

QByteArray pbkdf2(const EVP_MD *md, QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    if (iterations < 1)
        throw ArgumentError(QStringLiteral("PBKDF2 iterations must be at least 1"));
    if (length < 1)
        throw ArgumentError(QStringLiteral("PBKDF2 output length must be at least 1"));
    // Both lengths are cast to int below; a larger one would wrap.
    if (password.size() > INT_MAX || salt.size() > INT_MAX)
        throw ArgumentError(QStringLiteral("PBKDF2 input too long"));
    QByteArray out(length, Qt::Uninitialized);
    // An empty view may carry a null pointer, so empty input is passed as a real address with
    // length 0.
    static const unsigned char empty = 0;
    if (PKCS5_PBKDF2_HMAC(password.isEmpty() ? "" : password.data(), static_cast<int>(password.size()),
                          salt.isEmpty() ? &empty : u8(salt), static_cast<int>(salt.size()), iterations, md, length,
                          u8(out.data()))
        != 1)
        libraryFailure("pbkdf2");
    return out;
}

// The chacha20-poly1305 cipher is looked up once; contexts are per thread so
// that pieces sealed on several workers never share one.
const EVP_CIPHER *chachaPoly()
{
    // Kept for the life of the program. If the fetch fails, the null is kept as well and each
    // later call throws again.
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    if (!cipher)
        libraryFailure("ChaCha20-Poly1305 unavailable");
    return cipher;
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

EVP_CIPHER_CTX *threadCipherContext()
{
    // Created at a thread's first use and freed when the thread ends. The pointer handed out stays
    // owned here, so callers must not free it or pass it to another thread.
    thread_local std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        libraryFailure("cipher context");
    return ctx.get();
}

void checkAeadSizes(QByteArrayView key, QByteArrayView nonce)
{
    requireSize(key, kAeadKeyBytes, "XChaCha20-Poly1305 key");
    requireSize(nonce, kAeadNonceBytes, "XChaCha20-Poly1305 nonce");
}

// XChaCha20-Poly1305 is HChaCha20 (a subkey from the key and the first 16
// nonce bytes) followed by the IETF ChaCha20-Poly1305 with the nonce
// 00000000 || last 8 nonce bytes. Composing it this way runs the bulk of the
// work in OpenSSL's vectorised ChaCha20, about three times libsodium 1.0.18's.
struct XChaChaSetup {
    unsigned char subkey[32];
    unsigned char nonce12[12];

    XChaChaSetup(QByteArrayView key, QByteArrayView nonce)
    {
        // The sizes come first: the lines below read 32 key bytes and 24 nonce bytes without
        // looking at the length.
        checkAeadSizes(key, nonce);
        ensureSodium();
        crypto_core_hchacha20(subkey, u8(nonce), u8(key), nullptr);
        // Bytes 0..3 are zero and bytes 4..11 are nonce bytes 16..23; the first 16 nonce bytes
        // have already gone into the subkey.
        std::memset(nonce12, 0, 4);
        std::memcpy(nonce12 + 4, nonce.data() + 16, 8);
    }
    // The subkey is as secret as the key itself. With copying deleted there is one instance to
    // wipe, also when an exception ends the operation.
    ~XChaChaSetup() { sodium_memzero(subkey, sizeof subkey); }
    XChaChaSetup(const XChaChaSetup &) = delete;
    XChaChaSetup &operator=(const XChaChaSetup &) = delete;
};

// EVP takes int lengths; larger inputs go through in slices.
constexpr qsizetype kEvpSlice = qsizetype(1) << 30;

// `tag` is written when encrypting and read when decrypting. False means one thing, a tag that
// does not verify on decryption; other failures throw. `out` needs room for `length` bytes.
bool runChaChaPoly(bool encrypt, const XChaChaSetup &setup, const unsigned char *in, qsizetype length,
                   unsigned char *out, unsigned char *tag)
{
    EVP_CIPHER_CTX *ctx = threadCipherContext();
    // The context is reused, so cipher, key, nonce and direction are set anew on each run,
    // replacing whatever an earlier run, even a failed one, left in it.
    if (EVP_CipherInit_ex2(ctx, chachaPoly(), setup.subkey, setup.nonce12, encrypt ? 1 : 0, nullptr) != 1)
        libraryFailure("cipher init");
    // The expected tag has to be in place before the final call, which does the comparison.
    if (!encrypt && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, int(kAeadTagBytes), tag) != 1)
        libraryFailure("set tag");
    qsizetype done = 0;
    // 2.5 GiB goes through as slices of 1, 1 and 0.5 GiB, all under one nonce and one tag. Empty
    // input skips the loop and still gets a tag.
    while (done < length) {
        const int slice = static_cast<int>(std::min(length - done, kEvpSlice));
        int written = 0;
        // A stream cipher gives out as many bytes as it takes in. That is why `done` can serve as
        // the offset for both buffers.
        if (EVP_CipherUpdate(ctx, out + done, &written, in + done, slice) != 1 || written != slice)
            libraryFailure("cipher update");
        done += slice;
    }
    int finalBytes = 0;
    if (EVP_CipherFinal_ex(ctx, out + done, &finalBytes) != 1) {
        if (encrypt)
            libraryFailure("cipher final");
        return false;
    }
    // The tag covers the whole text and exists once the final call has been made.
    if (encrypt && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, int(kAeadTagBytes), tag) != 1)
        libraryFailure("get tag");
    return true;
}

} // namespace

// ---- Secrets ----------------------------------------------------------------

SecretBytes::SecretBytes(qsizetype size)
{
    // Tested before the cast to size_t, which would turn -1 into a huge allocation.
    if (size < 0)
        throw ArgumentError(QStringLiteral("Byte count must not be negative"));
    if (size > 0) {
        // The empty parentheses zero the memory. For size 0 nothing is allocated and m_data stays
        // null, which the other members allow for.
        m_data = new char[size_t(size)]();
        m_size = size;
        m_capacity = size;
    }
}

SecretBytes::SecretBytes(QByteArrayView bytes) : SecretBytes(bytes.size())
{
    if (m_size > 0)
        std::memcpy(m_data, bytes.data(), size_t(m_size));
}

// The bytes are copied through a view, which adds no reference to the array. An array that was
// unshared is therefore still unshared when secureWipe looks, and its buffer gets overwritten.
SecretBytes::SecretBytes(QByteArray &&bytes) : SecretBytes(QByteArrayView(bytes))
{
    secureWipe(bytes);
}

SecretBytes::~SecretBytes() { clear(); }

SecretBytes::SecretBytes(const SecretBytes &other) : SecretBytes(other.view()) {}

// The copy is made in full before the old bytes go: if its allocation throws, this object keeps
// its value. The move assignment then wipes the old buffer.
SecretBytes &SecretBytes::operator=(const SecretBytes &other)
{
    if (this != &other)
        *this = SecretBytes(other);
    return *this;
}

// The source is left empty and valid; its destructor finds a null pointer and has nothing to wipe.
SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Without this test, moving an object onto itself would wipe the bytes it is meant to keep.
    if (this != &other) {
        clear();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

SecretBytes SecretBytes::random(qsizetype size)
{
    SecretBytes bytes(size);
    ensureSodium();
    randombytes_buf(bytes.data(), size_t(size));
    return bytes;
}

void SecretBytes::truncate(qsizetype size)
{
    // Can shorten but not grow: a size equal to the current one, larger or negative changes
    // nothing.
    if (size < 0 || size >= m_size)
        return;
    // m_capacity stays as it was, so clear() still covers the full allocation.
    OPENSSL_cleanse(m_data + size, size_t(m_size - size));
    m_size = size;
}

namespace {
// Atomic because buffers may be released on several threads while a test sets or removes the
// observer.
std::atomic<SecretBytes::ReleaseObserver> g_releaseObserver{nullptr};
} // namespace

void SecretBytes::setReleaseObserver(ReleaseObserver observer) { g_releaseObserver = observer; }

void SecretBytes::clear()
{
    if (m_data) {
        // Wipes by capacity, not size, to cover the part that truncate() cut off as well. The
        // order matters: the observer runs after the wipe and before the delete, so it sees the
        // overwritten bytes in memory that is still valid.
        OPENSSL_cleanse(m_data, size_t(m_capacity));
        // Read once into a local, so that a reset between the test and the call can not lead to
        // calling null. The observer must not throw: the destructor and the noexcept move
        // assignment come through here.
        if (const ReleaseObserver observer = g_releaseObserver)
            observer(m_data, m_capacity);
        delete[] m_data;
    }
    // Resetting the fields makes a second clear(), or the destructor after it, do nothing.
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

QByteArray SecretBytes::toHex() const { return view().toByteArray().toHex(); }

bool operator==(const SecretBytes &a, const SecretBytes &b) { return constantTimeEquals(a, b); }

// Reserves the encoder's worst case up front, because growing the buffer would mean a second copy
// of the secret. The parts are then written one behind the other and the unused tail is cut off.
// An empty list gives an empty result.
SecretBytes secretUtf8(const QStringList &parts, QChar separator)
{
    qsizetype length = 0;
    // Counts one separator for each part, which is one more than needed: "abc" and "de" count as 7
    // units, while "abc de" takes 6 bytes. This is an upper bound, corrected by the truncate
    // below.
    for (const QString &part : parts)
        length += part.size() + 1;
    QStringEncoder encoder(QStringEncoder::Utf8);
    SecretBytes out(encoder.requiredSpace(length));
    char *end = out.data();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            end = encoder.appendToBuffer(end, QStringView(&separator, 1));
        end = encoder.appendToBuffer(end, parts[i]);
    }
    // `end` points just past the last byte written, so the difference is the true length.
    out.truncate(end - out.data());
    return out;
}

SecretBytes secretUtf8(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    SecretBytes out(encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out.data(), text);
    out.truncate(end - out.data());
    return out;
}

// ---- Random ---------------------------------------------------------------

QByteArray randomBytes(qsizetype n)
{
    if (n < 0)
        throw ArgumentError(QStringLiteral("Byte count must not be negative"));
    ensureSodium();
    QByteArray out(n, Qt::Uninitialized);
    randombytes_buf(out.data(), static_cast<size_t>(n));
    return out;
}

// A bound of 1 leaves 0 as the single possible result. A bound of 0 would describe an empty range
// and is refused.
std::uint32_t randomUniform(std::uint32_t upperBound)
{
    if (upperBound < 1)
        throw ArgumentError(QStringLiteral("Upper bound must be at least 1"));
    ensureSodium();
    return randombytes_uniform(upperBound);
}

// ---- Hashes ---------------------------------------------------------------

QByteArray sha256(QByteArrayView data) { return digest(EVP_sha256(), data, 32); }
QByteArray sha512(QByteArrayView data) { return digest(EVP_sha512(), data, 64); }

// Defined here so that the header needs no OpenSSL types. `ctx` may be null after a failed
// allocation: the constructor tests for it, and freeing null is allowed.
struct Sha256Stream::State {
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool finished = false;
    ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256Stream::Sha256Stream() : m_state(std::make_unique<State>())
{
    // If this throws, m_state is already a complete member and frees the context.
    if (!m_state->ctx || EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr) != 1)
        libraryFailure("digest init");
}

// Has to stand here, where State is complete: unique_ptr can not delete an incomplete type.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::add(QByteArrayView data)
{
    if (m_state->finished)
        throw platform::StateError(QStringLiteral("SHA-256 stream already finished"));
    if (EVP_DigestUpdate(m_state->ctx, data.data(), static_cast<size_t>(data.size())) != 1)
        libraryFailure("digest update");
}

QByteArray Sha256Stream::finish()
{
    if (m_state->finished)
        throw platform::StateError(QStringLiteral("SHA-256 stream already finished"));
    // Set before the final call, so that a finish() that fails can not be repeated on a used-up
    // context.
    m_state->finished = true;
    QByteArray out(32, Qt::Uninitialized);
    unsigned int written = 0;
    if (EVP_DigestFinal_ex(m_state->ctx, u8(out.data()), &written) != 1)
        libraryFailure("digest final");
    return out;
}

QByteArray sha256File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::FileSystemException(QStringLiteral("Cannot open file: ") + file.errorString(), path);
    Sha256Stream stream;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        // A read may return less than a full block, so just the first `got` bytes are hashed. Zero
        // is the end of the file, a negative value an error; an empty file gives the digest of no
        // bytes.
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0)
            throw platform::FileSystemException(QStringLiteral("Cannot read file: ") + file.errorString(), path);
        if (got == 0)
            break;
        stream.add(QByteArrayView(block.constData(), got));
    }
    return stream.finish();
}

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data) { return hmac(EVP_sha256(), key, data, 32); }
QByteArray hmacSha512(QByteArrayView key, QByteArrayView data) { return hmac(EVP_sha512(), key, data, 64); }

// ---- Key derivation ---------------------------------------------------------

QByteArray pbkdf2HmacSha512(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    return pbkdf2(EVP_sha512(), password, salt, iterations, length);
}

QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, int length)
{
    return pbkdf2(EVP_sha256(), password, salt, iterations, length);
}

SecretBytes hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, int length)
{
    // The expand step counts its 32-byte blocks in a single byte starting at 1, which allows 255
    // blocks, or 8160 bytes.
    if (length < 1 || length > 255 * 32)
        throw ArgumentError(QStringLiteral("HKDF-SHA256 output length must be 1 to 8160 bytes"));
    static EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        libraryFailure("HKDF unavailable");
    // Freed on each way out, the throwing ones included. The fetched algorithm above is shared and
    // stays.
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf), &EVP_KDF_CTX_free);
    if (!ctx)
        libraryFailure("HKDF context");
    char digestName[] = "SHA256";
    // An absent salt is HMAC with an empty key, which RFC 5869 defines to be
    // the same as its default of 32 zero bytes.
    OSSL_PARAM params[5];
    // Digest and key are present on each call, salt and info when not empty, and the end marker
    // comes last: five entries at most. A call with a label and no salt uses three and puts the
    // marker at index 3.
    int n = 0;
    params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0);
    // The provider refuses a key parameter without a buffer, even an empty
    // one, though RFC 5869 allows empty input keying material.
    static char emptyKey = 0;
    // The parameter type wants a non-const pointer, hence the cast; the derivation just reads the
    // key.
    char *key = inputKeyMaterial.isEmpty() ? &emptyKey : const_cast<char *>(inputKeyMaterial.data());
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key,
                                                    static_cast<size_t>(inputKeyMaterial.size()));
    if (!salt.isEmpty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(salt.data()),
                                                        static_cast<size_t>(salt.size()));
    if (!info.isEmpty())
        params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(info.data()),
                                                        static_cast<size_t>(info.size()));
    params[n] = OSSL_PARAM_construct_end();
    SecretBytes out(length);
    if (EVP_KDF_derive(ctx.get(), u8(out.data()), static_cast<size_t>(length), params) != 1)
        libraryFailure("HKDF");
    return out;
}

// ---- X25519 and Ed25519 -------------------------------------------------------

SecretBytes x25519Clamp(QByteArrayView scalar)
{
    requireSize(scalar, 32, "X25519 private key");
    SecretBytes out(scalar);
    char *bytes = out.data();
    // The scalar is little-endian. Clearing the three lowest bits makes it a multiple of 8: a
    // first byte of 0xFF becomes 0xF8.
    bytes[0] = char(quint8(bytes[0]) & 0xF8);
    // Sets bit 254 and clears bit 255: a last byte of 0x00 becomes 0x40, and 0xFF becomes 0x7F.
    bytes[31] = char((quint8(bytes[31]) | 0x40) & 0x7F);
    return out;
}

QByteArray x25519PublicKey(QByteArrayView privateKey)
{
    requireSize(privateKey, 32, "X25519 private key");
    ensureSodium();
    QByteArray out(32, Qt::Uninitialized);
    // libsodium clamps internally; the result is the same for a clamped key.
    if (crypto_scalarmult_base(u8(out.data()), u8(privateKey)) != 0)
        libraryFailure("x25519 base");
    return out;
}

X25519KeyPair x25519KeyPairFromSeed(QByteArrayView seed)
{
    requireSize(seed, 32, "X25519 seed");
    X25519KeyPair pair;
    pair.privateKey = x25519Clamp(seed);
    pair.publicKey = x25519PublicKey(pair.privateKey);
    return pair;
}

// The random seed is a temporary that lives until the pair has been built, and is then wiped.
X25519KeyPair x25519NewKeyPair() { return x25519KeyPairFromSeed(SecretBytes::random(32)); }

SecretBytes x25519SharedSecret(QByteArrayView privateKey, QByteArrayView publicKey)
{
    requireSize(privateKey, 32, "X25519 private key");
    requireSize(publicKey, 32, "X25519 public key");
    ensureSodium();
    SecretBytes out(32);
    // libsodium reports an all-zero result as an error. `out` is wiped as the exception leaves.
    if (crypto_scalarmult(u8(out.data()), u8(privateKey), u8(publicKey)) != 0)
        throw ArgumentError(QStringLiteral("Invalid X25519 public key"));
    return out;
}

bool isCanonicalX25519PublicKey(QByteArrayView publicKey)
{
    // A wrong size is answered with false, not with an exception as in the neighbouring functions.
    if (publicKey.size() != 32 || (quint8(publicKey[31]) & 0x80) != 0)
        return false;
    ensureSodium();
    // The Edwards point of u: y = (u - 1) / (u + 1) mod p. libsodium checks
    // that y is below p, that a point with it exists on the curve, that it
    // is not of small order and that it lies in the prime-order subgroup. The
    // sign of x does not matter: a point and its negation are in the
    // subgroup together. Public values only, so plain big numbers serve.
    using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
    // The context and the numbers are owned by smart pointers, because the function has several
    // early returns and throws.
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
    Bn p(BN_new(), &BN_free), u(BN_new(), &BN_free), top(BN_new(), &BN_free), bottom(BN_new(), &BN_free),
        y(BN_new(), &BN_free);
    if (!ctx || !p || !u || !top || !bottom || !y)
        libraryFailure("big number");
    unsigned char bytes[32];
    // 2^255 - 19
    if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19)
        || !BN_lebin2bn(u8(publicKey), 32, u.get()))
        libraryFailure("big number");
    // Such a value is a second spelling of a smaller one: 2^255 - 10 is p + 9 and acts like 9, the
    // base point, yet its top bit is clear, so the test above lets it through.
    if (BN_cmp(u.get(), p.get()) >= 0)
        return false;
    // For the base point u = 9 this gives top 8 and bottom 10, so y is 4/5 mod p, the y of the
    // Ed25519 base point. For u = 0 it gives -1 and 1, so y is p - 1, a point of order 2 that the
    // last check refuses.
    if (!BN_copy(top.get(), u.get()) || !BN_sub_word(top.get(), 1) || !BN_copy(bottom.get(), u.get())
        || !BN_add_word(bottom.get(), 1))
        libraryFailure("big number");
    // u = p - 1 has no Edwards image (it is of small order on the twist).
    if (BN_cmp(bottom.get(), p.get()) == 0)
        return false;
    // u = 0 makes top negative: it is taken mod p below.
    if (!BN_mod_inverse(bottom.get(), bottom.get(), p.get(), ctx.get())
        || !BN_mod_mul(y.get(), top.get(), bottom.get(), p.get(), ctx.get())
        || BN_bn2lebinpad(y.get(), bytes, sizeof bytes) != int(sizeof bytes))
        libraryFailure("big number");
    // y is below 2^255, so the top bit of the last byte, where the encoding keeps the sign of x,
    // is 0.
    return crypto_core_ed25519_is_valid_point(bytes) == 1;
}

QByteArray ed25519PublicKeyFromSeed(QByteArrayView seed)
{
    requireSize(seed, 32, "Ed25519 seed");
    ensureSodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, u8(seed));
    // The 64-byte secret key holds the seed again, so it is wiped as soon as the public key has
    // been made.
    sodium_memzero(sk, sizeof sk);
    return QByteArray(reinterpret_cast<const char *>(pk), sizeof pk);
}

// ---- XChaCha20-Poly1305 ---------------------------------------------------------

void xchacha20Poly1305SealInto(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, char *out)
{
    const XChaChaSetup setup(key, nonce);
    // The tag goes directly behind the ciphertext, where the open functions look for it.
    runChaChaPoly(true, setup, u8(plaintext), plaintext.size(), u8(out), u8(out) + plaintext.size());
}

bool xchacha20Poly1305OpenInto(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed, char *out)
{
    // Checked ahead of the length test, so a wrong key or nonce size throws even when the input is
    // too short to open.
    checkAeadSizes(key, nonce);
    if (sealed.size() < kAeadTagBytes)
        return false;
    const XChaChaSetup setup(key, nonce);
    const qsizetype length = sealed.size() - kAeadTagBytes;
    unsigned char tag[kAeadTagBytes];
    // runChaChaPoly takes a writable tag pointer, while `sealed` is a read-only view; hence the
    // local copy.
    std::memcpy(tag, sealed.data() + length, sizeof tag);
    // The cipher decrypts before it checks the tag: on a failure `out`
    // holds the plaintext of a forgery, or of a genuine text with a damaged
    // tag, which nobody may read.
    if (runChaChaPoly(false, setup, u8(sealed), length, u8(out), tag))
        return true;
    OPENSSL_cleanse(out, size_t(length));
    return false;
}

QByteArray xchacha20Poly1305Seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext)
{
    // 100 bytes of plaintext give 116 bytes; an empty plaintext gives the 16 bytes of the tag
    // alone.
    QByteArray out(plaintext.size() + kAeadTagBytes, Qt::Uninitialized);
    xchacha20Poly1305SealInto(key, nonce, plaintext, out.data());
    return out;
}

std::optional<QByteArray> xchacha20Poly1305Open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed)
{
    checkAeadSizes(key, nonce);
    // Tested here too, although the buffer form repeats it: the size computed on the next line
    // would be negative for a shorter input.
    if (sealed.size() < kAeadTagBytes)
        return std::nullopt;
    QByteArray out(sealed.size() - kAeadTagBytes, Qt::Uninitialized);
    if (!xchacha20Poly1305OpenInto(key, nonce, sealed, out.data()))
        return std::nullopt;
    return out;
}

// ---- Helpers -------------------------------------------------------------------

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    // Returns at once when the sizes differ, so the length is not hidden, just the place where the
    // contents differ. Two empty inputs are equal and skip the library call, as their pointers may
    // be null.
    if (a.size() != b.size())
        return false;
    return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

void secureWipe(QByteArray &bytes)
{
    // A buffer another array shares can not be wiped without changing that
    // array: then only this reference goes. Otherwise up to the capacity: a
    // buffer that was shortened (a reused piece buffer, say) still holds its
    // earlier bytes past its size.
    if (bytes.isDetached() && bytes.capacity() > 0)
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.capacity()));
    // Runs in both cases: it gives up this array's reference, and a buffer shared with another
    // array stays intact for that one.
    bytes.clear();
}

} // namespace corvane
