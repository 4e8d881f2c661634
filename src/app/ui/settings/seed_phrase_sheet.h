#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

class QLabel;

namespace facetkit {
class QrCodeView;
class SheetTitleBar;
} // namespace facetkit

namespace corvane {

// The seed phrase of the profile: its QR code, the words, a warning, and
// Print and Copy. The words are shown as text that cannot be selected: a
// selection would reach the primary selection at once, where any program
// reads it and no wipe reaches; Copy, which marks the phrase secret and
// wipes it after a minute, stays the one way out.
class SeedPhraseSheet : public QWidget {
    Q_OBJECT
public:
    explicit SeedPhraseSheet(QStringList words, QWidget *parent = nullptr);

    QString phrase() const { return m_words.join(QLatin1Char(' ')); }
    facetkit::QrCodeView *qrCode() const { return m_qr; }
    QLabel *wordsLabel() const { return m_wordsLabel; }

private:
    QStringList m_words;
    facetkit::QrCodeView *m_qr = nullptr;
    QLabel *m_wordsLabel = nullptr;
};

// After the owner's check, reads the phrase and shows it in the sheet. A
// failed read is logged without any word and shows nothing.
QCoro::Task<void> showSeedQr(QPointer<QWidget> context);

} // namespace corvane
