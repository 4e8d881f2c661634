#pragma once

// The kit's styles as data. Every colour comes from a role: one of the
// theme's scheme roles or one of the few colours the design fixes for the
// whole program (the accent, the list surfaces), at an alpha where a state
// asks for one. Every kit widget takes a small style struct of its metrics,
// roles and state alphas. The values live only in style.cpp: each struct has
// one default instance there, under namespace facetkit::st, so a screen
// composes a style from a default (copy it, change a field) instead of
// copying a size, an alpha or a colour.

#include "platform/ui/theme.h"

#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>

namespace facetkit {

using platform::ui::Brightness;
using platform::ui::ColorRole;
using platform::ui::TextRole;

// The colours the design fixes rather than taking them from the scheme.
enum class KitColor {
    accent,        // the same in both brightnesses
    onAccent,      // text and icons on the accent
    quoteAccent,
    destructive,
    listBackground,
    listItem,
    listSeparator,
    listSecondary,
    listItemText,
    searchHighlight, // behind the matches of a search
};

// A colour given for each brightness.
struct FixedColor {
    QRgb light = 0;
    QRgb dark = 0;
    QColor color(Brightness brightness) const;
};

// A colour role: a scheme role of the theme or a colour of the kit.
class Role {
public:
    constexpr Role(ColorRole scheme) : m_scheme(scheme) {}
    constexpr Role(KitColor kit) : m_kit(kit), m_isKit(true) {}

    QColor color() const;
    QColor color(Brightness brightness) const;

    friend constexpr bool operator==(const Role &, const Role &) = default;

private:
    ColorRole m_scheme = ColorRole::onSurface;
    KitColor m_kit = KitColor::accent;
    bool m_isKit = false;
};

// The colour of a kit role in the current theme.
QColor kitColor(KitColor color);

// A role, optionally faded to an alpha.
struct ColorSpec {
    Role role = ColorRole::onSurface;
    qreal alpha = 1.0;

    // The colour in the current theme, or in the given brightness.
    QColor color() const;
    QColor color(Brightness brightness) const;
    ColorSpec withAlpha(qreal a) const { return {role, a}; }
};

// `color` with its alpha multiplied by `alpha` (a state layer over a colour
// a caller chose).
QColor faded(QColor color, qreal alpha);

// The state layers of interactive widgets: an overlay of the content colour
// while hovered, focused or pressed, and the fade of a disabled widget.
struct StateAlphas {
    qreal hover = 0;
    qreal focus = 0;
    qreal pressed = 0;
    qreal disabledContent = 0;
    qreal disabledContainer = 0;

