#pragma once

#include "platform/ui/navigator.h"
#include "platform/ui/theme.h"

namespace testing_support {

// Puts the theme's brightness and the navigator's animations back as they
// were when it goes out of scope, also when a test stops half way, so no
// test sees what another one changed process-wide.
class UiStateGuard {
public:
    UiStateGuard()
        : m_brightness(platform::ui::Theme::instance().brightness()),
          m_animations(platform::ui::Navigator::animationsEnabled())
    {
    }
    ~UiStateGuard()
    {
        platform::ui::Theme::instance().setBrightness(m_brightness);
        platform::ui::Navigator::setAnimationsEnabled(m_animations);
    }
    UiStateGuard(const UiStateGuard &) = delete;
    UiStateGuard &operator=(const UiStateGuard &) = delete;

private:
    platform::ui::Brightness m_brightness;
    bool m_animations;
};

} // namespace testing_support
