#pragma once

// The program's one door to its cryptographic libraries. Everything above
// this header (addresses, envelopes, containers, stores) calls these free
// functions and never a library directly, so the choice of implementation
// stays in one file.
//
// Wrong key, nonce or seed sizes are caller errors and throw
// platform::ArgumentError. Nothing here keeps secret state between calls.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace corvane {

// ---- Secrets -------------------------------------------------------------

// Bytes that must not outlive their use: private keys, seeds, content and
// key-encryption keys, the UTF-8 of a PIN or a seed phrase. Never shared: a
// copy owns a copy of the bytes, moving hands the buffer over, and the bytes
// are overwritten before their memory goes back (destruction, assignment,
// clear). A QByteArray given up to it (an rvalue) is wiped once copied.
class SecretBytes {
public:
    SecretBytes() = default;
    // `size` zero bytes.
    explicit SecretBytes(qsizetype size);
    explicit SecretBytes(QByteArrayView bytes);
    SecretBytes(QByteArray &&bytes);
    ~SecretBytes();
    SecretBytes(const SecretBytes &other);
    SecretBytes &operator=(const SecretBytes &other);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;

    // `size` fresh bytes from the secure random source.
    static SecretBytes random(qsizetype size);

    char *data() { return m_data; }
    const char *data() const { return m_data; }
    const char *constData() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    char operator[](qsizetype i) const { return m_data[i]; }
    QByteArrayView view() const { return QByteArrayView(m_data, m_size); }
    operator QByteArrayView() const { return view(); }

    // Keeps the first `size` bytes; the rest are wiped, the memory kept.
    void truncate(qsizetype size);
    // Wipes the bytes and lets the memory go.
    void clear();
    // A plain, unwiped copy in hexadecimal: for writing the keys out.
    QByteArray toHex() const;

    // Compared in constant time.
    friend bool operator==(const SecretBytes &a, const SecretBytes &b);

    // Tests watch the memory as it goes back: called with the whole buffer
    // right before it is freed. Null: nobody watches.
    using ReleaseObserver = void (*)(const char *data, qsizetype capacity);
    static void setReleaseObserver(ReleaseObserver observer);

private:
    char *m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

// The UTF-8 bytes of `parts` joined by `separator`, encoded straight into a
// secret buffer: no plain copy of the joined text or its bytes is made.
SecretBytes secretUtf8(const QStringList &parts, QChar separator = QLatin1Char(' '));
SecretBytes secretUtf8(QStringView text);

// ---- Random -------------------------------------------------------------

// n bytes from the operating system's cryptographically secure generator.
QByteArray randomBytes(qsizetype n);
// A uniformly distributed integer in [0, upperBound) from the same source
// (no modulo bias). upperBound must be at least 1.
std::uint32_t randomUniform(std::uint32_t upperBound);

// ---- Hashes and MACs ----------------------------------------------------

QByteArray sha256(QByteArrayView data);
QByteArray sha512(QByteArrayView data);

// SHA-256 over data handed in several parts (a file read in blocks).
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    void add(QByteArrayView data);
    // The 32-byte digest; the stream can not be fed afterwards.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// SHA-256 of a whole file, read in blocks of 1 MiB; blocking, so callers on
// the interface thread run it in a worker. FileSystemException when the file
// can not be opened or read.
QByteArray sha256File(const QString &path);

QByteArray hmacSha256(QByteArrayView key, QByteArrayView data);
QByteArray hmacSha512(QByteArrayView key, QByteArrayView data);

// ---- Key derivation -----------------------------------------------------

// PBKDF2 (RFC 8018). CPU-bound by design: run it in a worker.
QByteArray pbkdf2HmacSha512(QByteArrayView password, QByteArrayView salt, int iterations, int length);
QByteArray pbkdf2HmacSha256(QByteArrayView password, QByteArrayView salt, int iterations, int length);

// HKDF-SHA256 (RFC 5869), extract and expand. An empty salt is the RFC's
// default of 32 zero bytes. Its output is key material.
SecretBytes hkdfSha256(QByteArrayView inputKeyMaterial, QByteArrayView salt, QByteArrayView info, int length);

// ---- X25519 and Ed25519 ---------------------------------------------------

struct X25519KeyPair {
    SecretBytes privateKey; // 32 bytes, clamped
    QByteArray publicKey;   // 32 bytes
};

// RFC 7748 clamping of a 32-byte scalar.
SecretBytes x25519Clamp(QByteArrayView scalar);
// The public key of a 32-byte private key (clamped as part of the operation).
QByteArray x25519PublicKey(QByteArrayView privateKey);
// The pair whose private key is `seed` clamped.
X25519KeyPair x25519KeyPairFromSeed(QByteArrayView seed);
// A fresh random pair.
X25519KeyPair x25519NewKeyPair();
// X25519(privateKey, publicKey). A public key of small order gives the
// all-zero secret, which no honest peer produces: it is refused with
// ArgumentError("Invalid X25519 public key") rather than used as key material.
SecretBytes x25519SharedSecret(QByteArrayView privateKey, QByteArrayView publicKey);

// Whether a public key is one that an honest peer can have: X25519 of the
// base point and a clamped scalar. X25519 ignores the top bit and multiplies
// by a multiple of 8, so a key with its top bit set, a value of 2^255 - 19 or
// more, or one that adds a point of small order to an honest key gives the
// same shared secrets as the honest key: one identity could pass for sixteen.
// Such keys, the keys of small order and those off the curve are refused.
bool isCanonicalX25519PublicKey(QByteArrayView publicKey);

// The Ed25519 public key (RFC 8032) of a 32-byte private seed.
QByteArray ed25519PublicKeyFromSeed(QByteArrayView seed);

// ---- XChaCha20-Poly1305 (no associated data) -------------------------------

inline constexpr qsizetype kAeadKeyBytes = 32;
inline constexpr qsizetype kAeadNonceBytes = 24;
inline constexpr qsizetype kAeadTagBytes = 16;

// The ciphertext followed by its 16-byte tag.
QByteArray xchacha20Poly1305Seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext);
// The plaintext, or nothing when the tag does not verify (or the input is
// shorter than a tag).
[[nodiscard]] std::optional<QByteArray> xchacha20Poly1305Open(QByteArrayView key, QByteArrayView nonce,
                                                              QByteArrayView sealed);

// Buffer forms for bulk work that reuses its buffers: `out` must hold
// plaintext.size() + 16 bytes (seal) or sealed.size() - 16 bytes (open).
// When open answers false, `out` holds zeros: the cipher produces the
// plaintext before it can check the tag.
void xchacha20Poly1305SealInto(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, char *out);
[[nodiscard]] bool xchacha20Poly1305OpenInto(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                                             char *out);

// ---- Helpers ---------------------------------------------------------------

// Comparison whose time does not depend on where the inputs differ.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);
// Overwrites the bytes in a way the compiler does not remove, and empties
// the array. A buffer still shared with another array can not be wiped
// without changing that array: then only this reference is dropped. Keys
// live in SecretBytes, which is never shared; this is for plain arrays that
// held a secret for a moment.
void secureWipe(QByteArray &bytes);

} // namespace corvane
