#pragma once

// The four-page introduction: what the program is, how two people exchange
// addresses, how a message travels as an envelope, and that companion
// messengers can do the sealing by themselves.

#include <QPointer>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace facetkit {
class PrimaryButton;
class SecondaryButton;
class EdgeFadedVerticalScroll;
} // namespace facetkit

namespace corvane {

class RunsText;

// Shows the walkthrough (a centred card in a window at least 600 wide, a
// full-screen page below that) and completes when it has closed.
QCoro::Task<void> showAppIntroSheet(QWidget *context);
// The one-time offer after onboarding: clears `intro_pending` before
// anything shows, then shows the walkthrough while the context lives.
QCoro::Task<void> maybeShowAppIntro(QWidget *context);

// The walkthrough's page. Steps 0..3; it never goes back.
class AppIntroScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLastStep = 3;

    explicit AppIntroScreen(QWidget *parent = nullptr);

    int step() const { return m_step; }
    bool confirmationOpen() const { return m_confirmOpen; }

    // Next on steps 1–3, "Got it!" on step 4.
    void primaryAction();
    // Every way of closing from outside (the close button, Escape, Back,
    // a click beside the card): asks first, except on the last step.
    void dismissAttempt();

Q_SIGNALS:
    void stepChanged(int step);

private:
    void showStep();
    void close();
    static QCoro::Task<void> askToClose(QPointer<AppIntroScreen> self);
    QWidget *stepContent(int step);
    QWidget *step1();
    QWidget *step2();
    QWidget *step3();
    QWidget *step4();

    int m_step = 0;
    bool m_confirmOpen = false;
    RunsText *m_title = nullptr;
    QVBoxLayout *m_titleSlot = nullptr;
    facetkit::EdgeFadedVerticalScroll *m_scroll = nullptr;
    QWidget *m_dots = nullptr;
    facetkit::SecondaryButton *m_close = nullptr;
    facetkit::PrimaryButton *m_next = nullptr;
};

} // namespace corvane
