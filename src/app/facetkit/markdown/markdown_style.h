#pragma once

// The look of rendered messages (MessageMarkdownStyle, in style.h).

#include "app/facetkit/style.h"

namespace facetkit {

inline const MessageMarkdownStyle &defaultMessageMarkdownStyle()
{
    return st::messageMarkdown();
}

} // namespace facetkit
