#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

class QAbstractButton;

namespace facetkit {
class DecoratedField;
}

namespace corvane {

class AppLocalizations;

// The words of a typed or pasted phrase: lower-cased without regard to the
// interface language (a Turkish "I" stays "i"), split at every run of
// white space (no-break and ideographic spaces included) and commas.
QStringList parseSeedWords(const QString &text);

// What Next does with the field's text.
struct SeedSubmitDecision {
    enum class Kind { derive, wrongCount, checksum };
    Kind kind = Kind::derive;
    int count = 0;       // the number of words found
    QStringList words;   // for derive
};
SeedSubmitDecision seedSubmitDecision(const QString &text);
// The error line of a refusal; empty for derive. It names only the count.
QString seedSubmitError(const SeedSubmitDecision &decision, const AppLocalizations &l10n);

// The phrase field. Every paste (Ctrl+V, Shift+Insert, the context menu, a
// middle click) inserts and then wipes what it read: the clipboard, or the
// primary selection for a middle click. A drop is not a paste and leaves
// the clipboard alone. No input method learns the words.
class SeedPhraseEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SeedPhraseEdit(QWidget *parent = nullptr);

Q_SIGNALS:
    void submitted();

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void dropEvent(QDropEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_dropping = false;
    bool m_middlePaste = false;
};

// The road of onboarding for a user who already has a seed phrase: type,
// paste or scan the 12 words; Next derives and stores the identity and
// leads to the backup restore, with no way back.
class SeedImportScreen : public QWidget {
    Q_OBJECT
public:
    explicit SeedImportScreen(QWidget *parent = nullptr);
    ~SeedImportScreen() override;

    SeedPhraseEdit *field() const { return m_field; }
    facetkit::DecoratedField *decoratedField() const { return m_decorated; }
    QLabel *errorLabel() const { return m_error; }
    QAbstractButton *pasteButton() const { return m_paste; }
    QAbstractButton *scanButton() const { return m_scan; }
    QAbstractButton *nextButton() const { return m_next; }

    QCoro::Task<void> submit();
    void pasteFromButton();
    QCoro::Task<void> scan();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setError(const QString &error);
    void growField();

    SeedPhraseEdit *m_field;
    facetkit::DecoratedField *m_decorated;
    QLabel *m_error;
    QAbstractButton *m_paste;
    QAbstractButton *m_scan = nullptr;
    QAbstractButton *m_next;
    bool m_focusedOnce = false;
};

} // namespace corvane