    // The overlay alpha for a widget's state, 0 at rest.
    qreal overlay(bool pressed, bool focused, bool hovered) const;
};

// ---- app/facetkit/theme.cpp: the palette of the standard widgets ----
struct AppThemeStyle {
    ColorSpec hint;                 // placeholder text
    qreal selectionAlphaLight = 0;  // of the accent
    qreal selectionAlphaDark = 0;
    StateAlphas states;
};

// ---- app/facetkit/buttons.cpp ----
struct ButtonStyle {
    int height = 0;
    int iconSize = 0;
    int gap = 0;           // between the icon part and the label
    int padding = 0;       // horizontal room around the content, both sides together
    int labelRoom = 0;     // kept free beside the label when it is elided
    QMargins margin;       // around the face
    TextRole textRole = TextRole::bodyLarge;
    int textWeight = 0;
    qreal spinnerStroke = 0;
    qreal borderWidth = 0; // 0: a filled button
    ColorSpec fill;        // the face, or the border and text of an outlined button
    ColorSpec content;     // text, icon and spinner on a filled face
    ColorSpec overlay;     // the state layer; an outlined button uses its content colour
    ColorSpec disabled;    // faded by the state alphas
    StateAlphas states;
    // An outlined button on a dark, coloured background.
    ColorSpec onDarkContent;
    ColorSpec onDarkBorder;
    qreal onDarkBorderWidth = 0;
};

// ---- app/facetkit/progress_ring.cpp ----
struct ProgressRingStyle {
    int diameter = 0;
    qreal stroke = 0;
    ColorSpec color;
    int turnMs = 0; // one turn of the animation
};

// ---- app/facetkit/badge.cpp ----
struct BadgeStyle {
    int height = 0;
    int minWidth = 0;
    int sidePadding = 0; // both sides together
    qreal radius = 0;
    qreal ring = 0;      // drawn outside the capsule
    TextRole textRole = TextRole::labelSmall;
    int textWeight = 0;
    ColorSpec fill;
    ColorSpec text;
};

// ---- app/facetkit/bars.cpp ----
struct BarStyle {
    int iconSize = 0;
    int iconButton = 0;      // a full icon button's side
    int compactPadding = 0;  // around the icon of a compact one
    qreal backArrowStroke = 0;
    ColorSpec background;
    ColorSpec icon;
    ColorSpec disabledIcon;
    ColorSpec overlay;
    StateAlphas states;
    TextRole titleRole = TextRole::titleLarge;
    int titleSpacing = 0;    // without a leading button
    int titleGap = 0;        // after a leading button, title at the start
    int actionInset = 0;     // at the edge and before the first action
};

// ---- app/facetkit/action_chip.cpp ----
struct ActionChipStyle {
    int side = 0;
    qreal radius = 0;
    int iconSize = 0;
    int labelPixelSize = 0; // before the text scale
    TextRole textRole = TextRole::bodyLarge;
    int textWeight = 0;
    ColorSpec background;
    ColorSpec content;      // when the chip has no colour of its own
    ColorSpec overlay;      // likewise, for the state layer
    StateAlphas states;
    qreal pressedSplash = 0; // the press's splash over the pressed layer
    int hoverTipMs = 0;
    int longPressMs = 0;
};

// ---- app/facetkit/fab.cpp ----
struct FabStyle {
    int side = 0;
    qreal radius = 0;
    int iconSize = 0;
    qreal plusStroke = 0;
    qreal plusInset = 0;
    ColorSpec fill;
    ColorSpec content;
    ColorSpec shadow;
    qreal shadowOffset = 0;
    StateAlphas states;
};

// ---- app/facetkit/form_fields.cpp ----
struct FieldStyle {
    ColorSpec fill;
    ColorSpec border;
    ColorSpec focusedBorder;
    ColorSpec errorBorder;
    qreal borderWidth = 0;
    qreal errorBorderWidth = 0;
    qreal radius = 0;
    QMargins padding;
    QMargins densePadding;
    int iconSpacing = 0;
    TextRole textRole = TextRole::bodyLarge; // typed text and hint
    ColorSpec hint;
    ColorSpec caret;
    qreal caretWidth = 0;
    // The caption above a field.
    TextRole captionRole = TextRole::bodyLarge;
    int captionStartInset = 0;
    int captionBottom = 0;
};

// ---- app/facetkit/tiles.cpp ----
struct ListSectionStyle {
    qreal radius = 0;
    QMargins margin;
    ColorSpec card;
    ColorSpec behind;       // what the corners show
    qreal borderWidth = 0;
    // The divider between rows.
    ColorSpec divider;
    int dividerIndent = 0;  // at the start, rows with a leading icon
    int dividerPlainIndent = 0;
    int dividerEndIndent = 0;
    // The caption above a section.
    TextRole headerRole = TextRole::labelLarge;
    int headerWeight = 0;
    ColorSpec headerText;
    QMargins headerPadding;
    int headerMinHeight = 0;
};

struct ChipsHaloStyle {
    int padding = 0;
    qreal radius = 0;
    ColorSpec backdrop;
};

// ---- app/facetkit/edge_faded_scroll.cpp ----
struct EdgeFadedScrollStyle {
    int fadeExtent = 0;
    int handleWidth = 0;     // the thin handle, without arrows
    int handleMinLength = 0;
    int handleMargin = 0;
    ColorSpec handle;
    ColorSpec handleActive;  // hovered or dragged
};

// ---- app/facetkit/jumbo_emoji.cpp ----
struct JumboEmojiStyle {
    qreal one = 0;   // the size of a single emoji
    qreal two = 0;
    qreal three = 0;
};

// ---- app/facetkit/matrix_wallpaper.cpp ----
struct MatrixWallpaperStyle {
    FixedColor background;
    FixedColor glyph;
    int columnWidth = 0;
    int rowHeight = 0;
    int glyphPixelSize = 0;
    int glyphWeight = 0;
    int glyphInset = 0;
};

// ---- app/facetkit/tokens.cpp: text styles of list rows ----
struct ListTextStyle {
    int nameSize = 0;         // profile and contact names
    int nameWeight = 0;
    ColorSpec name;
    int subtitleWeight = 0;
    qreal subtitleMix = 0;    // secondary moved toward the item text
};

// ---- app/facetkit/markdown: rendered messages ----
// Metrics in logical pixels at text scale 1, colours as roles, and the
// opacities applied to them.
struct MessageMarkdownStyle {
    ColorSpec link;
    ColorSpec quoteAccent;
    qreal referenceFontSize = 0; // the body size the metrics below are drawn for

    qreal paragraphGap = 0; // between top-level blocks
    qreal lineGap = 0;      // after a line break inside a paragraph
    qreal headingScales[3] = {};
    int headingWeight = 0;
    QString monospaceFamily;

    qreal boxRadius = 0;
    qreal quoteBar = 0;
    qreal quotePadStart = 0, quotePadTop = 0, quotePadEnd = 0, quotePadBottom = 0;
    qreal quoteMargin = 0;
    qreal quoteCodeAlpha = 0;
    qreal codePadX = 0, codePadY = 0;
    qreal codeMargin = 0;
    qreal ruleThickness = 0, ruleMargin = 0, ruleAlpha = 0;

    qreal cellPadX = 0, cellPadY = 0;
    qreal gridLine = 0, gridMargin = 0, gridBorderAlpha = 0, gridHeaderAlpha = 0;

    qreal bulletColumn = 0, numberColumn = 0, markerGap = 0, itemGap = 0;
    QString bullets[3];
    QString taskChecked;
    QString taskOpen;

    // The quote colours of a bubble, by brightness: how far the text colour
    // moves toward the quote accent, and the opacities of bar and fill.
    qreal quoteTextMixDark = 0, quoteTextMixLight = 0;
    qreal quoteBarAlphaDark = 0, quoteBarAlphaLight = 0;
    qreal quoteTintAlphaDark = 0, quoteTintAlphaLight = 0;
    qreal codeBackgroundAlpha = 0; // of the bubble's text colour
};

// ---- app/lexcheck/spell_suggestion_toolbar.cpp: the suggestion chips ----
struct SpellChipStyle {
    int chipHeight = 0;
    int chipMinWidth = 0;
    int chipPaddingX = 0;
    int closeWidth = 0;
    int closeIconSize = 0;
    qreal closeIconStroke = 0;
    qreal borderWidth = 0;
    int textWeight = 0;
    TextRole textRole = TextRole::labelLarge;

