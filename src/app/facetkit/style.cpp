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

} // namespace facetkit

// ---- adaptive_shell, search_field ----

namespace facetkit {

QColor KitColor::color() const
{
    return color(platform::ui::Theme::instance().brightness());
}

QColor KitColor::color(Brightness brightness) const
{
    QColor c = resolve ? resolve(brightness) : QColor();
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

namespace {
QColor accentColor(Brightness) { return kAccent; }
QColor destructiveColor(Brightness) { return kDestructive; }
QColor whiteColor(Brightness) { return QColor(Qt::white); }
QColor amberAccentColor(Brightness) { return QColor::fromRgba(0xFFFFD740u); }
} // namespace

namespace st {

const AdaptiveShellStyle &adaptiveShell()
{
    static const AdaptiveShellStyle style = [] {
        AdaptiveShellStyle s;
        s.background = {&ListColors::background};
        s.selected = {&accentColor};
        s.divider = {&ListColors::separator};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const FileDropHintStyle &fileDropHint()
{
    static const FileDropHintStyle style = [] {
        FileDropHintStyle s;
        s.icon = {&accentColor};
        return s;
    }();
    return style;
}

const HighlightedTextStyle &highlightedText()
{
    static const HighlightedTextStyle style = [] {
        HighlightedTextStyle s;
        s.mark = {&amberAccentColor, 0.5};
        return s;
    }();
    return style;
}

const TextScaleSheetStyle &textScaleSheet()
{
    static const TextScaleSheetStyle style = [] {
        TextScaleSheetStyle s;
        s.accent = {&accentColor};
        s.divider = {&ListColors::separator};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const SettingsRowStyle &settingsRow()
{
    static const SettingsRowStyle style = [] {
        SettingsRowStyle s;
        s.text = {&ListItemTextColors::itemText};
        s.secondary = {&ListColors::secondary};
        s.destructive = {&destructiveColor};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const SettingsSwitchStyle &settingsSwitch()
{
    static const SettingsSwitchStyle style = [] {
        SettingsSwitchStyle s;
        s.activeTrack = {&accentColor};
        s.thumb = {&whiteColor};
        return s;
    }();
    return style;
}

const SettingsSectionStyle &settingsSection()
{
    static const SettingsSectionStyle style;
    return style;
}

const PaneDividerStyle &paneDivider()
{
    static const PaneDividerStyle style = [] {
        PaneDividerStyle s;
        s.line = {&ListColors::separator};
        return s;
    }();
    return style;
}

const ContentWidthStyle &contentWidth()
{
    static const ContentWidthStyle style;
    return style;
}

const AppBarSearchFieldStyle &appBarSearchField()
{
    static const AppBarSearchFieldStyle style;
    return style;
}

} // namespace st

} // namespace facetkit

// ---- pin_pad.h, auth_scaffold.h -------------------------------------------

namespace facetkit::st {

const PinPadStyle &pinPad()
{
    static const PinPadStyle style = [] {
        PinPadStyle s;
        s.accent = {&accentColor};
        s.keyStates = stateAlphas();
        return s;
    }();
    return style;
}

const PinPadScaffoldStyle &pinPadScaffold()
{
    static const PinPadScaffoldStyle style = [] {
        PinPadScaffoldStyle s;
        s.maxWidth = contentWidth().readingWidth;
        return s;
    }();
    return style;
}

const AuthScaffoldStyle &authScaffold()
{
    static const AuthScaffoldStyle style;
    return style;
}

} // namespace facetkit::st
