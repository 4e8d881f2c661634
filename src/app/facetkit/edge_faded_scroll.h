#pragma once

#include "app/facetkit/style_rows.h"

#include <QScrollArea>

class QApplication;
class QScrollBar;

namespace facetkit {

// Draws a vertical scroll bar as a thin handle in the kit's colours, without
// groove or arrows, in the current theme.
void styleThinScrollBar(QScrollBar *bar, const EdgeFadedScrollStyle &style);

// Gives every scroll bar of the application that nobody styled the kit's
// thin handle, in both orientations, following the theme. Once per
// application; later calls do nothing.
void installThinScrollBars(QApplication &app);
// Stops styling new bars (tests); bars already styled keep their look.
void uninstallThinScrollBars();

// A vertical scroll area that fades its top and bottom edges, each only
// while content lies beyond it. Without content beyond either edge nothing
// is masked at all. Its scroll bar is a thin handle in the kit's colours,
// without arrows.
class EdgeFadedVerticalScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit EdgeFadedVerticalScroll(QWidget *child = nullptr, int fadeExtent = st::edgeFadedScroll().fadeExtent,
                                     QWidget *parent = nullptr,
                                     const EdgeFadedScrollStyle &style = st::edgeFadedScroll());

    int fadeExtent() const { return m_fadeExtent; }
    bool fadesTop() const { return m_fadeTop; }
    bool fadesBottom() const { return m_fadeBottom; }
    bool isMasked() const;

private:
    void scheduleUpdate();
    void updateFade();
    void styleScrollBar();

    const EdgeFadedScrollStyle m_st;

    int m_fadeExtent;
    bool m_fadeTop = false;
    bool m_fadeBottom = false;
    bool m_scheduled = false;
};

} // namespace facetkit