    // The row: between chips, between lines, around the whole.
    int spacing = 0;
    int runSpacing = 0;
    QMargins rowPadding;

    // Elevation: a soft shadow below each chip.
    qreal shadowBlur = 0;
    qreal shadowOffsetY = 0;
    ColorSpec shadow;

    // At rest: a white chip on a light theme, the surface on a dark one, grey
    // text with a border of the opposite grey.
    ColorRole restingBackgroundLight = ColorRole::surfaceContainerLowest;
    ColorRole restingBackgroundDark = ColorRole::surface;
    ColorRole restingText = ColorRole::onSurfaceVariant;
    ColorRole restingBorder = ColorRole::outlineVariant;
    // The close chip: its border and its icon.
    ColorRole closeBorder = ColorRole::outlineVariant;
    ColorRole closeIcon = ColorRole::onSurfaceVariant;
    // Focused, hovered or pressed: the accent with the text that a filled
    // surface carries. The accent does not change with the theme, so its
    // text is taken from the light scheme in both.
    ColorRole activeText = ColorRole::onPrimary;
    Brightness activeTextScheme = Brightness::light;

    QColor restingBackground() const;
    QColor color(ColorRole role) const;
    QColor activeTextColor() const;
    QColor shadowColor() const;
};

namespace st {
const StateAlphas &stateAlphas();
const AppThemeStyle &appTheme();
const ButtonStyle &primaryButton();
const ButtonStyle &secondaryButton();
const ProgressRingStyle &progressRing();
const BadgeStyle &badge();
const BarStyle &bar();
const ActionChipStyle &actionChip();
const FabStyle &fab();
const FieldStyle &field();
const ListSectionStyle &listSection();
const ChipsHaloStyle &chipsHalo();
const EdgeFadedScrollStyle &edgeFadedScroll();
const JumboEmojiStyle &jumboEmoji();
const MatrixWallpaperStyle &matrixWallpaper();
const ListTextStyle &listText();
const MessageMarkdownStyle &messageMarkdown();
const SpellChipStyle &spellChip();
} // namespace st

// ---- adaptive_shell, search_field ----

struct ContentWidthStyle {
    int readingWidth = 640;  // the body of reading screens
};

struct AppBarSearchFieldStyle {
    QMargins outer{0, 8, 12, 8};      // around the field, start/top/end/bottom
    QMargins textPadding{12, 8, 12, 8};
    qreal radius = 24;
    QSize iconBox{40, 40};
    int iconSize = 24;
    ColorSpec icon{ColorRole::onSurfaceVariant};
};

struct AdaptiveShellStyle {
    int breakpoint = 600;            // from this window width on, the rail
    ColorSpec background;             // behind the body
    ColorSpec navSurface{ColorRole::surface};
    ColorSpec selected;               // the selected destination's icon and label
    ColorSpec unselected{ColorRole::onSurfaceVariant};
    ColorSpec divider;                // between the rail and the content
    int iconSize = 24;
    // The rail: items from the top, each icon box 2 from its neighbours.
    int railWidth = 64;
    int railTop = 8;
    QSize railItemBox{52, 48};       // the icon view may use all of it
    int railItemGap = 2;
    qreal railHighlightRadius = 14;
    // The bottom bar: items share the width; icon box above the label.
    QSize barIconBox{52, 32};
    int barTop = 4;
    int barLabelGap = 0;
    int barBottom = 8;
    platform::ui::TextRole barLabel = platform::ui::TextRole::labelMedium;
    StateAlphas states;
};

struct FileDropHintStyle {
    ColorSpec cover{ColorRole::surface, 0.82};
    ColorSpec icon;
    int iconSize = 56;
    int gap = 12;
    platform::ui::TextRole text = platform::ui::TextRole::titleMedium;
    ColorSpec textColor{ColorRole::onSurface};
};

struct PaneDividerStyle {
    int width = 7;
    int lineWidth = 1;
    ColorSpec line;
};

struct SettingsRowStyle {
    QMargins padding{16, 12, 16, 12};
    int minHeight = 48;
    int iconSize = 24;
    int leadingGap = 12;            // after the leading icon or view
    int trailingGap = 12;           // before the trailing view
    int chevronGap = 8;             // before the chevron or trailing icon
    int valueGap = 12;              // between title and value on one line
    int subtitleGap = 2;
    int middleMinHeight = 24;
    qreal fitReserve = 0.5;         // kept free by the one-line value layout
    int titleLines = 2;             // without a subtitle
    platform::ui::TextRole title = platform::ui::TextRole::titleMedium;
    int titleWeight = 400;
    platform::ui::TextRole body = platform::ui::TextRole::bodyMedium;
    ColorSpec text;                  // the title
    ColorSpec secondary;             // subtitle, value, icons, chevron
    ColorSpec destructive;           // title, icons and chevron of a destructive row
    qreal destructiveSubtitleAlpha = 0.65;
    ColorSpec selected{ColorRole::primary, 0.12};
    int selectionMs = 200;
    StateAlphas states;
};

struct SettingsSwitchStyle {
    int height = 24;                // the track, scaled down from 52 × 32
    qreal trackAspect = 52.0 / 32.0;
    ColorSpec activeTrack;
    ColorSpec inactiveTrack{ColorRole::surfaceContainerHighest};
    ColorSpec inactiveBorder{ColorRole::outline};
    ColorSpec thumb;                 // white in both brightnesses
    qreal disabledAlpha = 0.38;
};

struct SettingsSectionStyle {
    int bottomSpace = 6;
};

struct HighlightedTextStyle {
    ColorSpec mark;                  // behind every occurrence of the query
};

struct TextScaleSheetStyle {
    QMargins padding{16, 12, 16, 24};
    int rowGap = 8;                 // between the value row and the slider row
    int titleWeight = 600;
    platform::ui::TextRole title = platform::ui::TextRole::bodyMedium;
    platform::ui::TextRole value = platform::ui::TextRole::labelMedium;
    platform::ui::TextRole switchLabel = platform::ui::TextRole::bodyLarge;
    ColorSpec text{ColorRole::onSurface}; // title, value, switch label
    ColorSpec accent;                // slider, step letters
    int stepButton = 48;
    int stepWeight = 600;
    qreal smallLetter = 14;
    qreal largeLetter = 20;
    int dividerHeight = 24;
    ColorSpec divider;
    StateAlphas states;
};

namespace st {
const HighlightedTextStyle &highlightedText();
const TextScaleSheetStyle &textScaleSheet();
const SettingsRowStyle &settingsRow();
const SettingsSwitchStyle &settingsSwitch();
const SettingsSectionStyle &settingsSection();
const PaneDividerStyle &paneDivider();
const ContentWidthStyle &contentWidth();
const AdaptiveShellStyle &adaptiveShell();
const FileDropHintStyle &fileDropHint();
const AppBarSearchFieldStyle &appBarSearchField();
} // namespace st

// ---- sheet_surface.h, sheets.h, sheet_blocks.h, popup_menu.h ----

// The painted surface of cards, bottom sheets and popups: rounded corners
// (the top and the bottom pair apart) and, where it floats, a soft shadow
// painted in margins around it.
struct SheetSurfaceStyle {
    ColorSpec color{ColorRole::surfaceContainerLow};
    qreal topRadius = 14;
    qreal bottomRadius = 14;
    ColorSpec shadow{ColorRole::shadow, 0.26};
    int shadowBlur = 0; // 0: no shadow
    int shadowOffsetY = 0;
};

// The presenters: the adaptive card and bottom sheet, the sheet inside a
// host, and the centred dialog.
struct SheetsStyle {
    SheetSurfaceStyle card;
    SheetSurfaceStyle sheet;
    int maxCardWidth = 480;
    qreal maxHeightFactor = 0.85;
    int cardTopInset = 12;
    // The least room a card keeps from the window's edges.
    int cardMargin = 8;
    int adaptiveDurationMs = 220;
    int dialogDurationMs = 180;
    qreal cardScaleFrom = 0.95;
};

// The drag handle above a bottom sheet's content.
struct SheetHandleStyle {
    int contentTop = 22;
    int barTop = 14;
    QSize bar{32, 4};
    qreal barRadius = 2;
    ColorSpec barColor{ColorRole::onSurfaceVariant};
};

struct SheetBodyStyle {
    QMargins insets{16, 8, 16, 0};
};

struct SheetInfoIconStyle {
    int size = 40;
    ColorSpec color{KitColor::accent}; // where the caller gives none
};

struct SheetTitleBarStyle {
    int height = 44;
    int buttonSize = 44;
    int iconSize = 24;
    ColorSpec closeBackground{ColorRole::surfaceContainerHighest};
    ColorSpec closeIcon{ColorRole::onSurface};
    ColorSpec confirmBackground{KitColor::accent};
    ColorSpec confirmIcon{KitColor::onAccent};
    ColorSpec title{ColorRole::onSurface};
    TextRole titleRole = TextRole::titleLarge;
    StateAlphas states;
};

// An action menu and its items, in a sheet and inside a popup.
struct SheetMenuStyle {
    TextRole titleRole = TextRole::titleLarge;
    ColorSpec title{ColorRole::onSurface};
    int titleGap = 8;
    int bottomGap = 8;
    int groupDividerHeight = 16;
    int iconSize = 24;
    ColorSpec destructive{KitColor::destructive};
    ColorSpec icon{ColorRole::onSurfaceVariant};
    ColorSpec label{ColorRole::onSurface};
    StateAlphas states;
    // The list row of a sheet.
    int rowHeight = 56;
    int rowLeadingMinWidth = 28;
    int rowGap = 16;
    TextRole rowLabelRole = TextRole::titleMedium;
    // The row of a popup.
    QMargins popupPadding{16, 10, 16, 10};
    int popupGap = 14;
    TextRole popupLabelRole = TextRole::titleMedium;
    int popupLabelWeight = 400;
};

struct ConfirmSheetStyle {
    SheetBodyStyle body;
    int iconGap = 16;
    TextRole titleRole = TextRole::titleLarge;
    ColorSpec title{ColorRole::onSurface};
    int messageGap = 12;
    TextRole messageRole = TextRole::bodyLarge; // 16 px
    int messageWeight = 400;
    ColorSpec message{ColorRole::onSurface};
    int contentGap = 12;
    int buttonsGap = 16;
    int buttonSpacing = 12;
    int bottomGap = 8;
};

struct InfoSheetStyle {
    SheetBodyStyle body;
    int iconGap = 16;
    TextRole messageRole = TextRole::bodyLarge; // 16 px
    ColorSpec message{ColorRole::onSurface};
    int detailGap = 12;
    int detailSize = 13;
    int detailFade = 24;
    int buttonGap = 24;
    int bottomGap = 8;
    qreal maxHeightFactor = 0.85;
};

// The popup menu: its card, where it hangs from its anchor and how it grows.
struct PopupMenuStyle {
    SheetSurfaceStyle card;
    int maxWidth = 400;
    int edgeMargin = 8;
    int anchorGap = 2;
    int durationMs = 180;
    qreal scaleFrom = 0.9;
};

namespace st {
const SheetSurfaceStyle &sheetCard();
const SheetsStyle &sheets();
const SheetHandleStyle &sheetHandle();
const SheetBodyStyle &sheetBody();
const SheetInfoIconStyle &sheetInfoIcon();
const SheetTitleBarStyle &sheetTitleBar();
const SheetMenuStyle &sheetMenu();
const ConfirmSheetStyle &confirmSheet();
const InfoSheetStyle &infoSheet();
const PopupMenuStyle &popupMenu();
} // namespace st

// ---- app/facetkit/emoji/emoji_picker_screen ----

// The emoji picker's page and grid: square cells in a card, as many per row
// as fit at the target width (scaled with the text), within the bounds.
struct EmojiGridStyle {
    qreal glyphSize = 0;        // before text scaling
    qreal targetCellWidth = 0;  // before text scaling
    int minColumns = 0;
    int maxColumns = 0;
    int cardMargin = 0;         // left and right of the card
    int cardInset = 0;          // inside the card, all sides
    qreal cardRadius = 0;
    qreal cellRadius = 0;
    int sectionGap = 0;         // before every section but the first
    int topSpace = 0;
    int bottomSpace = 0;
    int emptyPadding = 0;       // around the "nothing found" text
    int iconSize = 0;           // the close button's cross
    ProgressRingStyle loading;  // while the catalogue is built
    ColorSpec background;       // the page and its bar
    ColorSpec card;             // fill and border of a grid's card
    ColorSpec text;             // glyphs a font draws in one colour, texts
    ColorSpec icon;
    ColorSpec ink;              // the state layer of a cell
    StateAlphas states;
    ColorSpec currentCategory;  // the category menu's current entry
    int tooltipDelayMs = 0;
    int longPressMs = 0;
    int searchPauseMs = 0;      // typing pause before the query is taken
    int jumpDurationMs = 0;
};

// The skin-tone sheet: a wrap of round cells, the tone in force ringed.
struct SkinToneRowStyle {
    qreal cellSize = 0;         // before text scaling
    qreal glyphSize = 0;        // before text scaling
    qreal ringWidth = 0;
    int spacing = 0;            // between cells and between lines
    QMargins sheetPadding;
    int titleGap = 0;           // below the title
    TextRole titleRole = TextRole::titleMedium;
    ColorSpec ring;             // around the tone in force
    ColorSpec text;
    ColorSpec ink;
    StateAlphas states;
};

namespace st {
const EmojiGridStyle &emojiGrid();
const SkinToneRowStyle &skinToneRow();
} // namespace st

} // namespace facetkit

