#pragma once

// The look of rendered messages (MessageMarkdownStyle, in style_messages.h).

#include "app/facetkit/style_messages.h"

namespace facetkit {

inline const MessageMarkdownStyle &defaultMessageMarkdownStyle()
{
    return st::messageMarkdown();
}

} // namespace facetkit
