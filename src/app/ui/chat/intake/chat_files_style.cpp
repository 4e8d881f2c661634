/*
 * Builds the file styles on their first use and hands out references to function-local statics, so
 * callers can keep them while the program runs.
 */
#include "app/ui/chat/intake/chat_files_style.h"

namespace corvane::st {

const DroppedFileListStyle &droppedFileList()
{
    static const DroppedFileListStyle style;
    return style;
}

const facetkit::CheckRowStyle &encryptFileCheck()
{
    static const facetkit::CheckRowStyle style = [] {
        // Starts from the shared row, so fields not set below follow it.
        facetkit::CheckRowStyle s = facetkit::st::checkRow();
        s.padding = {};
        s.tintBox = true;
        s.box = {facetkit::KitColor::accent};
        return s;
    }();
    return style;
}

} // namespace corvane::st