// ---- chat_composer, voice_recording_overlay, bubble_appear ----

namespace facetkit {

struct ChatComposerStyle {
    QMargins margin{8, 0, 8, 8};
    qreal radius = 24;
    ColorSpec fill;
    // The border while the field has the focus; otherwise the kit's
    // standard input border side.
    ColorSpec focusBorder;
    qreal focusBorderWidth = 0.5;
    // Between the header and the row: a line in a box of `dividerHeight`.
    ColorSpec divider;
    qreal dividerWidth = 0.5;
    int dividerHeight = 1;
    int minRowHeight = 48;
    int maxRowHeight = 200;
    int emojiColumn = 48;
    int attachColumn = 40;
    int endColumn = 48;
    int buttonHeight = 48;
    int iconSize = 24;
    ColorSpec icon;
    // Inner space above and below the text of the field.
    int fieldPadding = 12;
    ColorSpec text;
    ColorSpec hint;
    int cursorWidth = 2;
    int sendDiameter = 36;
    ColorSpec sendFill;
    qreal sendInactiveAlpha = 0.3;
    ColorSpec sendContent;
    int sendIconSize = 22;
    int ringDiameter = 18;
    qreal ringStroke = 2;
    StateAlphas states;
};

struct VoiceRecordingOverlayStyle {
    int height = 48;
    int sidePadding = 4;
    ColorSpec barFill;
    ColorSpec accent;
    FixedColor recordingRed;
    ColorSpec discardRed;
    ColorSpec onAccent;
    ColorSpec secondary;
    ColorSpec timerText;
    int pressingLeadGap = 12;
    int dotDiameter = 10;
    qreal dotMinAlpha = 0.55;
    int dotGap = 8;
    int timerGap = 12;
    int tapTarget = 48;
    int discardIconSize = 24;
    int sendDiameter = 32;
    int sendIconSize = 20;
    int waveformHeight = 28;
    qreal waveformStep = 5;
    qreal waveformBarWidth = 3;
    qreal hintTravel = 60;
    int hintChevronSize = 18;
    qreal hintChevronNudge = 4;
    int hintChevronGap = 2;
    // The microphone button and its halo.
    qreal haloWindowFactor = 0.85;
    QSize micBox{160, 56};
    int micInset = 4;
    int micSize = 44;
    int micStretch = 116;
    int micIconSize = 24;
    int micLeadGap = 10;
    int micLabelGap = 8;
    int micLabelPixelSize = 14;
    qreal micShadowAlpha = 0.45;
    qreal micShadowBlur = 16;
    qreal micShadowSpread = 2;
    int micMorphMs = 80;
    // The lock button.
    QSize lockSize{44, 56};
    int lockInset = 4;
    int lockRestTop = 64;
    int lockTravel = 48;
    ColorSpec lockFill;
    ColorSpec lockBorder;
    ColorSpec lockShadow;
    qreal lockShadowOffset = 2;
    qreal lockShadowBlur = 6;
    int padlockSize = 16;
    int lockChevronSize = 12;
    qreal lockChevronNudge = 2;
    int lockEntranceMs = 220;
    int padlockSwapMs = 160;
};

struct BubbleAppearStyle {
    int durationMs = 380;
    qreal scaleFrom = 0.4;
    qreal rise = 16;
    // The share of the run after which the bubble is opaque.
    qreal fadeEnd = 0.6;
};

namespace st {
const ChatComposerStyle &chatComposer();
const VoiceRecordingOverlayStyle &voiceRecordingOverlay();
const BubbleAppearStyle &bubbleAppear();
} // namespace st

} // namespace facetkit

