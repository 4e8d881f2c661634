#include "app/facetkit/theme.h"

#include "app/facetkit/tokens.h"

#include <QApplication>

namespace facetkit {

using platform::ui::Brightness;
using platform::ui::ColorRole;
using platform::ui::Theme;

SnackBarTheme appSnackBarTheme()
{
    return {};
}

AppTheme buildAppTheme(Brightness brightness)
{
    auto role = [brightness](ColorRole r) { return Theme::color(r, brightness); };
    AppTheme theme;
    theme.brightness = brightness;
    theme.hintColor = role(ColorRole::onSurfaceVariant);
    theme.hintColor.setAlphaF(0.5);
    theme.selectionColor = kAccent;
    theme.selectionColor.setAlphaF(brightness == Brightness::dark ? 0.40 : 0.25);
    theme.appBarIconColor = kAccent;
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
    p.setColor(QPalette::Link, kAccent);
    p.setColor(QPalette::LinkVisited, kAccent);
    p.setColor(QPalette::ToolTipBase, role(ColorRole::inverseSurface));
    p.setColor(QPalette::ToolTipText, role(ColorRole::inverseOnSurface));
    p.setColor(QPalette::Light, role(ColorRole::surfaceBright));
    p.setColor(QPalette::Midlight, role(ColorRole::surfaceContainerHigh));
    p.setColor(QPalette::Mid, role(ColorRole::outlineVariant));
    p.setColor(QPalette::Dark, role(ColorRole::outline));
    p.setColor(QPalette::Shadow, role(ColorRole::shadow));
    QColor disabled = onSurface;
    disabled.setAlphaF(0.38);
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
    QObject::connect(&Theme::instance(), &Theme::changed, &app, apply);
}

} // namespace facetkit
