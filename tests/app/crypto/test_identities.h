#pragma once

#include "app/crypto/identity_keys.h"
#include "app/crypto/primitives.h"

// Three fixed identities for sealing tests, made once from constant seeds,
// and the random damage that hostile-input tests apply to sealed bytes.
namespace test_identities {

inline corvane::IdentityKeys identity(char fill) { return corvane::identityKeysFromSeed(QByteArray(64, fill)); }

inline const corvane::IdentityKeys &alice()
{
    static const corvane::IdentityKeys keys = identity('a');
    return keys;
}
inline const corvane::IdentityKeys &bob()
{
    static const corvane::IdentityKeys keys = identity('b');
    return keys;
}
inline const corvane::IdentityKeys &carol()
{
    static const corvane::IdentityKeys keys = identity('c');
    return keys;
}

// `bytes` with 1 to `maxEdits` random edits: a byte changed, the end cut off,
// or random bytes appended.
inline QByteArray randomlyMutated(const QByteArray &bytes, quint32 maxEdits)
{
    QByteArray mutated = bytes;
    const quint32 edits = 1 + corvane::randomUniform(maxEdits);
    for (quint32 e = 0; e < edits; ++e) {
        switch (corvane::randomUniform(3)) {
        case 0:
            mutated[corvane::randomUniform(quint32(mutated.size()))] = char(corvane::randomUniform(256));
            break;
        case 1:
            mutated.truncate(corvane::randomUniform(quint32(mutated.size())) + 1);
            break;
        default:
            mutated.append(corvane::randomBytes(corvane::randomUniform(64)));
        }
    }
    return mutated;
}

} // namespace test_identities
