#pragma once

#include "app/ui/onboarding/onboarding_style.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace corvane {

// Derives and stores the identity of `words` in a card on the root
// navigator. True when the identity was stored; false when the user closed
// the card after an error.
QCoro::Task<bool> deriveIdentityWithProgress(QWidget *context, QStringList words);

// The card's content: progress while the identity is made, an error view
// with the details, a retry and a mail to support when that failed. It
// cannot be closed while it works.
class DeriveKeysDialog : public QWidget {
    Q_OBJECT
public:
    explicit DeriveKeysDialog(QStringList words, const facetkit::DeriveKeysStyle &style = facetkit::st::deriveKeys(),
                              QWidget *parent = nullptr);
    ~DeriveKeysDialog() override;

    bool isWorking() const { return !m_error; }
    bool detailsExpanded() const { return m_expanded; }
    // The error's text: what the expanded details show and the mail to
    // support carries.
    QString errorText() const { return m_error ? m_errorText : QString(); }
    // What Copy puts on the clipboard: the error's text, an empty line, and
    // the type that was thrown (C++ exceptions carry no stack trace).
    QString details() const;

    QLabel *messageLabel() const { return m_message; }
    QPlainTextEdit *detailsView() const { return m_details; }
    QAbstractButton *detailsButton() const { return m_detailsButton; }
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *retryButton() const { return m_retry; }
    QAbstractButton *supportButton() const { return m_support; }

protected:
    bool event(QEvent *event) override;

private:
    QCoro::Task<void> run();
    void showWorking();
    void showError(std::exception_ptr error);
    void setExpanded(bool expanded);
    void updateDismissal();
    void copyDetails();

    QStringList m_words;
    const facetkit::DeriveKeysStyle &m_style;
    std::exception_ptr m_error;
    QString m_errorText;
    QString m_trace;
    bool m_expanded = false;

    QWidget *m_working;
    QWidget *m_errorView;
    QLabel *m_message;
    QAbstractButton *m_detailsButton;
    QWidget *m_detailsBox;
    QPlainTextEdit *m_details;
    QAbstractButton *m_copy;
    QAbstractButton *m_retry;
    QAbstractButton *m_support;
};

} // namespace corvane
