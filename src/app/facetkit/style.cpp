#include "app/facetkit/style.h"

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

} // namespace facetkit
