#pragma once

#include "app/facetkit/style_bars.h"
#include "platform/core/observable.h"

#include <QWidget>

namespace facetkit {

// The width of the list pane of the two-pane screens (chats, settings),
// shared by both and kept across starts under "pane_list_width".
class PaneListWidth {
public:
    static constexpr double kDefault = 320;
    static constexpr double kMin = 260;
    static constexpr double kMax = 500;

    // 320 until a stored width has been loaded; never reset in a process.
    static platform::Observable<double> &value();

    // Reads the stored width once per process (a later call does nothing),
    // limited to 260…500; without one the value stays as it is.
    static void load();
    // Writes the current value as it is, without limits. Throws what the
    // preference store throws.
    static void save();

    // The largest list width a screen of `availableWidth` allows: what
    // leaves the detail pane 320 and the divider 7, within 260…500.
    static double maxFor(double availableWidth);

    // Forgets the loaded flag and goes back to 320 (tests only).
    static void resetForTests();
};

// The boundary between the list pane and the detail pane: a 7-wide strip
// with a 1-wide line in the separator colour. Dragging it moves the list
// width (limited to 260…maximum) on every move and saves it once, on release.
// Where the list lies right of the divider (right to left), the width grows
// as the pointer moves left.
class PaneDragDivider : public QWidget {
    Q_OBJECT
public:
    explicit PaneDragDivider(double maxWidth, const PaneDividerStyle &style = st::paneDivider(),
                             QWidget *parent = nullptr);

    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double maxWidth);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_maxWidth;
    PaneDividerStyle m_style;
    bool m_dragging = false;
    double m_lastX = 0;
};

} // namespace facetkit
