#pragma once

#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/style_bars.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace facetkit {

class ScreenBar;

// Makes the icon view of a destination in the given tint. The navigation
// gives the view a fixed box (52 × 48 in the rail, 52 × 32 in the bottom
// bar) and the view draws its icon in the middle, so what it lays over the
// icon (a count badge) may reach the edges of the box without being cut.
// It is called again whenever the navigation is rebuilt (a new selection,
// the other layout). The view ignores the mouse: the item takes the clicks.
using NavIconFactory = std::function<QWidget *(const QColor &tint)>;

// A named kit icon (icons.h) drawn in the middle of its box.
class NavIcon : public QWidget {
    Q_OBJECT
public:
    NavIcon(const QString &name, const QColor &tint, int size = 24, QWidget *parent = nullptr);
    // Where the icon is drawn in the view's current box.
    QRect iconRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QColor m_tint;
    int m_size;
};

NavIconFactory navIcon(const QString &name, int size = 24);

struct NavDestination {
    NavIconFactory icon;
    NavIconFactory selectedIcon; // empty: the icon, in the selected tint
    QString label;
    // False draws the destination disabled: it has nothing to show yet.
    bool enabled = true;
};

struct AdaptiveShellOptions {
    QString title;
    int selectedIndex = 0;
    std::function<void(int)> onSelect;
    QList<NavDestination> destinations;
    QWidget *body = nullptr;
    bool limitBodyWidth = false;
    QList<QWidget *> actions;
    QWidget *leading = nullptr;
    bool hideBar = false;
};

// The frame of the main window: the destinations as a slim rail at the start
// with the screen bar above the body when the window is wide, else the bar
// on top and a bottom navigation bar. The body and the bar are made once and
// only laid out anew when the width crosses the breakpoint, so everything in
// them (typed text, focus, scroll positions) stays as it was. A tap on a
// destination calls onSelect with its index, the selected one included; the
// shell keeps no selection of its own (the owner calls setSelectedIndex).
class AdaptiveShell : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveShell(AdaptiveShellOptions options, const AdaptiveShellStyle &style = st::adaptiveShell(),
                           QWidget *parent = nullptr);

    bool isWide() const { return m_wide; }
    QWidget *body() const { return m_options.body; }
    ContentWidthLimiter *bodyLimiter() const { return m_limiter; }
    ScreenBar *screenBar() const { return m_bar; }
    // The navigation of the current layout: the rail or the bottom bar.
    QWidget *navigation() const;
    // The clickable items of the current navigation, in order.
    QList<QAbstractButton *> navigationItems() const;

    void setSelectedIndex(int index);
    // New destinations (icons with other badges); the navigation is rebuilt.
    void setDestinations(const QList<NavDestination> &destinations);
    // A new screen bar with this title, actions and leading view.
    void setScreenBar(const QString &title, const QList<QWidget *> &actions = {}, QWidget *leading = nullptr);
    void setHideBar(bool hide);
    void setLimitBodyWidth(bool limit);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void relayout();
    void rebuildNavigation();

    AdaptiveShellOptions m_options;
    AdaptiveShellStyle m_style;
    ContentWidthLimiter *m_limiter;
    ScreenBar *m_bar = nullptr;
    QWidget *m_rail;
    QWidget *m_divider;
    QWidget *m_bottomBar;
    bool m_wide = false;
    bool m_built = false;
};

// The cover over a drop area while files are dragged over it: the surface
// at 82 %, the file-download icon and the text in the middle. It follows its
// parent's size and is transparent for the mouse, so the drop target
// beneath keeps the drag.
class FileDropHintOverlay : public QWidget {
    Q_OBJECT
public:
    FileDropHintOverlay(const QString &text, QWidget *dropArea,
                        const FileDropHintStyle &style = st::fileDropHint());

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_text;
    FileDropHintStyle m_style;
};

} // namespace facetkit
