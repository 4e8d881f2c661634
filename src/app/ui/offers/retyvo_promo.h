#pragma once

// After a keyboard-layout conversion in the composer, the maker's layout
// fixer Retyvo may be pointed out: at most once in 30 days, never when it
// is installed.

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

class RetyvoPromo {
public:
    RetyvoPromo() = delete;

    // How long an offer keeps the next one away.
    static constexpr qint64 kOfferWindowMs = 2'592'000'000; // 30 days

    // Run after each successful conversion; completes when the offer, if
    // one was due, has closed.
    static QCoro::Task<void> maybeOfferAfterConversion(QWidget *context);
    // Whether Retyvo is installed, as the host tells; a failing host counts
    // as not installed. Asked once per process.
    static QCoro::Task<bool> isInstalled();
    // The offer: the logo, the text, Close and Visit website.
    static QCoro::Task<void> showPromoSheet(QWidget *context);

    // Tests: forget the cached answer.
    static void resetForTests();
};

} // namespace corvane
