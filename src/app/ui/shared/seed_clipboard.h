#pragma once

#include <QString>

class QWidget;

namespace corvane {

// Copies a seed phrase to the clipboard, marked as a secret for clipboard
// managers, with the toast that promises the wipe; one minute later the
// clipboard is cleared if it still holds the phrase. A second copy restarts
// the minute. The phrase is also wiped when the program quits, so it is
// never handed to a clipboard manager at exit.
void copySeedToClipboard(QWidget *context, const QString &text);

// Wipes a pending phrase at once: the clipboard (and the primary selection,
// where the platform has one) is emptied where it holds exactly the phrase;
// other text stays. Without a pending phrase it does nothing and reads
// nothing.
void wipeSeedClipboardIfPending();

// Whether a copied phrase waits for its wipe.
bool seedClipboardPending();

} // namespace corvane
