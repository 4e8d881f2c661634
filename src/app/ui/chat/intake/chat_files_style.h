#pragma once

#include "app/facetkit/check_row.h"
#include "app/facetkit/style.h"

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

namespace st {
const DroppedFileListStyle &droppedFileList();
// The "Don't show again" row under the question before a file is sealed.
const facetkit::CheckRowStyle &encryptFileCheck();
} // namespace st

} // namespace corvane