// ---- pin_pad.h, auth_scaffold.h -------------------------------------------

namespace facetkit {

// The PIN pad: the dots row, the spinner that stands in for it during a long
// check, and the keypad.
struct PinPadStyle {
    // A dot: a ring, and inside it a disc that grows in when filled.
    int dotSize = 0;
    qreal dotRingWidth = 0;
    int dotFillMs = 0;
    ColorSpec ring;
    ColorSpec errorRing;
    ColorSpec disc;
    // Space at each side of a dot, by PIN length: up to 5, 6 or 7, 8 and more.
    int dotMarginShort = 0;
    int dotMarginMedium = 0;
    int dotMarginLong = 0;
    // The − and + keys around the dots, each in a box that stays in place.
    int lengthKeyBoxWidth = 0;
    int lengthKeySize = 0;
    int lengthKeyIconSize = 0;
    ColorSpec lengthKeyIcon;

    TextRole promptRole = TextRole::bodyLarge;
    ColorSpec prompt;
    int promptGap = 0;
    int rowHeight = 0;
    ProgressRingStyle spinner;
    qreal shakeAmplitude = 0;            // the row moves out by up to half of it
    int padGap = 0;

    // The keypad.
    int padMaxWidth = 0;
    QSize keySize;
    qreal keyRadius = 0;
    TextRole digitRole = TextRole::headlineMedium;
    int digitWeight = 0;
    ColorSpec digit;
    ColorSpec keyIcon;
    int backspaceIconSize = 0;
    int clearIconSize = 0;
    ColorSpec keyOverlay;
    StateAlphas keyStates;
    qreal busyPadOpacity = 0;            // while the spinner shows
    int padFadeMs = 0;
};

// The full PIN page: title, header and the pad in a column of limited width.
struct PinPadScaffoldStyle {
    int maxWidth = 0;
    int titleTop = 0;
    TextRole titleRole = TextRole::titleLarge;
    int titleWeight = 0;
    qreal titleSizeFactor = 0;           // of the title role's size
    ColorSpec title;
    int bottomGap = 0;
};

// The frame of the lock and onboarding screens: plain in a narrow window, a
// card over the wallpaper in a wide one.
struct AuthScaffoldStyle {
    ColorSpec background;                // behind bar, body and bottom
    int cardWidth = 0;
    qreal cardHeightFactor = 0;          // of the window's height
    int cardMaxHeight = 0;
    qreal cardRadius = 0;
    ColorSpec card;
    int shadowElevation = 0;
    ColorSpec shadow;
};

namespace st {
const PinPadStyle &pinPad();
const PinPadScaffoldStyle &pinPadScaffold();
const AuthScaffoldStyle &authScaffold();
} // namespace st

} // namespace facetkit

