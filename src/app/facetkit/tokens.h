#pragma once

#include "app/facetkit/style.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>

class QWidget;

namespace facetkit {

// The brightness of the current theme.
Brightness currentBrightness();

// List and text colours by the brightness of the theme (the kit roles).
struct ListColors {
    static QColor background(Brightness b = currentBrightness());
    static QColor item(Brightness b = currentBrightness());
    static QColor separator(Brightness b = currentBrightness());
    static QColor secondary(Brightness b = currentBrightness());
};

struct ListItemTextColors {
    static QColor itemText(Brightness b = currentBrightness());
};

// The colour of sheets, cards and popups: the scheme's low surface container.
QColor appBottomSheetColor();

// A font with the colour it is drawn in.
struct TextStyle {
    QFont font;
    QColor color;
};

struct AppFonts {
    // Profile and contact names: small headline at 26, weight 600, on-surface.
    static TextStyle nameStyle(const QWidget *context = nullptr);
};

// The secondary list colour moved 30 % of the way to the item text colour,
// body-medium at weight 300.
TextStyle chatListItemSubtitleStyle(const QWidget *context = nullptr);
// Body-small in the secondary list colour.
TextStyle chatListItemTimeStyle(const QWidget *context = nullptr);

// Gives a label (or any text widget) its text colour. Both text roles take
// it: a label draws with Text where its background role is Base, as inside
// a list or a button.
void setTextColor(QWidget *widget, const QColor &color);

// The one breakpoint of every adaptive screen: at least 600 logical pixels
// wide (600 itself counts).
bool twoPaneLayout(qreal windowWidth);
bool twoPaneLayout(const QWidget *context);

// The bottom inset of the system, but at least 12. Desktop windows have no
// bottom inset of their own.
qreal effectiveBottomPadding(qreal bottomInset = 0);

// The floating button's place: 16 from the right edge and 16 above the
// bottom of the content area (or of the scaffold when nothing lies below).
struct SymmetricEndFloatFabLocation {
    struct Geometry {
        QSizeF scaffoldSize;
        qreal contentBottom;
        QSizeF buttonSize;
    };
    static QPointF getOffset(const Geometry &geometry);
};

// A linear blend from a to b by t.
QColor lerpColor(const QColor &a, const QColor &b, qreal t);

} // namespace facetkit
