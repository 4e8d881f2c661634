/*
 * Builds the application palette for one brightness from role colours, the kit's accent and style
 * values, and keeps the application on it. buildAppTheme only returns a value; applyAppTheme uses
 * it once at the start and again on each Theme::changed, reading the brightness anew. The font,
 * the keyboard focus handling and the thin scroll bars are set up just once.
 */
#include "app/facetkit/theme.h"

#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/keyboard_focus.h"
#include "app/facetkit/style.h"
#include "app/facetkit/tokens.h"

#include <QApplication>

namespace facetkit {

using platform::ui::Brightness;
using platform::ui::ColorRole;
using platform::ui::Theme;

// The empty braces take the defaults of SnackBarTheme: floating, with a corner radius of 8.
SnackBarTheme appSnackBarTheme()
{
    return {};
}

AppTheme buildAppTheme(Brightness brightness)
{
    // Binds the brightness asked for, so a theme can be built for a brightness other than the
    // current one.
    auto role = [brightness](ColorRole r) { return Theme::color(r, brightness); };
    const AppThemeStyle &style = st::appTheme();
    const QColor accent = Role(KitColor::accent).color(brightness);
    AppTheme theme;
    theme.brightness = brightness;
    theme.hintColor = style.hint.color(brightness);
    theme.selectionColor =
        faded(accent, brightness == Brightness::dark ? style.selectionAlphaDark : style.selectionAlphaLight);
    theme.appBarIconColor = accent;
    theme.snackBar = appSnackBarTheme();

    QPalette &p = theme.palette;
    const QColor onSurface = role(ColorRole::onSurface);
    p.setColor(QPalette::Window, role(ColorRole::surface));
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, ListColors::item(brightness));
    p.setColor(QPalette::AlternateBase, role(ColorRole::surfaceContainer));
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::PlaceholderText, theme.hintColor);
    p.setColor(QPalette::Button, role(ColorRole::surfaceContainerHigh));
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, role(ColorRole::error));
    // Selected text keeps its own colour over the translucent accent.
    p.setColor(QPalette::Highlight, theme.selectionColor);
    p.setColor(QPalette::HighlightedText, onSurface);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent);
    p.setColor(QPalette::ToolTipBase, role(ColorRole::inverseSurface));
    p.setColor(QPalette::ToolTipText, role(ColorRole::inverseOnSurface));
    p.setColor(QPalette::Light, role(ColorRole::surfaceBright));
    p.setColor(QPalette::Midlight, role(ColorRole::surfaceContainerHigh));
    p.setColor(QPalette::Mid, role(ColorRole::outlineVariant));
    p.setColor(QPalette::Dark, role(ColorRole::outline));
    p.setColor(QPalette::Shadow, role(ColorRole::shadow));
    const QColor disabled = faded(onSurface, style.states.disabledContent);
    // setColor without a group writes the active, inactive and disabled groups alike, so these
    // three overrides have to come after the general ones or they would be lost.
    for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabled);
    return theme;
}

void applyAppTheme(QApplication &app)
{
    auto apply = [&app] {
        app.setPalette(buildAppTheme(Theme::instance().brightness()).palette);
    };
    QFont font = Theme::font(platform::ui::TextRole::bodyMedium);
    QApplication::setFont(font);
    apply();
    KeyboardFocus::install(app);
    installThinScrollBars(app);
    // The application is the context object: the connection ends with it, so the reference held by
    // apply is not used afterwards.
    QObject::connect(&Theme::instance(), &Theme::changed, &app, apply);
}

} // namespace facetkit
