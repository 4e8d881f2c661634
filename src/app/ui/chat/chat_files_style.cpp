/*
 * Each style is built once, on its first call, from a copy of the kit's current style, and later
 * calls return a reference to that same object.
 */
#include "app/ui/chat/chat_files_style.h"

namespace corvane::st {

const FileProgressStyle &fileProgress()
{
    static const FileProgressStyle style = [] {
        FileProgressStyle s;
        s.bar = facetkit::st::linearProgress();
        return s;
    }();
    return style;
}

const facetkit::CheckRowStyle &encryptFileCheck()
{
    static const facetkit::CheckRowStyle style = [] {
        facetkit::CheckRowStyle s = facetkit::st::checkRow();
        s.padding = {};
        s.tintBox = true;
        s.box = {facetkit::KitColor::accent};
        return s;
    }();
    return style;
}

} // namespace corvane::st
