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

// ---- chat_composer, voice_recording_overlay, bubble_appear ----

#include "app/facetkit/tokens.h"

namespace facetkit::st {

namespace {
QColor accent(Brightness) { return kAccent; }
QColor white(Brightness) { return QColor(Qt::white); }
QColor destructive(Brightness) { return kDestructive; }
QColor recordingRed(Brightness) { return QColor::fromRgba(0xFFFF3B30u); }
QColor listItem(Brightness b) { return ListColors::item(b); }
} // namespace

const ChatComposerStyle &chatComposer()
{
    static const ChatComposerStyle style = [] {
        ChatComposerStyle s;
        s.fill = listItem;
        s.focusBorder = accent;
        s.divider = {ColorRole::outlineVariant, 0.5};
        s.icon = {ColorRole::onSurfaceVariant};
        s.text = {ColorRole::onSurface};
        s.hint = {ColorRole::onSurfaceVariant, 0.6};
        s.sendFill = accent;
        s.sendContent = white;
        return s;
    }();
    return style;
}

const VoiceRecordingOverlayStyle &voiceRecordingOverlay()
{
    static const VoiceRecordingOverlayStyle style = [] {
        VoiceRecordingOverlayStyle s;
        s.barFill = {ColorRole::background};
        s.accent = accent;
        s.recordingRed = recordingRed;
        s.discardRed = destructive;
        s.onAccent = white;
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

} // namespace facetkit::st
