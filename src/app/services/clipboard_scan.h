#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// The gate of the automatic clipboard scan: whether the clipboard changed
// since it was last examined (by the host's change count where it reports
// one), and whether a text should be offered or was put there by the
// program itself. Process-wide state, on the event loop's thread.
class ClipboardScan {
public:
    static const QString kChannel; // corvane/clipboard

    ClipboardScan() = delete;

    // True without a count from the host (the remembered text decides then),
    // false when the count is the one examined last.
    static QCoro::Task<bool> hasNewContent();
    // Marks the count that hasNewContent reported as examined.
    static void commitChangeCount();
    static bool shouldProcess(const QString &text);
    // For text the program itself put on the clipboard, or that the user
    // pasted by command: the trimmed text.
    static QString markSeen(const QString &text);

    // Forgets everything; for tests.
    static void resetState();
};

} // namespace corvane
