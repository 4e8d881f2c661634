#pragma once

#include "crypto/identity_keys.h"

// Three fixed identities for sealing tests, made once from constant seeds.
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

} // namespace test_identities
