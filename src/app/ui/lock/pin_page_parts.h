#pragma once

#include "app/services/pin_guard.h"

#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace facetkit {
class PinPadPanel;
}

namespace corvane {

// The measures of the PIN pages over the lock screen's.
struct PinPagesStyle {
    int hintCardInset = 0; // the duress page's warning card, on each side
};

namespace st {
const PinPagesStyle &pinPages();
} // namespace st

// How every PIN page (the lock screen, the owner confirmation, the PIN
// change and the duress PIN pages) answers a judged PIN, so that none of
// them treats a wrong or duress PIN differently:
// - ok: answers true; the page goes on.
// - wrong: starts the last-attempt warning over `page` without waiting.
// - wiped: the profile is gone; every route of the root navigator makes
//   way for the welcome flow.
// `component` names the page in the log ("[Lock]").
bool reactToPinAttempt(QWidget *page, PinAttemptResult result, const QString &component);

// Judges `pin` typed on `page` (attemptPin) and reacts as above. True only
// for the main PIN with the page still there; a judgement that fails is
// logged ("[Lock] PIN check failed: …") and counts as a rejection.
QCoro::Task<bool> judgePinOn(QWidget *page, QString pin, QString component);

// Escape on `panel` with nothing typed leaves the page (back navigation);
// with digits typed it only empties the entry, as the pad does by itself.
void leaveOnEscapeWhenEmpty(facetkit::PinPadPanel *panel);

// Turns the pad's lower-left key into the fingerprint key (28 px, accent)
// that runs `prompt`; `name` is what it reads as.
void showFingerprintKey(facetkit::PinPadPanel *panel, const QString &name, std::function<void()> prompt);

} // namespace corvane
