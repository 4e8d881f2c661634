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

// ---- chat_composer, voice_recording_overlay, bubble_appear ----

namespace facetkit {

namespace {
QColor recordingRedColor(Brightness) { return QColor::fromRgba(0xFFFF3B30u); }
} // namespace

namespace st {

const ChatComposerStyle &chatComposer()
{
    static const ChatComposerStyle style = [] {
        ChatComposerStyle s;
        s.fill = {&ListColors::item};
        s.focusBorder = {&accentColor};
        s.divider = {ColorRole::outlineVariant, 0.5};
        s.icon = {ColorRole::onSurfaceVariant};
        s.text = {ColorRole::onSurface};
        s.hint = {ColorRole::onSurfaceVariant, 0.6};
        s.sendFill = {&accentColor};
        s.sendContent = {&whiteColor};
        return s;
    }();
    return style;
}

const VoiceRecordingOverlayStyle &voiceRecordingOverlay()
{
    static const VoiceRecordingOverlayStyle style = [] {
        VoiceRecordingOverlayStyle s;
        s.barFill = {ColorRole::background};
        s.accent = {&accentColor};
        s.recordingRed = {&recordingRedColor};
        s.discardRed = {&destructiveColor};
        s.onAccent = {&whiteColor};
        s.secondary = {ColorRole::onSurfaceVariant};
        s.timerText = {ColorRole::onSurface};
        s.lockFill = {ColorRole::surface};
        s.lockBorder = {ColorRole::outlineVariant};
        s.lockShadow = {ColorRole::shadow, 0.08};
        return s;
    }();
    return style;
}

const BubbleAppearStyle &bubbleAppear()
{
    static const BubbleAppearStyle style;
    return style;
}

} // namespace st

} // namespace facetkit
