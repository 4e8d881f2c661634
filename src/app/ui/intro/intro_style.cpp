/*
 * Hands out the default metrics, each struct built once on first call and shared.
 */
#include "app/ui/intro/intro_style.h"

namespace corvane::st {

const AppIntroStyle &appIntro()
{
    static const AppIntroStyle style;
    return style;
}

const IntroMockStyle &introMock()
{
    static const IntroMockStyle style;
    return style;
}

} // namespace corvane::st
