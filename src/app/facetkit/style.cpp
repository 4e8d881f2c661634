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

// ---- pin_pad.h, auth_scaffold.h -------------------------------------------

#include "app/facetkit/tokens.h"

namespace facetkit::st {

const PinPadStyle &pinPad()
{
    static const PinPadStyle style = [] {
        PinPadStyle s;
        s.accent = kAccent;
        s.keyStates = stateAlphas();
        return s;
    }();
    return style;
}

const PinPadScaffoldStyle &pinPadScaffold()
{
    static const PinPadScaffoldStyle style;
    return style;
}

const AuthScaffoldStyle &authScaffold()
{
    static const AuthScaffoldStyle style;
    return style;
}

} // namespace facetkit::st
