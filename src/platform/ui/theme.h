#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;

namespace platform::ui {

enum class Brightness { light, dark };

// The colour roles of the interface theme; both brightnesses are generated
// once from the seed colour (tools/theme_colors).
enum class ColorRole {
    primary, onPrimary, primaryContainer, onPrimaryContainer,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    surface, onSurface, surfaceVariant, onSurfaceVariant,
    surfaceDim, surfaceBright,
    surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
    surfaceContainerHigh, surfaceContainerHighest,
    inverseSurface, inverseOnSurface, inversePrimary,
    outline, outlineVariant, shadow, scrim, surfaceTint,
    background, onBackground,
};
inline constexpr int kColorRoleCount = int(ColorRole::onBackground) + 1;

// The type scale: sizes in logical pixels before any text scaling.
enum class TextRole {
    displayLarge, displayMedium, displaySmall,
    headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall,
    labelLarge, labelMedium, labelSmall,
};

struct TextRoleSpec {
    qreal size;
    int weight;        // CSS weight, 100..900
    qreal lineHeight;  // logical pixels
};

// The process-wide theme: brightness, role colours and text roles. Widgets
// paint with role colours at paint time and repaint on changed().
class Theme : public QObject {
    Q_OBJECT
public:
    static Theme &instance();

    Brightness brightness() const { return m_brightness; }
    bool isDark() const { return m_brightness == Brightness::dark; }
    void setBrightness(Brightness brightness);

    QColor color(ColorRole role) const { return color(role, m_brightness); }
    static QColor color(ColorRole role, Brightness brightness);

    static TextRoleSpec textRole(TextRole role);
    // The font of a text role at `scale` (1 = the interface's own size):
    // Roboto, with the colour emoji font for what Roboto lacks.
    static QFont font(TextRole role, qreal scale = 1.0, int weight = -1);
    static QStringList fontFamilies();

Q_SIGNALS:
    void changed();

private:
    Theme() = default;
    Brightness m_brightness = Brightness::light;
};

// CSS weight (100..900) as QFont::Weight.
QFont::Weight fontWeight(int cssWeight);

} // namespace platform::ui