// ---- app/ui/shell/main_shell.cpp ----
namespace facetkit {

struct MainShellStyle {
    ColorSpec spinner;                    // while the keys load
    ColorSpec loadError{ColorRole::onSurface};
    TextRole loadErrorRole = TextRole::bodyLarge;
    int loadErrorPadding = 24;
    // A destination's icon with a badge: the icon at the bottom centre of a
    // box, with the dot or the count over its top end.
    QSize badgeBox{50, 30};
    int badgeIconSize = 24;
    int dotSize = 8;
    qreal dotBorder = 1.5;                // drawn outside the dot
    int dotTop = 2;
    int dotEnd = 8;                       // from the box's end
    ColorSpec dot;
    ColorSpec ring{ColorRole::surface};   // around the dot and the count
    ColorSpec dangerCount;                // else the capsule's own fill
    int countShift = 4;                   // towards the end, past the icon's top end
    int countTop = 0;
    // The update banner above the body.
    int bannerInset = 12;                 // from the start, top and end
    qreal bannerRadius = 12;
    ColorSpec bannerSurface{ColorRole::surface};
    FixedColor bannerTint;                // amber, laid over the surface
    qreal bannerTintAlpha = 0.18;
};

namespace st {
const MainShellStyle &mainShell();
} // namespace st

} // namespace facetkit

