#pragma once

// The flows of other screens that adding contacts and the contacts page
// start: the QR scanner, the companion login, the backup export and import.
// Each is reached through this one table (defaultContactFlowCalls() fills in
// the real ones), so a test can put fakes in.

#include "app/crypto/identity_keys.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvane {

struct ContactFlowCalls {
    // Whether this platform can scan QR codes (the scan actions show only
    // then), and the scanner: the trimmed text of the first code read, or
    // nothing when it was closed.
    std::function<bool()> scanSupported;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString title)> scanQr;
    // A companion login code, and the flow that answers it.
    std::function<bool(const QString &text)> isLoginText;
    std::function<QCoro::Task<void>(QWidget *context, IdentityKeys keys, QString text)> handleLogin;
    // The backup export and import (the import answers whether it imported).
    std::function<QCoro::Task<void>(QWidget *context)> exportBackup;
    std::function<QCoro::Task<bool>(QWidget *context)> importBackup;
};

// The flows as this build has them.
ContactFlowCalls defaultContactFlowCalls();

// The table in force; tests set their own (nullptr-free), and reset.
const ContactFlowCalls &contactFlowCalls();
void setContactFlowCalls(ContactFlowCalls calls);
void resetContactFlowCalls();

} // namespace corvane
