#include "app/facetkit/style.h"

#include "app/facetkit/control_styles.h"
#include "app/facetkit/tokens.h"

namespace facetkit {

using platform::ui::Theme;

namespace {

// The colours the design fixes: the accent of the whole program (the same
// in both brightnesses), and the grey list surfaces, which are a touch
// cooler than the scheme's neutral ones.
FixedColor fixedColor(KitColor color)
{
    switch (color) {
    case KitColor::accent: return {0xFF326AFBu, 0xFF326AFBu};
    case KitColor::onAccent: return {0xFFFFFFFFu, 0xFFFFFFFFu};
    case KitColor::quoteAccent: return {0xFFAB23D8u, 0xFFAB23D8u};
    case KitColor::destructive: return {0xFFDE3B3Bu, 0xFFDE3B3Bu};
    case KitColor::listBackground: return {0xFFF1F1F3u, 0xFF010102u};
    case KitColor::listItem: return {0xFFFCFCFFu, 0xFF17171Au};
    case KitColor::listSeparator: return {0xFFE4E4E7u, 0xFF3A3A3Du};
    case KitColor::listSecondary: return {0xFF8B8B8Eu, 0xFF99999Eu};
    case KitColor::listItemText: return {0xFF010102u, 0xFFFAFAFFu};
    case KitColor::searchHighlight: return {0xFFFFD740u, 0xFFFFD740u};
    }
    return {};
}

} // namespace

QColor FixedColor::color(Brightness brightness) const
{
    return QColor::fromRgba(brightness == Brightness::dark ? dark : light);
}

QColor Role::color() const
{
    return color(Theme::instance().brightness());
}

QColor Role::color(Brightness brightness) const
{
    return m_isKit ? fixedColor(m_kit).color(brightness) : Theme::color(m_scheme, brightness);
}

QColor kitColor(KitColor color)
{
    return Role(color).color();
}

QColor ColorSpec::color() const
{
    return color(Theme::instance().brightness());
}

QColor ColorSpec::color(Brightness brightness) const
{
    return faded(role.color(brightness), alpha);
}

QColor faded(QColor color, qreal alpha)
{
    if (alpha != 1.0)
        color.setAlphaF(color.alphaF() * alpha);
    return color;
}

qreal StateAlphas::overlay(bool isPressed, bool isFocused, bool isHovered) const
{
    if (isPressed)
        return pressed;
    if (isFocused)
        return focus;
    return isHovered ? hover : 0.0;
}

namespace st {

const StateAlphas &stateAlphas()
{
    static const StateAlphas alphas{
        .hover = 0.08, .focus = 0.10, .pressed = 0.10, .disabledContent = 0.38, .disabledContainer = 0.12};
    return alphas;
}

const AppThemeStyle &appTheme()
{
    static const AppThemeStyle style{
        .hint = {ColorRole::onSurfaceVariant, 0.5},
        .selectionAlphaLight = 0.25,
        .selectionAlphaDark = 0.40,
        .states = stateAlphas(),
    };
    return style;
}

const ButtonStyle &primaryButton()
{
    static const ButtonStyle style{
        .height = 48,
        .iconSize = 26,
        .gap = 8,
        .padding = 48,
        .labelRoom = 24,
        .margin = {12, 0, 12, 0},
        .textRole = TextRole::bodyLarge,
        .textWeight = 600,
        .spinnerStroke = 2,
        .borderWidth = 0,
        .fill = {KitColor::accent},
        .content = {KitColor::onAccent},
        .overlay = {KitColor::onAccent},
        .disabled = {ColorRole::onSurface},
        .states = stateAlphas(),
        .onDarkContent = {KitColor::onAccent},
        .onDarkBorder = {KitColor::onAccent, 0.9},
        .onDarkBorderWidth = 2,
    };
    return style;
}

const ButtonStyle &secondaryButton()
{
    static const ButtonStyle style = [] {
        ButtonStyle s = primaryButton();
        s.borderWidth = 1;
        s.content = s.fill;
        s.overlay = s.fill;
        s.states.focus = s.states.hover;
        return s;
    }();
    return style;
}

const ProgressRingStyle &progressRing()
{
    static const ProgressRingStyle style{
        .diameter = 26, .stroke = 2, .color = {KitColor::onAccent}, .turnMs = 1600};
    return style;
}

const BadgeStyle &badge()
{
    static const BadgeStyle style{
        .height = 18,
        .minWidth = 18,
        .sidePadding = 10,
        .radius = 9,
        .ring = 1.5,
        .textRole = TextRole::labelSmall,
        .textWeight = 600,
        .fill = {KitColor::accent},
        .text = {KitColor::onAccent},
    };
    return style;
}

const BarStyle &bar()
{
    static const BarStyle style{
        .iconSize = 24,
        .iconButton = 48,
        .compactPadding = 8,
        .backArrowStroke = 2,
        .background = {KitColor::listBackground},
        .icon = {KitColor::accent},
        .disabledIcon = {ColorRole::outline},
        .overlay = {KitColor::accent},
        .states = {.hover = 0.08, .focus = 0.08, .pressed = 0.12},
        .titleRole = TextRole::titleLarge,
        .titleSpacing = 16,
        .titleGap = 8,
        .actionInset = 4,
    };
    return style;
}

const ActionChipStyle &actionChip()
{
    static const ActionChipStyle style{
        .side = 48,
        .radius = 14,
        .iconSize = 22,
        .labelPixelSize = 18,
        .textRole = TextRole::bodyLarge,
        .textWeight = 600,
        .background = {ColorRole::surfaceContainerHighest},
        .content = {ColorRole::onSurfaceVariant},
        .overlay = {ColorRole::onSurface},
        .states = {.hover = 0.10, .focus = 0.12, .pressed = 0.10},
        .pressedSplash = 0.18,
        .hoverTipMs = 400,
        .longPressMs = 500,
    };
    return style;
}

const FabStyle &fab()
{
    // The overlays are 20 and 26 of 255, as the button has always drawn them.
    static const FabStyle style{
        .side = 56,
        .radius = 16,
        .iconSize = 24,
        .plusStroke = 2,
        .plusInset = 5,
        .fill = {KitColor::accent},
        .content = {KitColor::onAccent},
        .shadow = {ColorRole::shadow, 40 / 255.0},
        .shadowOffset = 1,
        .states = {.hover = 20 / 255.0, .focus = 20 / 255.0, .pressed = 26 / 255.0},
    };
    return style;
}

const FieldStyle &field()
{
    static const FieldStyle style{
        .fill = {KitColor::listItem},
        .border = {ColorRole::outlineVariant},
        .focusedBorder = {KitColor::accent},
        .errorBorder = {ColorRole::error},
        .borderWidth = 0.5,
        .errorBorderWidth = 1.0,
        .radius = 8,
        .padding = {12, 14, 12, 14},
        .densePadding = {12, 8, 12, 8},
        .iconSpacing = 8,
        .textRole = TextRole::bodyLarge,
        .hint = {ColorRole::onSurfaceVariant, 0.5},
        .caret = {KitColor::accent},
        .caretWidth = 2,
        .captionRole = TextRole::bodyLarge,
        .captionStartInset = 6,
        .captionBottom = 5,
    };
    return style;
}

const ListSectionStyle &listSection()
{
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

const ChipsHaloStyle &chipsHalo()
{
    static const ChipsHaloStyle style{.padding = 4, .radius = 12, .backdrop = {ColorRole::surface, 0.85}};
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

const JumboEmojiStyle &jumboEmoji()
{
    static const JumboEmojiStyle style{.one = 56, .two = 44, .three = 36};
    return style;
}

const MatrixWallpaperStyle &matrixWallpaper()
{
    static const MatrixWallpaperStyle style{
        .background = {0xFFEDF5ECu, 0xFF0A120Bu},
        .glyph = {0xFF14813Bu, 0xFF41FF6Au},
        .columnWidth = 14,
        .rowHeight = 16,
        .glyphPixelSize = 13,
        .glyphWeight = 600,
        .glyphInset = 2,
    };
    return style;
}

const ListTextStyle &listText()
{
    static const ListTextStyle style{
        .nameSize = 26, .nameWeight = 600, .name = {ColorRole::onSurface}, .subtitleWeight = 300, .subtitleMix = 0.3};
    return style;
}

const MessageMarkdownStyle &messageMarkdown()
{
    static const MessageMarkdownStyle style = [] {
        MessageMarkdownStyle s;
        s.link = {KitColor::accent};
        s.quoteAccent = {KitColor::quoteAccent};
        s.referenceFontSize = 14;
        s.paragraphGap = 8;
        s.lineGap = 4;
        s.headingScales[0] = 1.3;
        s.headingScales[1] = 1.2;
        s.headingScales[2] = 1.1;
        s.headingWeight = 700;
        s.monospaceFamily = QStringLiteral("monospace");
        s.boxRadius = 6;
        s.quoteBar = 3;
        s.quotePadStart = 10;
        s.quotePadTop = 4;
        s.quotePadEnd = 6;
        s.quotePadBottom = 4;
        s.quoteMargin = 2;
        s.quoteCodeAlpha = 0.12;
        s.codePadX = 8;
        s.codePadY = 6;
        s.codeMargin = 4;
        s.ruleThickness = 1;
        s.ruleMargin = 6;
        s.ruleAlpha = 0.4;
        s.cellPadX = 8;
        s.cellPadY = 4;
        s.gridLine = 0.5;
        s.gridMargin = 4;
        s.gridBorderAlpha = 0.3;
        s.gridHeaderAlpha = 0.08;
        s.bulletColumn = 18;
        s.numberColumn = 26;
        s.markerGap = 4;
        s.itemGap = 2;
        s.bullets[0] = QStringLiteral("•");
        s.bullets[1] = QStringLiteral("◦");
        s.bullets[2] = QStringLiteral("▪");
        s.taskChecked = QStringLiteral("☑ ");
        s.taskOpen = QStringLiteral("☐ ");
        s.quoteTextMixDark = 0.14;
        s.quoteTextMixLight = 0.10;
        s.quoteBarAlphaDark = 0.70;
        s.quoteBarAlphaLight = 0.60;
        s.quoteTintAlphaDark = 0.16;
        s.quoteTintAlphaLight = 0.10;
        s.codeBackgroundAlpha = 0.10;
        return s;
    }();
    return style;
}

const SpellChipStyle &spellChip()
{
    static const SpellChipStyle style{
        .chipHeight = 32,
        .chipMinWidth = 50,
        .chipPaddingX = 10,
        .closeWidth = 48,
        .closeIconSize = 16,
        .closeIconStroke = 1.75,
        .borderWidth = 1,
        .textWeight = 400,
        .textRole = TextRole::labelLarge,
        .spacing = 8,
        .runSpacing = 6,
        .rowPadding = {10, 6, 10, 6},
        .shadowBlur = 6,
        .shadowOffsetY = 1.5,
        .shadow = {ColorRole::shadow, 0.45},
    };
    return style;
}

} // namespace st

QColor SpellChipStyle::color(ColorRole role) const
{
    return Theme::instance().color(role);
}

QColor SpellChipStyle::restingBackground() const
{
    return color(Theme::instance().isDark() ? restingBackgroundDark : restingBackgroundLight);
}

QColor SpellChipStyle::activeTextColor() const
{
    return Theme::color(activeText, activeTextScheme);
}

QColor SpellChipStyle::shadowColor() const
{
    return shadow.color();
}

// ---- Styles of further kit widgets follow, one block per widget file ----

} // namespace facetkit

// ---- adaptive_shell, search_field ----

namespace facetkit {

namespace st {

const AdaptiveShellStyle &adaptiveShell()
{
    static const AdaptiveShellStyle style = [] {
        AdaptiveShellStyle s;
        s.background = {KitColor::listBackground};
        s.selected = {KitColor::accent};
        s.divider = {KitColor::listSeparator};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const FileDropHintStyle &fileDropHint()
{
    static const FileDropHintStyle style = [] {
        FileDropHintStyle s;
        s.icon = {KitColor::accent};
        return s;
    }();
    return style;
}

const HighlightedTextStyle &highlightedText()
{
    static const HighlightedTextStyle style = [] {
        HighlightedTextStyle s;
        s.mark = {KitColor::searchHighlight, 0.5};
        return s;
    }();
    return style;
}

const TextScaleSheetStyle &textScaleSheet()
{
    static const TextScaleSheetStyle style = [] {
        TextScaleSheetStyle s;
        s.accent = {KitColor::accent};
        s.divider = {KitColor::listSeparator};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const SettingsRowStyle &settingsRow()
{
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

const PaneDividerStyle &paneDivider()
{
    static const PaneDividerStyle style = [] {
        PaneDividerStyle s;
        s.line = {KitColor::listSeparator};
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

// ---- sheet_surface.h, sheets.h, sheet_blocks.h, popup_menu.h ----

namespace st {

const SheetSurfaceStyle &sheetCard()
{
    // Elevation 6: a shadow of about 12 px blur, dropped by 3.
    static const SheetSurfaceStyle style{.topRadius = 14, .bottomRadius = 14, .shadowBlur = 12, .shadowOffsetY = 3};
    return style;
}

const SheetsStyle &sheets()
{
    static const SheetsStyle style{
        .card = sheetCard(),
        .sheet = {.topRadius = 16, .bottomRadius = 0},
    };
    return style;
}

const SheetHandleStyle &sheetHandle()
{
    static const SheetHandleStyle style;
    return style;
}

const SheetBodyStyle &sheetBody()
{
    static const SheetBodyStyle style;
    return style;
}

const SheetInfoIconStyle &sheetInfoIcon()
{
    static const SheetInfoIconStyle style;
    return style;
}

const SheetTitleBarStyle &sheetTitleBar()
{
    static const SheetTitleBarStyle style{.states = stateAlphas()};
    return style;
}

const SheetMenuStyle &sheetMenu()
{
    static const SheetMenuStyle style{.states = stateAlphas()};
    return style;
}

const ConfirmSheetStyle &confirmSheet()
{
    static const ConfirmSheetStyle style;
    return style;
}

const InfoSheetStyle &infoSheet()
{
    static const InfoSheetStyle style;
    return style;
}

const PopupMenuStyle &popupMenu()
{
    static const PopupMenuStyle style{.card = sheetCard()};
    return style;
}

} // namespace st

// ---- app/facetkit/emoji/emoji_picker_screen ----

namespace st {

const EmojiGridStyle &emojiGrid()
{
    static const EmojiGridStyle style{
        .glyphSize = 28,
        .targetCellWidth = 44,
        .minColumns = 6,
        .maxColumns = 14,
        .cardMargin = 12,
        .cardInset = 8,
        .cardRadius = 12,
        .cellRadius = 8,
        .sectionGap = 6,
        .topSpace = 6,
        .bottomSpace = 16,
        .emptyPadding = 24,
        .iconSize = 24,
        .loading = [] {
            ProgressRingStyle ring = progressRing();
            ring.color = {KitColor::accent};
            return ring;
        }(),
        .background = {KitColor::listBackground},
        .card = {KitColor::listItem},
        .text = {KitColor::listItemText},
        .icon = {ColorRole::onSurface},
        .ink = {ColorRole::onSurface},
        .states = stateAlphas(),
        .currentCategory = {KitColor::accent},
        .tooltipDelayMs = 600,
        .longPressMs = 500,
        .searchPauseMs = 120,
        .jumpDurationMs = 220,
    };
    return style;
}

const SkinToneRowStyle &skinToneRow()
{
    static const SkinToneRowStyle style{
        .cellSize = 48,
        .glyphSize = 28,
        .ringWidth = 1.5,
        .spacing = 8,
        .sheetPadding = {16, 8, 16, 0},
        .titleGap = 12,
        .titleRole = TextRole::titleMedium,
        .ring = {KitColor::accent},
        .text = {ColorRole::onSurface},
        .ink = {ColorRole::onSurface},
        .states = stateAlphas(),
    };
    return style;
}

} // namespace st

} // namespace facetkit

// ---- chat_composer, voice_recording_overlay, bubble_appear ----

namespace facetkit {

namespace st {

const ChatComposerStyle &chatComposer()
{
    static const ChatComposerStyle style = [] {
        ChatComposerStyle s;
        s.fill = {KitColor::listItem};
        s.focusBorder = {KitColor::accent};
        s.divider = {ColorRole::outlineVariant, 0.5};
        s.icon = {ColorRole::onSurfaceVariant};
        s.text = {ColorRole::onSurface};
        s.hint = {ColorRole::onSurfaceVariant, 0.6};
        s.sendFill = {KitColor::accent};
        s.sendContent = {KitColor::onAccent};
        s.states = stateAlphas();
        return s;
    }();
    return style;
}

const VoiceRecordingOverlayStyle &voiceRecordingOverlay()
{
    static const VoiceRecordingOverlayStyle style = [] {
        VoiceRecordingOverlayStyle s;
        s.barFill = {ColorRole::background};
        s.accent = {KitColor::accent};
        s.recordingRed = {0xFFFF3B30u, 0xFFFF3B30u};
        s.discardRed = {KitColor::destructive};
        s.onAccent = {KitColor::onAccent};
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

// ---- pin_pad.h, auth_scaffold.h -------------------------------------------

namespace facetkit::st {

const PinPadStyle &pinPad()
{
    static const PinPadStyle style{
        .dotSize = 18,
        .dotRingWidth = 2,
        .dotFillMs = 220,
        .ring = {KitColor::accent},
        .errorRing = {ColorRole::error},
        .disc = {KitColor::accent},
        .dotMarginShort = 12,
        .dotMarginMedium = 8,
        .dotMarginLong = 6,
        .lengthKeyBoxWidth = 40,
        .lengthKeySize = 32,
        .lengthKeyIconSize = 22,
        .lengthKeyIcon = {ColorRole::onSurface},
        .promptRole = TextRole::bodyLarge,
        .prompt = {ColorRole::onSurface},
        .promptGap = 20,
        .rowHeight = 48,
        .spinner = {.diameter = 18, .stroke = 2.5, .color = {KitColor::accent}, .turnMs = progressRing().turnMs},
        .shakeAmplitude = 32,
        .padGap = 20,
        .padMaxWidth = 320,
        .keySize = {80, 60},
        .keyRadius = 8,
        .digitRole = TextRole::headlineMedium,
        .digitWeight = 500,
        .digit = {ColorRole::onSurface},
        .keyIcon = {ColorRole::onSurface},
        .backspaceIconSize = 24,
        .clearIconSize = 28,
        .keyOverlay = {ColorRole::onSurface},
        .keyStates = stateAlphas(),
        .busyPadOpacity = 0.35,
        .padFadeMs = 150,
    };
    return style;
}

const PinPadScaffoldStyle &pinPadScaffold()
{
    static const PinPadScaffoldStyle style{
        .maxWidth = contentWidth().readingWidth,
        .titleTop = 24,
        .titleRole = TextRole::titleLarge,
        .titleWeight = 700,
        .titleSizeFactor = 2,
        .title = {ColorRole::onSurface},
        .bottomGap = 16,
    };
    return style;
}

const AuthScaffoldStyle &authScaffold()
{
    // The card: the sheet colour, elevation 6 with a shadow of black at 26 %.
    static const AuthScaffoldStyle style{
        .background = {KitColor::listBackground},
        .cardWidth = 480,
        .cardHeightFactor = 0.85,
        .cardMaxHeight = 720,
        .cardRadius = 14,
        .card = {ColorRole::surfaceContainerLow},
        .shadowElevation = 6,
        .shadow = {ColorRole::shadow, 0.26},
    };
    return style;
}

// ---- toast.h, rename_sheet.h, choice_sheet.h ----

const FocusRingStyle &focusRing()
{
    // The accent reads on the light and on the dark surfaces alike.
    static const FocusRingStyle style{
        .color = {KitColor::accent},
        .width = 2,
        .maxRadius = 28,
    };
    return style;
}

const NavLabelStyle &navLabel()
{
    static const NavLabelStyle style{.side = 4, .maxLines = 2};
    return style;
}

const CheckBoxStyle &checkBox()
{
    // An 18 square with a 2 border in a 40 touch target, as the platform's
    // check boxes; the border takes the on-surface-variant role, which
    // stands out on both surfaces.
    static const CheckBoxStyle style{
        .side = 18,
        .touchSide = 40,
        .radius = 2,
        .borderWidth = 2,
        .markWidth = 2,
        .border = {ColorRole::onSurfaceVariant},
        .checkedFill = {KitColor::accent},
        .mark = {KitColor::onAccent},
        .disabled = {ColorRole::onSurface},
        .states = stateAlphas(),
    };
    return style;
}

const ToastStyle &toast()
{
    // The pill: the accent at 85 % with elevation 4 in a shadow of the
    // accent at 35 %; two seconds shown, 200 ms fades.
    static const ToastStyle style{
        .durationMs = 2000,
        .fadeMs = 200,
        .frameMs = 16,
        .bottomGap = 32,
        .sideMargin = 24,
        .padding = {14, 10, 14, 10},
        .radius = 18,
        .background = {KitColor::accent, 0.85},
        .shadow = {KitColor::accent, 0.35},
        .shadowBlur = 6,
        .shadowOffsetY = 2,
        .text = {KitColor::onAccent},
        .textRole = TextRole::bodySmall,
        .lineHeight = 1.25,
    };
    return style;
}

const RenameSheetStyle &renameSheet()
{
    static const RenameSheetStyle style{
        .insets = {16, 8, 16, 0},
        .titleGap = 20,
        .errorMark = {ColorRole::error},
        .fieldPadding = {12, 20, 12, 12},
        .helperRole = TextRole::bodySmall,
        .helper = {ColorRole::onSurfaceVariant},
        .helperInset = 6,
        .helperTop = 6,
        .bottomGap = 28,
    };
    return style;
}

const ChoiceSheetStyle &choiceSheet()
{
    static const ChoiceSheetStyle style{
        .maxHeightFactor = 0.8,
        .titleRole = TextRole::titleMedium,
        .title = {ColorRole::onSurface},
        .titlePadding = {16, 12, 16, 4},
        .rowRole = TextRole::bodyLarge,
        .rowText = {ColorRole::onSurface},
        .rowPadding = {16, 8, 24, 8},
        .rowMinHeight = 56,
        .checkSize = 24,
        .checkGap = 16,
        .check = {KitColor::accent},
        .rowOverlay = {ColorRole::onSurface},
        .rowStates = stateAlphas(),
    };
    return style;
}

} // namespace facetkit::st

// ---- markdown/table_editor_screen.h, composer_format_toolbar.h, link_prompt_sheet.h,
// ---- markdown_help_screen.h -------------------------------------------------

namespace facetkit::st {

const TableEditorStyle &tableEditor()
{
    static const TableEditorStyle style{
        .background = {KitColor::listBackground},
        .bodyPadding = {16, 12, 16, 24},
        .gap = 8,
        .minCellWidth = 110,
        .cellPadding = {10, 10, 10, 10},
        .headerField =
            [] {
                FieldStyle header = field();
                header.fill = {ColorRole::surfaceContainerHighest, 0.6};
                return header;
            }(),
        .headerWeight = 600,
        .countRole = TextRole::titleMedium,
        .confirmGap = 4,
    };
    return style;
}

const FormatToolbarStyle &formatToolbar()
{
    static const FormatToolbarStyle style{.margin = 4, .gap = 8};
    return style;
}

const LinkSheetStyle &linkSheet()
{
    static const LinkSheetStyle style{
        .titleGap = 20,
        .fieldGap = 16,
        .requiredMark = {ColorRole::error},
        .errorRole = TextRole::bodySmall,
        .error = {ColorRole::error},
        .errorInset = 6,
        .errorTop = 6,
        .bottomGap = 28,
    };
    return style;
}

const MarkdownHelpStyle &markdownHelp()
{
    static const MarkdownHelpStyle style{
        .background = {KitColor::listBackground},
        .listPadding = {16, 12, 16, 24},
        .entryGap = 16,
        .introRole = TextRole::bodyMedium,
        .intro = {ColorRole::onSurface, 0.7},
        .introBottom = 4,
        .cardPadding = {14, 12, 14, 14},
        .titleRole = TextRole::bodyLarge,
        .titleWeight = 600,
        .innerGap = 8,
        .sourceRole = TextRole::bodyMedium,
        .sourceFamily = QStringLiteral("monospace"),
        .sourceLineHeight = 1.35,
        .sourceFill = {ColorRole::onSurface, 0.06},
        .sourceRadius = 8,
        .sourcePadding = {10, 8, 10, 8},
        .previewRole = TextRole::bodyMedium,
        .previewPadding = {12, 10, 12, 10},
        .previewRadius = 12,
        .previewBorder = {ColorRole::onSurface, 0.18},
        .previewBorderWidth = 1,
        // The incoming bubble's colours, so the preview reads like a message.
        .previewFill = {.light = 0xFFFFFFFF, .dark = 0xFF1F1F1F},
        .previewTextOnLight = 0xDE000000, // black at 87 %
        .previewTextOnDark = 0xFFFFFFFF,
        .previewCodeAlpha = 0.10,
    };
    return style;
}

} // namespace facetkit::st

// ---- app/ui/root/corvane_app.cpp, app/ui/root/root_pages.cpp ----
namespace facetkit::st {

const StartupGateStyle &startupGate()
{
    static const StartupGateStyle style = [] {
        StartupGateStyle s;
        s.ring = progressRing();
        s.ring.color = {KitColor::accent};
        s.errorRole = TextRole::bodyLarge;
        s.error = {ColorRole::onSurface};
        s.errorMargin = 24;
        return s;
    }();
    return style;
}

const StandInPageStyle &standInPage()
{
    static const StandInPageStyle style{
        .background = {KitColor::listBackground},
        .nameRole = TextRole::headlineMedium,
        .nameWeight = 600,
        .name = {ColorRole::onSurface},
    };
    return style;
}

} // namespace facetkit::st

// ---- app/ui/shared/list_selection_controller.cpp: selection bars and the row check ----
namespace facetkit::st {

const SelectionBarStyle &selectionBar()
{
    static const SelectionBarStyle style = [] {
        SelectionBarStyle s{.button = bar(), .deleteButton = bar()};
        s.deleteButton.icon = {KitColor::destructive};
        return s;
    }();
    return style;
}

const SelectionCheckStyle &selectionCheck()
{
    static const SelectionCheckStyle style{
        .side = 22,
        .border = 1.5,
        .markSize = 14,
        .animationMs = 120,
        .selectedFill = {KitColor::accent},
        .selectedBorder = {KitColor::accent},
        .mark = {KitColor::onAccent},
        .idleBorder = {ColorRole::outline},
    };
    return style;
}

const LockScreenStyle &lockScreen()
{
    static const LockScreenStyle style{
        .logoSize = 96,
        .fingerprintSize = 28,
        .fingerprint = {KitColor::accent},
    };
    return style;
}

const PairingSheetStyle &pairingSheet()
{
    static const PairingSheetStyle style{
        .avatarRadius = 28,
        .avatarGap = 12,
        .codeSize = 34,
        .codeWeight = 600,
        .codeLetterSpacing = 6,
        .code = {ColorRole::onSurface},
    };
    return style;
}

} // namespace facetkit::st

// ---- app/ui/shell/main_shell.cpp ----
namespace facetkit::st {

const MainShellStyle &mainShell()
{
    static const MainShellStyle style = [] {
        MainShellStyle s;
        s.spinner = {KitColor::accent};
        s.dot = {KitColor::accent};
        s.dangerCount = {KitColor::destructive};
        s.bannerTint = {0xFFFFC107u, 0xFFFFC107u};
        return s;
    }();
    return style;
}

} // namespace facetkit::st
// ---- app/ui/shared: peer_avatar, warning_hint_card ----

namespace facetkit::st {

const PeerAvatarStyle &peerAvatar()
{
    // One background for everybody: nothing is derived from the address.
    static const PeerAvatarStyle style{
        .background = {KitColor::accent, 0.15},
        .initials = {KitColor::accent},
        .initialsRole = TextRole::bodyMedium,
        .initialsWeight = 600,
        .notesFill = {KitColor::accent},
        .notesIcon = {KitColor::onAccent},
        .notesIconGrowth = 2,
        .ownerRadius = 12,
    };
    return style;
}

const WarningHintCardStyle &warningHintCard()
{
    static const WarningHintCardStyle style{
        .amber = {0xFFFFC107u, 0xFFFFC107u},
        .amberAlpha = 0.18,
        .surface = {ColorRole::surface},
        .padding = 12,
        .radius = 12,
        .titleRole = TextRole::bodyMedium,
        .titleWeight = 600,
        .titleGap = 6,
        .textRole = TextRole::bodyMedium,
        .text = {ColorRole::onSurface},
    };
    return style;
}

} // namespace facetkit::st

// ---- app/facetkit/message_list_view ----

namespace facetkit::st {

const MessageListViewStyle &messageListView()
{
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
// ---- ui/onboarding/ (welcome, seed creation, key derivation, security setup) ----

namespace facetkit::st {

const WelcomeStyle &welcome()
{
    static const WelcomeStyle style{
        .top = 24,
        .titleRole = TextRole::titleLarge,
        .titleWeight = 700,
        .titleSizeFactor = 2,
        .title = {ColorRole::onSurface},
        .logoSize = 280,
        .sideMargin = 24,
        .agreementGap = 8,
        .agreementRole = TextRole::bodySmall,
        .agreementText = {ColorRole::onSurfaceVariant},
        .link = {ColorRole::primary},
        .linkReachX = 4,
        .linkReachY = 8,
        .buttonGap = 12,
    };
    return style;
}

const SeedCreateStyle &seedCreate()
{
    static const SeedCreateStyle style{
        .margin = 12,
        .chipGap = 8,
        .chipPadding = {12, 6, 12, 6},
        .chipRadius = 8,
        .chip = {ColorRole::surfaceContainerHighest},
        .chipText = {ColorRole::onSurface},
        .chipRole = TextRole::labelLarge,
        .sectionGap = 12,
        .buttonGap = 12,
        .checkGap = 12,
        .checkRole = TextRole::bodyMedium,
        .checkText = {ColorRole::onSurface},
        .nextGap = 16,
    };
    return style;
}

const DeriveKeysStyle &deriveKeys()
{
    static const DeriveKeysStyle style{
        .maxWidth = 400,
        .padding = 24,
        .card =
            [] {
                SheetSurfaceStyle card = sheets().card;
                card.color = {KitColor::listBackground};
                return card;
            }(),
        .spinner = {KitColor::accent},
        .spinnerDiameter = 36,
        .spinnerGap = 24,
        .titleRole = TextRole::titleMedium,
        .titleGap = 8,
        .explainRole = TextRole::bodySmall,
        .secondary = {KitColor::listSecondary},
        .errorIconSize = 64,
        .errorIcon = {KitColor::destructive},
        .errorIconGap = 16,
        .messageRole = TextRole::bodyMedium,
        .textButtonRole = TextRole::labelLarge,
        .textButton = {KitColor::accent},
        .textButtonStates = stateAlphas(),
        .textButtonPadding = {12, 8, 12, 8},
        .textButtonRadius = 20,
        .smallIconSize = 18,
        .smallIconGap = 8,
        .detailsRole = TextRole::bodySmall,
        .detailsMaxHeight = 120,
        .retryGap = 16,
        .supportGap = 4,
    };
    return style;
}

const SecuritySetupStyle &securitySetup()
{
    static const SecuritySetupStyle style{
        .leadingIconSize = 24,
        .leadingIconInset = 16,
        .leadingIcon = {KitColor::accent},
        .body = {12, 16, 12, 16},
        .introRole = TextRole::bodyMedium,
        .intro = {KitColor::listSecondary},
        .introGap = 16,
        .hintGap = 12,
    };
    return style;
}

} // namespace facetkit::st
