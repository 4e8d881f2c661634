#pragma once

#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

class QAbstractButton;
class QCheckBox;

namespace corvane {

class SeedWordsView;

// Creates a new key: shows a new 12-word phrase for writing down, offers to
// copy it, and derives and stores the identity once the user confirms the
// phrase is written down. Each screen makes one phrase of its own; leaving
// the screen wipes a copied phrase from the clipboard.
class SeedCreateScreen : public QWidget {
    Q_OBJECT
public:
    explicit SeedCreateScreen(QWidget *parent = nullptr);
    ~SeedCreateScreen() override;

    const QStringList &words() const { return m_words; }
    SeedWordsView *wordsView() const { return m_wordsView; }
    QCheckBox *acknowledgeBox() const { return m_acknowledge; }
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *printButton() const { return m_print; }
    QAbstractButton *nextButton() const { return m_next; }

private:
    void setAcknowledged(bool acknowledged);
    QCoro::Task<void> deriveAndContinue();

    QStringList m_words;
    SeedWordsView *m_wordsView;
    QCheckBox *m_acknowledge;
    QAbstractButton *m_copy;
    QAbstractButton *m_print;
    QAbstractButton *m_next;
};

} // namespace corvane
