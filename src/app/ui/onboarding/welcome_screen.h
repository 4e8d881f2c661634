#pragma once

#include "app/ui/onboarding/onboarding_style.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;

namespace corvane {

// A link of the agreement line: its text in the sentence and where it leads.
struct AgreementLink {
    QString label;
    QUrl address;
};

// A piece of the agreement line: plain text, or a link's label with its
// address.
struct AgreementRun {
    QString text;
    QUrl link; // empty for plain text

    bool isLink() const { return !link.isEmpty(); }
    friend bool operator==(const AgreementRun &, const AgreementRun &) = default;
};

// Splits `sentence` into plain runs and link runs. Links follow the order in
// which their labels first occur in the sentence, whatever order a language
// puts them in; a label the sentence lacks leaves its link out, and a label
// that occurs twice is a link only where it occurs first.
QList<AgreementRun> agreementRuns(const QString &sentence, const QList<AgreementLink> &links);

// The terms of use and the privacy policy on the product's web site.
QList<AgreementLink> agreementLinks(const QWidget *context);

// The agreement line: one centred paragraph whose links are painted into
// it, so that each link's tap area can reach a little beyond its text.
// Tab moves through the links; Enter or Space opens the focused one.
class PrivacyAgreementText : public QWidget {
    Q_OBJECT
public:
    using OpenLink = std::function<void(const QUrl &)>;

    PrivacyAgreementText(QList<AgreementRun> runs, OpenLink onOpen,
                         const facetkit::WelcomeStyle &style = facetkit::st::welcome(), QWidget *parent = nullptr);
    ~PrivacyAgreementText() override;

    const QList<AgreementRun> &runs() const { return m_runs; }
    // The link runs' indices in runs(), in reading order.
    QList<int> linkRuns() const;
    // Where the label of a link run is drawn, and where a tap opens it.
    QList<QRectF> labelRects(int run) const;
    QList<QRectF> tapRects(int run) const;
    // The link run under `point`, or -1.
    int linkAt(const QPointF &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Layout;
    std::unique_ptr<Layout> layoutFor(int width) const;
    void relayout();
    void setHovered(int run);

    QList<AgreementRun> m_runs;
    OpenLink m_onOpen;
    const facetkit::WelcomeStyle &m_style;
    std::unique_ptr<Layout> m_layout;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_focused = -1;
};

// The first page of onboarding: the product's name and logo, the agreement
// line, and the ways into a profile.
class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeScreen(QWidget *parent = nullptr);

    PrivacyAgreementText *agreement() const { return m_agreement; }
    QAbstractButton *createKeyButton() const { return m_create; }
    QAbstractButton *importSeedButton() const { return m_import; }

private:
    void openAgreementLink(const QUrl &url);

    PrivacyAgreementText *m_agreement;
    QAbstractButton *m_create;
    QAbstractButton *m_import;
};

} // namespace corvane
