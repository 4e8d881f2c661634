#pragma once

#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// Makes sure the person at the keyboard owns the profile before a sensitive
// action (showing the seed phrase, allowing screenshots, disabling the
// duress PIN, weakening the wipe threshold or the relock delay, deleting the
// profile or logging out). `reason` is the action's title: the text of the
// biometric prompt and the title of the PIN page.
//
// With biometric unlock on, one biometric prompt runs first inside the
// dialog gate; a recognised user is confirmed at once, and a declined or
// failing prompt (logged "[ConfirmOwner] biometrics failed: …") falls
// through to the PIN page. The PIN page is a full-screen dialog route on
// the navigator of `context`: a close button, `reason` as its title, the
// logo and the pad. A PIN there is judged like one on the lock screen:
// wrong PINs count towards the wipe threshold and the duress PIN erases the
// profile (the welcome flow then replaces every route).
//
// Answers true only for a recognised user or the right PIN, and false when
// the page is closed (its close button, Escape) or when `context` is gone by
// the time an answer arrives. Linux has no biometric prompt, so there the PIN page opens at once.
QCoro::Task<bool> confirmOwner(QWidget *context, QString reason);

} // namespace corvane
