#pragma once

#include "app/facetkit/check_row.h"
#include "app/facetkit/linear_progress.h"
#include "app/facetkit/style.h"

#include <QMargins>

namespace corvane {

// The progress sheet of long file work: the title, the bar, and with a
// known size a row of the bytes done and the time left under it.
struct FileProgressStyle {
    QMargins bodyInsets{16, 8, 16, 0};
    facetkit::TextRole titleRole = facetkit::TextRole::headlineSmall;
    int titleWeight = 600;
    facetkit::ColorSpec title{facetkit::ColorRole::onSurface};
    int titleGap = 20;   // between the title and the bar
    int detailGap = 8;   // between the bar and the row under it
    int bottomGap = 20;
    facetkit::TextRole detailRole = facetkit::TextRole::bodySmall;
    facetkit::ColorSpec detail{facetkit::KitColor::listSecondary};
    facetkit::LinearProgressStyle bar;
};

namespace st {
const FileProgressStyle &fileProgress();
// The "Don't show again" row under the question before a file is sealed.
const facetkit::CheckRowStyle &encryptFileCheck();
} // namespace st

} // namespace corvane
