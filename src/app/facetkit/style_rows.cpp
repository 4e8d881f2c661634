/*
 * Supplies the default look of list sections, settings rows, the edge-faded scroll area and the
 * message list. Each accessor builds its struct once, on the first call, and then returns a const
 * reference to that same object. Members not set here keep the initialisers of the header, so a
 * default may live in either place.
 */
#include "app/facetkit/style_rows.h"

namespace facetkit::st {

const ListSectionStyle &listSection()
{
    // The divider indent of 52 equals the settings row's left padding 16 + icon 24 + leading gap
    // 12, and the plain indent equals that padding alone; change them together.
    static const ListSectionStyle style{
        .radius = 12,
        .margin = {12, 0, 12, 0},
        .card = {KitColor::listItem},
        .behind = {KitColor::listBackground},
        .borderWidth = 1,
        .divider = {KitColor::listSeparator},
        .dividerIndent = 52,
        .dividerPlainIndent = 16,
        .dividerEndIndent = 16,
        .headerRole = TextRole::labelLarge,
        .headerWeight = 400,
        .headerText = {KitColor::listItemText},
        .headerPadding = {16, 2, 16, 1},
        .headerMinHeight = 24,
    };
    return style;
}

const ListTextStyle &listText()
{
    static const ListTextStyle style{
        .nameSize = 26, .nameWeight = 600, .name = {ColorRole::onSurface}, .subtitleWeight = 300, .subtitleMix = 0.3};
    return style;
}

const SettingsRowStyle &settingsRow()
{
    // Only the members without a value in the header are filled in; padding, gaps and text roles
    // come from there.
    static const SettingsRowStyle style = [] {
        SettingsRowStyle s;
        s.text = {KitColor::listItemText};
        s.secondary = {KitColor::listSecondary};
        s.destructive = {KitColor::destructive};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const SettingsSwitchStyle &settingsSwitch()
{
    static const SettingsSwitchStyle style = [] {
        SettingsSwitchStyle s;
        s.activeTrack = {KitColor::accent};
        s.thumb = {KitColor::onAccent};
        return s;
    }();
    return style;
}

const SettingsSectionStyle &settingsSection()
{
    static const SettingsSectionStyle style;
    return style;
}

const EdgeFadedScrollStyle &edgeFadedScroll()
{
    static const EdgeFadedScrollStyle style{
        .fadeExtent = 24,
        .handleWidth = 6,
        .handleMinLength = 32,
        .handleMargin = 2,
        .handle = {ColorRole::onSurfaceVariant, 0.38},
        .handleActive = {ColorRole::onSurfaceVariant, 0.6},
    };
    return style;
}

const MessageListViewStyle &messageListView()
{
    // The scroll bar style is copied from edgeFadedScroll(), whose own static is built first if
    // needed.
    static const MessageListViewStyle style{
        .paddingTop = 8,
        .paddingBottom = 8,
        .spacing = 0,
        .buildMargin = 400,
        .lineStep = 20,
        .scrollBar = edgeFadedScroll(),
    };
    return style;
}

} // namespace facetkit::st
