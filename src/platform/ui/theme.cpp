#include "platform/ui/theme.h"

#include <QApplication>

namespace platform::ui {

namespace {
#include "platform/ui/theme_palette.inc"
static_assert(std::size(kLightRoles) == kColorRoleCount && std::size(kDarkRoles) == kColorRoleCount);
} // namespace

Theme &Theme::instance()
{
    static Theme *theme = new Theme();
    return *theme;
}

void Theme::setBrightness(Brightness brightness)
{
    if (m_brightness == brightness)
        return;
    m_brightness = brightness;
    Q_EMIT changed();
}

QColor Theme::color(ColorRole role, Brightness brightness)
{
    const auto *table = brightness == Brightness::dark ? kDarkRoles : kLightRoles;
    return QColor::fromRgba(table[int(role)]);
}

TextRoleSpec Theme::textRole(TextRole role)
{
    switch (role) {
    case TextRole::displayLarge: return {57, 400, 64};
    case TextRole::displayMedium: return {45, 400, 52};
    case TextRole::displaySmall: return {36, 400, 44};
    case TextRole::headlineLarge: return {32, 400, 40};
    case TextRole::headlineMedium: return {28, 400, 36};
    case TextRole::headlineSmall: return {24, 400, 32};
    case TextRole::titleLarge: return {22, 400, 28};
    case TextRole::titleMedium: return {16, 500, 24};
    case TextRole::titleSmall: return {14, 500, 20};
    case TextRole::bodyLarge: return {16, 400, 24};
    case TextRole::bodyMedium: return {14, 400, 20};
    case TextRole::bodySmall: return {12, 400, 16};
    case TextRole::labelLarge: return {14, 500, 20};
    case TextRole::labelMedium: return {12, 500, 16};
    case TextRole::labelSmall: return {11, 500, 16};
    }
    return {14, 400, 20};
}

QStringList Theme::fontFamilies()
{
    // Roboto has no Arabic or Bengali letters. Named here, the script fonts are
    // found for those runs before the system's own fallback (a sans whose
    // Arabic spacing breaks words apart, and nothing at all for Bengali).
    // Noto Sans Arabic also carries the Persian letters and digits.
    return {QStringLiteral("Roboto"), QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Sans Bengali")};
}

QFont::Weight fontWeight(int cssWeight)
{
    return QFont::Weight(qBound(100, cssWeight, 900));
}

QFont Theme::font(TextRole role, qreal scale, int weight)
{
    const TextRoleSpec spec = textRole(role);
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPixelSize(qMax(1, qRound(spec.size * scale)));
    font.setWeight(fontWeight(weight > 0 ? weight : spec.weight));
    return font;
}

} // namespace platform::ui
