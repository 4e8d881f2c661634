#pragma once

#include "app/crypto/identity_keys.h"
#include "platform/core/errors.h"

#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>

namespace corvane {

// The keychain refused to store a new identity even after a reset. Its text
// is the text of the retry's own error, `cause`.
class KeyStoreWriteException : public platform::Exception {
public:
    explicit KeyStoreWriteException(std::exception_ptr cause);
    const std::exception_ptr &cause() const noexcept { return m_cause; }

private:
    std::exception_ptr m_cause;
};

// Turns seed words, new or imported, into the stored identity.
class IdentityService {
public:
    IdentityService() = delete;

    // Stretches the words and derives the keys in a worker, then stores them.
    // When the keychain or the preferences refuse the save, the keychain is
    // reset and the save tried once more; a second failure is a
    // KeyStoreWriteException. Any other error of the first save reaches the
    // caller unchanged.
    static QCoro::Task<IdentityKeys> createIdentity(QStringList words);
};

} // namespace corvane
