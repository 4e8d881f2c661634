#pragma once

// The screens of a companion sign-in: wait for the unlock, ask, run the
// relay exchange under a progress sheet and show how it ended, including the
// confirmation code when it could not be sent.

#include "app/crypto/identity_keys.h"
#include "app/services/cv_login.h"

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// Runs one sign-in; completes when its last sheet has closed. A failure of
// the exchange never reaches the caller. `returnToApp`: the link came from
// the companion on this device, so a success hands the front back to it.
// Nothing is kept between runs: every run asks again.
QCoro::Task<void> handleCvLoginRequest(QWidget *context, IdentityKeys keys, CvLoginRequest request,
                                       bool returnToApp = false);

// Whether a text (an opened link, a scanned code) is a sign-in link.
bool isCvLoginText(const QString &text);
// A sign-in link opened with the program: the companion on this device sent
// it, so a success returns there.
QCoro::Task<void> handleCvLoginLink(QWidget *context, IdentityKeys keys, QString link);
// A sign-in code scanned from another device's screen.
QCoro::Task<void> handleCvLoginText(QWidget *context, IdentityKeys keys, QString text);

} // namespace corvane