// ---- toast.h, rename_sheet.h, choice_sheet.h ----
namespace facetkit {

// A toast: its timing, where it sits and its pill.
struct ToastStyle {
    int durationMs = 0;        // from insertion to the start of the fade-out
    int fadeMs = 0;            // each of the fades
    int frameMs = 0;           // repaint interval while fading
    int bottomGap = 0;         // above the window's bottom
    int sideMargin = 0;        // kept free at each side
    QMargins padding;
    qreal radius = 0;
    ColorSpec background;
    ColorSpec shadow;
    int shadowBlur = 0;
    int shadowOffsetY = 0;
    ColorSpec text;
    TextRole textRole = TextRole::bodySmall;
    qreal lineHeight = 0;      // a factor of the font size
};

// The sheet that asks for one short text.
struct RenameSheetStyle {
    QMargins insets;
    int titleGap = 0;          // below the title bar
    ColorSpec errorMark;       // the " *" after the label
    QMargins fieldPadding;
    TextRole helperRole = TextRole::bodySmall;
    ColorSpec helper;
    int helperInset = 0;
    int helperTop = 0;
    int bottomGap = 0;
};

// The sheet that asks for one value of a list.
struct ChoiceSheetStyle {
    qreal maxHeightFactor = 0; // of the window's height
    TextRole titleRole = TextRole::titleMedium;
    ColorSpec title;
    QMargins titlePadding;
    TextRole rowRole = TextRole::bodyLarge;
    ColorSpec rowText;
    QMargins rowPadding;
    int rowMinHeight = 0;
    int checkSize = 0;
    int checkGap = 0;
    ColorSpec check;
    ColorSpec rowOverlay;
    StateAlphas rowStates;
};

namespace st {
const ToastStyle &toast();
const RenameSheetStyle &renameSheet();
const ChoiceSheetStyle &choiceSheet();
} // namespace st

} // namespace facetkit

// ---- markdown/table_editor_screen.h, composer_format_toolbar.h, link_prompt_sheet.h,
// ---- markdown_help_screen.h -------------------------------------------------

namespace facetkit {

struct TableEditorStyle {
    ColorSpec background;
    QMargins bodyPadding;    // around the grid, inside the scrolling view
    int gap = 0;             // between cells and between rows
    int minCellWidth = 0;
    QMargins cellPadding;
    FieldStyle headerField;  // the header row's fill
    int headerWeight = 0;
    TextRole countRole = TextRole::titleMedium;
    int confirmGap = 0;      // before the confirm button
};

struct FormatToolbarStyle {
    int margin = 0;          // around the halo
    int gap = 0;             // between chips, between rows side by side and between lines
};

struct LinkSheetStyle {
    int titleGap = 0;        // below the title bar
    int fieldGap = 0;        // between the first field and the second caption
    ColorSpec requiredMark;  // the " *" after the address caption
    TextRole errorRole = TextRole::bodySmall;
    ColorSpec error;
    int errorInset = 0;      // at the start
    int errorTop = 0;        // below the field
    int bottomGap = 0;
};

struct MarkdownHelpStyle {
    ColorSpec background;
    QMargins listPadding;
    int entryGap = 0;
    TextRole introRole = TextRole::bodyMedium;
    ColorSpec intro;
    int introBottom = 0;
    QMargins cardPadding;
    TextRole titleRole = TextRole::bodyLarge;
    int titleWeight = 0;
    int innerGap = 0;        // between title, source and preview
    // The source box: what to type, selectable.
    TextRole sourceRole = TextRole::bodyMedium;
    QString sourceFamily;
    qreal sourceLineHeight = 0; // a factor of the font size
    ColorSpec sourceFill;
    qreal sourceRadius = 0;
    QMargins sourcePadding;
    // The preview box: the message as it will look.
    TextRole previewRole = TextRole::bodyMedium;
    QMargins previewPadding;
    qreal previewRadius = 0;
    ColorSpec previewBorder;
    qreal previewBorderWidth = 0;
    FixedColor previewFill;
    // The preview's text: dark on a light fill, light on a dark one.
    QRgb previewTextOnLight = 0;
    QRgb previewTextOnDark = 0;
    qreal previewCodeAlpha = 0;  // of the text colour, behind code
};

namespace st {
const TableEditorStyle &tableEditor();
const FormatToolbarStyle &formatToolbar();
const LinkSheetStyle &linkSheet();
const MarkdownHelpStyle &markdownHelp();
} // namespace st

} // namespace facetkit

// ---- app/ui/shared/list_selection_controller.cpp: selection bars and the row check ----
namespace facetkit {

struct SelectionBarStyle {
    BarStyle button;         // the toggle-all and close buttons
    BarStyle deleteButton;   // red while something is selected
};

struct SelectionCheckStyle {
    int side = 0;
    qreal border = 0;
    int markSize = 0;
    int animationMs = 0;
    ColorSpec selectedFill;
    ColorSpec selectedBorder;
    ColorSpec mark;
    ColorSpec idleBorder;
};

// ---- app/ui/lock/lock_screen.cpp and pairing_confirmation.cpp ----
struct LockScreenStyle {
    int logoSize = 0;
    int fingerprintSize = 0;
    ColorSpec fingerprint;
};

struct PairingSheetStyle {
    int avatarRadius = 0;
    int avatarGap = 0;       // between the avatar and the code
    qreal codeSize = 0;
    int codeWeight = 0;
    qreal codeLetterSpacing = 0;
    ColorSpec code;
};

namespace st {
const SelectionBarStyle &selectionBar();
const SelectionCheckStyle &selectionCheck();
const LockScreenStyle &lockScreen();
const PairingSheetStyle &pairingSheet();
} // namespace st

} // namespace facetkit

