#include "app/facetkit/style.h"

#include "app/facetkit/tokens.h"

namespace facetkit {

QColor ColorSpec::color() const
{
    return color(platform::ui::Theme::instance().brightness());
}

QColor ColorSpec::color(Brightness brightness) const
{
    QColor c = platform::ui::Theme::color(role, brightness);
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

namespace st {

const StateAlphas &stateAlphas()
{
    static const StateAlphas alphas;
    return alphas;
}

} // namespace st

// ---- app/facetkit/emoji/emoji_picker_screen ----

namespace st {

const EmojiGridStyle &emojiGrid()
{
    static const EmojiGridStyle style = [] {
        EmojiGridStyle s;
        s.currentCategory = kAccent;
        return s;
    }();
    return style;
}

const SkinToneRowStyle &skinToneRow()
{
    static const SkinToneRowStyle style = [] {
        SkinToneRowStyle s;
        s.ring = kAccent;
        return s;
    }();
    return style;
}

} // namespace st

} // namespace facetkit
