#pragma once

// The flows of other screens that adding contacts and the contacts page
// start: the QR scanner, the companion login, the backup export and import,
// the intake of a pasted message. They live beside or above this screen, so
// each is reached through this one table: the application installs the real
// ones at start (installFeatureFlows), and a test can put fakes in.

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
    // nothing when it was closed. Screens ask scanSupported while they are
    // built, so it answers no until the real table is installed.
    std::function<bool()> scanSupported = [] { return false; };
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString title)> scanQr;
    // A companion login code, and the flow that answers it.
    std::function<bool(const QString &text)> isLoginText;
    std::function<QCoro::Task<void>(QWidget *context, IdentityKeys keys, QString text)> handleLogin;
    // The backup export and import (the import answers whether it imported).
    std::function<QCoro::Task<void>(QWidget *context)> exportBackup;
    std::function<QCoro::Task<bool>(QWidget *context)> importBackup;
    // A sealed message pasted as a contact: the envelope intake, answering
    // the peer when the user chose to go to the message.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString text, IdentityKeys keys)>
        importEnvelope;
};

// The real flows, installed once at start; also what a reset returns to.
void installContactFlowCalls(ContactFlowCalls calls);

// The table in force; tests set their own (nullptr-free), and reset.
const ContactFlowCalls &contactFlowCalls();
void setContactFlowCalls(ContactFlowCalls calls);
void resetContactFlowCalls();

} // namespace corvane
