#include "app/ui/chat/media/media_style.h"

namespace corvane::st {

const MediaBubbleStyle &mediaBubble()
{
    static const MediaBubbleStyle style;
    return style;
}

const MediaViewerStyle &mediaViewer()
{
    static const MediaViewerStyle style;
    return style;
}

} // namespace corvane::st
