#pragma once

#include "app/facetkit/check_row.h"
#include "app/facetkit/linear_progress.h"
#include "app/ui/shared/selection_style.h"

#include <QMargins>

namespace corvane {

// The list of dropped files in the question to unlock after a drop: per
// file its kind's icon, a gap and the name on one line.
struct DroppedFileListStyle {
    int iconSize = 20;
    int gap = 8;         // between the icon and the name
    int rowSpacing = 8;  // between two files
    facetkit::ColorSpec icon{facetkit::ColorRole::onSurfaceVariant};
    facetkit::TextRole textRole = facetkit::TextRole::bodyMedium;
    facetkit::ColorSpec text{facetkit::ColorRole::onSurface};
};

// The bar in the composer's place while messages are selected.
struct SelectionBarStyle {
    int height = 48;  // the buttons' row; it grows with the text scale
    int spacing = 12; // between the two buttons
    // Below the buttons the bar keeps the composer's bottom room, so it does
    // not end flush with the window's edge.
    QMargins padding{12, 8, 12, 8};
    // The bar stands in the composer's place over the wallpaper, which must
    // not run through the buttons' labels.
    facetkit::ColorSpec background{facetkit::KitColor::listBackground};
    int iconSize = 18;
    facetkit::ColorSpec content{facetkit::KitColor::accent};
    facetkit::ColorSpec destructive{facetkit::KitColor::destructive};
    qreal disabledAlpha = 0.38;
    int changeMs = 200; // a change of the bar's colours (a selection, a theme)
};

// The metadata sheet: the title, the framed text and the copy button.
struct MessageMetaStyle {
    facetkit::TextRole titleRole = facetkit::TextRole::titleLarge;
    int titleWeight = 600;
    facetkit::ColorSpec title{facetkit::ColorRole::onSurface};
    int gap = 16;
    qreal maxHeightShare = 0.4; // of the window's height
    int radius = 12;
    int border = 1;
    facetkit::ColorSpec frame{facetkit::ColorRole::outlineVariant};
    QMargins textPadding{12, 10, 12, 10};
    int textSize = 13;
    facetkit::ColorSpec text{facetkit::ColorRole::onSurface};
};

namespace st {
const SelectionBarStyle &selectionBar();
const MessageMetaStyle &messageMeta();
const DroppedFileListStyle &droppedFileList();
// The "Don't show again" row under the question before a file is sealed.
const facetkit::CheckRowStyle &encryptFileCheck();
} // namespace st

} // namespace corvane