// ---- app/ui/root/corvane_app.cpp, app/ui/root/root_pages.cpp ----
namespace facetkit {

// The start-up gate while it waits and when the storage fails.
struct StartupGateStyle {
    ProgressRingStyle ring;              // in the accent
    TextRole errorRole = TextRole::bodyLarge;
    ColorSpec error;
    int errorMargin = 0;                 // around the error text
};

// The page of a screen not yet installed: the product's name.
struct StandInPageStyle {
    ColorSpec background;
    TextRole nameRole = TextRole::headlineMedium;
    int nameWeight = 0;
    ColorSpec name;
};

namespace st {
const StartupGateStyle &startupGate();
const StandInPageStyle &standInPage();
} // namespace st

} // namespace facetkit
// ---- app/ui/shared: peer_avatar, warning_hint_card ----

namespace facetkit {

// The round avatar of a person or a paired application.
struct PeerAvatarStyle {
    ColorSpec background;      // behind the picture and the initials
    ColorSpec initials;
    TextRole initialsRole = TextRole::bodyMedium;
    int initialsWeight = 0;
    // The notes chat's own fallback: a filled circle with a bookmark.
    ColorSpec notesFill;
    ColorSpec notesIcon;
    int notesIconGrowth = 0;   // the icon is the radius plus this
    // The small own-avatar icon of the shell and the settings.
    int ownerRadius = 0;
};

// The amber box of cautions.
struct WarningHintCardStyle {
    FixedColor amber;
    qreal amberAlpha = 0;      // over the surface
    ColorSpec surface;
    int padding = 0;
    qreal radius = 0;
    TextRole titleRole = TextRole::bodyMedium;
    int titleWeight = 0;
    int titleGap = 0;
    TextRole textRole = TextRole::bodyMedium;
    ColorSpec text;
};

namespace st {
const PeerAvatarStyle &peerAvatar();
const WarningHintCardStyle &warningHintCard();
} // namespace st

} // namespace facetkit
// ---- app/facetkit/message_list_view ----

namespace facetkit {

// The bottom-up message list of a conversation.
struct MessageListViewStyle {
    int paddingTop = 0;    // above the oldest entry
    int paddingBottom = 0; // below the newest entry
    int spacing = 0;       // between two entries
    int buildMargin = 0;   // built beyond each edge of the view, so a scroll frame rarely waits for a build
    int lineStep = 0;      // one wheel line and one arrow key
    EdgeFadedScrollStyle scrollBar;
};

namespace st {
const MessageListViewStyle &messageListView();
} // namespace st

} // namespace facetkit
// ---- ui/onboarding/ (welcome, seed creation, key derivation, security setup) ----

namespace facetkit {

// The welcome page: name, logo, the agreement line and the two ways in.
struct WelcomeStyle {
    int top = 0;
    TextRole titleRole = TextRole::titleLarge;
    int titleWeight = 0;
    qreal titleSizeFactor = 0;           // of the title role's size
    ColorSpec title;
    int logoSize = 0;                    // the most it is drawn at
    int sideMargin = 0;
    // The agreement paragraph and its links.
    int agreementGap = 0;                // above and below it
    TextRole agreementRole = TextRole::bodySmall;
    ColorSpec agreementText;
    ColorSpec link;
    int linkReachX = 0;                  // how far a link's tap area reaches beside it
    int linkReachY = 0;                  // and above and below it
    int buttonGap = 0;
};

// The page that shows a new seed phrase.
struct SeedCreateStyle {
    int margin = 0;                      // left, top and right of the top block
    int chipGap = 0;                     // between chips, both ways
    QMargins chipPadding;
    qreal chipRadius = 0;
    ColorSpec chip;
    ColorSpec chipText;
    TextRole chipRole = TextRole::labelLarge;
    int sectionGap = 0;
    int buttonGap = 0;
    int checkGap = 0;                    // between the check box and its text
    TextRole checkRole = TextRole::bodyMedium;
    ColorSpec checkText;
    int nextGap = 0;                     // above the Next button
};

// The card that derives and stores the keys, and its error view.
struct DeriveKeysStyle {
    int maxWidth = 0;
    int padding = 0;
    SheetSurfaceStyle card;              // the dialog card, in the list background
    ColorSpec spinner;
    int spinnerDiameter = 0;
    int spinnerGap = 0;
    TextRole titleRole = TextRole::titleMedium;
    int titleGap = 0;
    TextRole explainRole = TextRole::bodySmall;
    ColorSpec secondary;
    int errorIconSize = 0;
    ColorSpec errorIcon;
    int errorIconGap = 0;
    TextRole messageRole = TextRole::bodyMedium;
    // The flat text buttons (details, copy, contact support).
    TextRole textButtonRole = TextRole::labelLarge;
    ColorSpec textButton;
    StateAlphas textButtonStates;
    QMargins textButtonPadding;
    qreal textButtonRadius = 0;
    int smallIconSize = 0;
    int smallIconGap = 0;
    TextRole detailsRole = TextRole::bodySmall;
    int detailsMaxHeight = 0;
    int retryGap = 0;
    int supportGap = 0;
};

// The last onboarding page: the two security settings.
struct SecuritySetupStyle {
    int leadingIconSize = 0;
    int leadingIconInset = 0;            // from the start edge, in place of a back button
    ColorSpec leadingIcon;
    QMargins body;
    TextRole introRole = TextRole::bodyMedium;
    ColorSpec intro;
    int introGap = 0;
    int hintGap = 0;
};

namespace st {
const WelcomeStyle &welcome();
const SeedCreateStyle &seedCreate();
const DeriveKeysStyle &deriveKeys();
const SecuritySetupStyle &securitySetup();
} // namespace st

} // namespace facetkit

