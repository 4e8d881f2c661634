#pragma once

#include "app/facetkit/style_pin.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform::ui {
class Navigator;
}

namespace facetkit {

class MatrixWallpaper;

// Marks the screens of a flow host: an AuthScaffold inside one draws no card
// of its own, since the host's scaffold already draws it.
class AuthEmbeddedScope : public QWidget {
    Q_OBJECT
public:
    explicit AuthEmbeddedScope(QWidget *child = nullptr, QWidget *parent = nullptr);

    // Whether an AuthEmbeddedScope lies above `context`.
    static bool of(const QWidget *context);
};

// The frame of the full-window screens before and around an unlock. Its one inner scaffold (the
// bar, the body and the bottom, on the list background) fills a window
// narrower than 600, and sits in a 480 wide card over the matrix wallpaper
// in a wider one. The inner scaffold is the same widget in both forms, so
// typed text, scroll positions and the focus survive the change.
class AuthScaffold : public QWidget {
    Q_OBJECT
public:
    AuthScaffold(QWidget *appBar, QWidget *body, QWidget *bottom = nullptr,
                 const AuthScaffoldStyle &style = st::authScaffold(), QWidget *parent = nullptr);

    QWidget *appBar() const { return m_appBar; }
    QWidget *body() const { return m_body; }
    QWidget *bottom() const { return m_bottom; }
    // The inner scaffold holding bar, body and bottom.
    QWidget *inner() const { return m_inner; }
    MatrixWallpaper *wallpaper() const { return m_wallpaper; }

    bool showsCard() const { return m_card; }
    // The card's rectangle in this widget; empty in the plain form.
    QRect cardGeometry() const;
    // The size of the card in a window of `window`.
    static QSize cardSize(const QSize &window, const AuthScaffoldStyle &style = st::authScaffold());

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateForm();

    const AuthScaffoldStyle &m_style;
    QPointer<QWidget> m_appBar;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_bottom;
    MatrixWallpaper *m_wallpaper;
    QWidget *m_frame;
    QWidget *m_inner;
    bool m_card = false;
};

// A whole flow (a first setup, a start-up unlock) in one frame: its screens run
// on a navigator of their own inside the host's scaffold, so in a wide
// window the flow lives in one card. A back request on the route holding the
// host walks back through the flow first and leaves it only from its first
// screen.
class AuthFlowHost : public QWidget {
    Q_OBJECT
public:
    explicit AuthFlowHost(QWidget *firstPage, QWidget *parent = nullptr);

    platform::ui::Navigator *navigator() const { return m_navigator; }
    AuthScaffold *scaffold() const { return m_scaffold; }

protected:
    bool event(QEvent *event) override;

private:
    void claimBackRequests();

    AuthScaffold *m_scaffold;
    platform::ui::Navigator *m_navigator;
};

// The first screen of a restarted flow. The kit cannot name the welcome
// screen, so the application installs its factory once at start.
using AuthPageFactory = std::function<QWidget *()>;
void setWelcomePageFactory(AuthPageFactory factory);
// The installed welcome page, made new; nullptr when none is installed.
QWidget *makeWelcomePage();

// Throws away every route of the root navigator above `context` and starts
// again with a flow host on the welcome page (after a wipe or a deleted
// profile). Returns at once. Without an installed welcome page, or outside
// any navigator, a StateError.
void restartAuthFlow(const QWidget *context);

} // namespace facetkit
