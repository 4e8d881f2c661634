#pragma once

// The look of the pills over a message list: the date chips, the unread
// divider, the hint of an empty list and the companion promo.

#include "app/facetkit/style.h"

#include <QMargins>

namespace corvane {

struct ChatPillStyle {
    facetkit::FixedColor neutral;
    facetkit::ColorSpec neutralText;
    facetkit::Role accent = facetkit::KitColor::accent;
    facetkit::ColorSpec accentText;
    qreal radius = 0;
    QMargins padding;
    platform::ui::TextRole textRole = platform::ui::TextRole::labelSmall;
    int spacing = 0; // above and below a chip or the divider

    // The hint instead of an empty list.
    int hintMaxWidth = 0;
    int hintMargin = 0;
    platform::ui::TextRole hintRole = platform::ui::TextRole::bodyMedium;

    // The companion promo under the hand-out message.
    qreal promoRadius = 0;
    QMargins promoPadding;
    int promoLogo = 0;
    int promoClose = 0;
    int promoGap = 0;
};

namespace st {
const ChatPillStyle &chatPill();
} // namespace st

} // namespace corvane
