/*
 * Shows emoji in grids by category or as search results, and hands the picked text, or nothing, to
 * whoever opened the picker. The screen needs the dataset loaded before it builds the sections,
 * because categories without emoji are left out. Which body is visible follows from the loaded
 * flag and the query alone, decided in one place. A tap in a grid, or a choice in the skin tone
 * sheet after a long press, ends in the same pick step, which records the emoji as recent, reports
 * it and pops the route.
 */
#include "app/facetkit/emoji/emoji_picker_screen.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/emoji/emoji_dataset.h"
#include "app/facetkit/emoji/recent_emojis_service.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/search_field.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tiles.h"
#include "app/facetkit/tokens.h"
#include "platform/core/clock.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace facetkit {

using platform::ui::Theme;

namespace {

qreal textScaleOf(const QWidget *widget)
{
    return platform::ui::TextScale::resolve(widget);
}

void paintGlyph(QPainter &painter, const QRectF &rect, const QString &text, qreal pixelSize, const QColor &color)
{
    painter.setFont(emojiFont(pixelSize));
    painter.setPen(color);
    // TextDontClip lets a glyph reach past its cell instead of being cut at the edge.
    painter.drawText(rect, Qt::AlignCenter | Qt::TextDontClip, emojiDrawnText(text));
}

// A scroll area on the list background whose content follows its width.
QScrollArea *makeScrollArea(QWidget *content)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget() turns the content's background filling on, so it is switched off only after this
    // call.
    area->setWidget(content);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

QString categoryIcon(EmojiCategory category)
{
    switch (category) {
    case EmojiCategory::recent: return QStringLiteral("schedule");
    case EmojiCategory::smileys: return QStringLiteral("sentiment_satisfied");
    case EmojiCategory::animals: return QStringLiteral("pets");
    case EmojiCategory::foods: return QStringLiteral("fastfood");
    case EmojiCategory::activities: return QStringLiteral("sports_soccer");
    case EmojiCategory::travel: return QStringLiteral("directions_car");
    case EmojiCategory::objects: return QStringLiteral("lightbulb");
    case EmojiCategory::symbols: return QStringLiteral("emoji_symbols");
    case EmojiCategory::flags: return QStringLiteral("flag");
    }
    return {};
}

} // namespace

int emojiGridColumns(qreal width, qreal textScale, const EmojiGridStyle &style)
{
    // Taking a card margin of 16, an inset of 8 and a target cell of 44, a width of 400 leaves 352
    // and gives 8 columns; at a text scale of 2 it gives 4.
    const qreal chrome = 2 * style.cardMargin + 2 * style.cardInset;
    const int columns = int(std::floor((width - chrome) / (style.targetCellWidth * textScale)));
    // A width smaller than the margins gives a negative count, which the lower bound catches. The
    // grid divides by the result, so minColumns has to be at least 1.
    return std::clamp(columns, style.minColumns, style.maxColumns);
}

QFont emojiFont(qreal pixelSize)
{
    QFont font;
    // The emoji family comes first, and the theme's families serve the characters it lacks.
    QStringList families{QStringLiteral("Noto Color Emoji")};
    for (const QString &family : Theme::fontFamilies()) {
        if (!families.contains(family))
            families.append(family);
    }
    font.setFamilies(families);
    // QFont does not accept a pixel size of zero or less.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

QString emojiDrawnText(const QString &emoji)
{
    QString drawn = emoji;
    // Drops the variation selector U+FE0F for painting only; the text that is picked and stored
    // keeps it. A text made of nothing else is returned as it came.
    drawn.remove(QChar(0xFE0F));
    return drawn.isEmpty() ? emoji : drawn;
}

// ---- EmojiGrid ----

EmojiGrid::EmojiGrid(const EmojiGridStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    // Without tracking, move events arrive only while a button is down, and neither the hover mark
    // nor the delayed name would work.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The cells are square, so the height follows from the width; the fixed vertical policy makes
    // the layout use just that height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

EmojiGrid::~EmojiGrid() = default;

void EmojiGrid::setItems(QList<Item> items)
{
    // Hover and press are cleared while the old items are still there: both hold indexes into that
    // list and use them to repaint their cells.
    cancelPress();
    setHovered(-1);
    m_items = std::move(items);
    updateGeometry();
    update();
}

void EmojiGrid::setTone(SkinTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

void EmojiGrid::setColumns(int columns)
{
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Another column count changes the number of rows and the cell size, so the layout must ask
    // for the height again. The count must be at least 1, because every cell calculation divides
    // by it.
    updateGeometry();
    update();
}

QString EmojiGrid::shownText(int index) const
{
    const Item &item = m_items.at(index);
    // Painting and picking both use this text, so the user gets exactly the emoji on display. The
    // tone is applied on the fly and the items stay untoned.
    return item.takesTone ? applySkinTone(item.emoji, m_tone) : item.emoji;
}

qreal EmojiGrid::cellSize() const
{
    // The lower bound of 1 keeps the divisions in indexAt() and paintEvent() valid while the
    // widget is narrower than its insets.
    return qMax<qreal>(1, (width() - 2.0 * m_style.cardInset) / m_columns);
}

QRect EmojiGrid::cellRect(int index) const
{
    const qreal size = cellSize();
    // With 8 columns, index 10 is in row 1, column 2; in a right-to-left layout it is drawn in
    // column 5.
    const int row = index / m_columns;
    int column = index % m_columns;
    if (layoutDirection() == Qt::RightToLeft)
        column = m_columns - 1 - column;
    const QRectF rect(m_style.cardInset + column * size, m_style.cardInset + row * size, size, size);
    // Rounding outwards may make neighbours overlap by a pixel, so the last row and column of
    // pixels are taken off.
    return rect.toAlignedRect().adjusted(0, 0, -1, -1);
}

int EmojiGrid::indexAt(const QPoint &pos) const
{
    // The inverse of cellRect(), with the same inset and mirroring; the two must change together.
    // It returns -1 for every point without an item.
    const qreal size = cellSize();
    const qreal x = pos.x() - m_style.cardInset;
    const qreal y = pos.y() - m_style.cardInset;
    // Tested before the conversion to int, which rounds towards zero and would count a point just
    // outside as column or row 0.
    if (x < 0 || y < 0)
        return -1;
    int column = int(x / size);
    const int row = int(y / size);
    // Tested before mirroring, which would turn column 8 of 8 into -1 and so point to an item of
    // the row above.
    if (column >= m_columns)
        return -1;
    if (layoutDirection() == Qt::RightToLeft)
        column = m_columns - 1 - column;
    const int index = row * m_columns + column;
    return index < m_items.size() ? index : -1;
}

int EmojiGrid::heightForWidth(int width) const
{
    const qreal size = qMax<qreal>(1, (width - 2.0 * m_style.cardInset) / m_columns);
    // Rounds up: 20 items in 8 columns need (20 + 7) / 8 = 3 rows. An empty grid is just its two
    // insets high.
    const int rows = (int(m_items.size()) + m_columns - 1) / m_columns;
    return int(std::ceil(rows * size)) + 2 * m_style.cardInset;
}

QSize EmojiGrid::sizeHint() const
{
    const int w = qMax(width(), 200);
    return {w, heightForWidth(w)};
}

void EmojiGrid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor card = m_style.card.color();
    painter.setPen(QPen(card, 1));
    painter.setBrush(card);
    // The half pixel puts the one-pixel outline on pixel centres inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_style.cardRadius, m_style.cardRadius);

    // Only the rows that meet the exposed area are drawn.
    const qreal size = cellSize();
    const QRect exposed = event->rect();
    const int firstRow = qMax(0, int((exposed.top() - m_style.cardInset) / size));
    const int lastRow = int((exposed.bottom() - m_style.cardInset) / size);
    const qreal glyph = m_style.glyphSize * textScaleOf(this);
    const QColor glyphColor = m_style.text.color();
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column;
            // An exposed area can reach below the last item; every later row then stops here at
            // its first cell.
            if (index >= m_items.size())
                break;
            const QRect cell = cellRect(index);
            if (index == m_hovered || index == m_pressed) {
                // A pressed cell is normally hovered too, and the pressed shade wins.
                const qreal alpha = index == m_pressed ? m_style.states.pressed : m_style.states.hover;
                painter.setPen(Qt::NoPen);
                painter.setBrush(m_style.ink.withAlpha(alpha).color());
                painter.drawRoundedRect(cell, m_style.cellRadius, m_style.cellRadius);
            }
            paintGlyph(painter, cell, shownText(index), glyph, glyphColor);
        }
    }
}

void EmojiGrid::setHovered(int index)
{
    if (index == m_hovered)
        return;
    if (m_hovered >= 0)
        update(cellRect(m_hovered));
    m_hovered = index;
    // Every change of cell drops the running wait and hides a name already showing, so the delay
    // starts afresh for each cell.
    m_tooltipTimer.reset();
    QToolTip::hideText();
    if (index < 0)
        return;
    update(cellRect(index));
    m_tooltipTimer = platform::Clock::instance().start(
        std::chrono::milliseconds(m_style.tooltipDelayMs), [this, index] {
            // The name appears only if the pointer is still on the cell it was started for and
            // that item exists.
            if (index != m_hovered || index >= m_items.size())
                return;
            const QRect cell = cellRect(index);
            // The cell passed as the last argument makes Qt hide the name once the pointer leaves
            // that rectangle.
            QToolTip::showText(mapToGlobal(cell.bottomLeft()), platform::ui::plainToolTip(m_items.at(index).name),
                               this, cell);
        });
}

void EmojiGrid::cancelPress()
{
    m_longPressTimer.reset();
    // The index is checked because cellRect() is only of use for an item that exists.
    if (m_pressed >= 0 && m_pressed < m_items.size())
        update(cellRect(m_pressed));
    m_pressed = -1;
    // This also forgets that a long press took place, so mouseReleaseEvent() has to read the flag
    // before calling here.
    m_longPressed = false;
}

void EmojiGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    setHovered(index);
    // Leaving the cell ends the press for good: coming back with the button still down does not
    // make the release a tap.
    if (m_pressed >= 0 && index != m_pressed)
        cancelPress();
}

void EmojiGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    cancelPress();
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    m_pressed = index;
    update(cellRect(index));
    // Only an emoji that takes a tone waits for a long press. Any other stays a plain tap however
    // long it is held.
    if (!m_items.at(index).takesTone)
        return;
    m_longPressTimer =
        platform::Clock::instance().start(std::chrono::milliseconds(m_style.longPressMs), [this, index] {
            if (m_pressed != index)
                return;
            // Set before the signal, so the release that follows is not counted as a tap as well.
            m_longPressed = true;
            m_tooltipTimer.reset();
            QToolTip::hideText();
            // The untoned emoji is sent; the tone sheet builds all its variants from it.
            Q_EMIT toneRequested(m_items.at(index).emoji);
        });
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const int index = indexAt(event->position().toPoint());
    // Worked out before cancelPress(), which clears both values it depends on.
    const bool tap = m_pressed >= 0 && index == m_pressed && !m_longPressed;
    cancelPress();
    // The signal comes last, after the press state is cleared, since its receiver closes the
    // screen.
    if (tap)
        Q_EMIT picked(shownText(index));
}

void EmojiGrid::leaveEvent(QEvent *event)
{
    setHovered(-1);
    cancelPress();
    QWidget::leaveEvent(event);
}

bool EmojiGrid::event(QEvent *event)
{
    // The pointer's own delay rules the name, not the platform's.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QWidget::event(event);
}

// ---- SkinToneCell and SkinToneRow ----

SkinToneCell::SkinToneCell(const QString &text, bool marked, const SkinToneRowStyle &style, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_marked(marked)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the cell when the pointer enters or leaves, which the hover shade in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
}

QSize SkinToneCell::sizeHint() const
{
    const int side = qRound(m_style.cellSize * textScaleOf(this));
    return {side, side};
}

void SkinToneCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    if (isDown() || underMouse() || hasFocus()) {
        // When several states apply, pressed wins over focus and focus over hover.
        const qreal alpha = isDown() ? m_style.states.pressed : hasFocus() ? m_style.states.focus : m_style.states.hover;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_style.ink.withAlpha(alpha).color());
        painter.drawEllipse(circle);
    }
    if (m_marked) {
        // A pen is centred on its path, so the circle shrinks by half the ring's width to keep the
        // ring inside the cell: by 1.5 for a ring of 3.
        const qreal half = m_style.ringWidth / 2;
        painter.setPen(QPen(m_style.ring.color(), m_style.ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(half, half, -half, -half));
    }
    paintGlyph(painter, circle, text(), m_style.glyphSize * textScaleOf(this), m_style.text.color());
}

SkinToneRow::SkinToneRow(const QString &emoji, SkinTone current, const SkinToneRowStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (SkinTone tone : kSkinTones) {
        auto *cell = new SkinToneCell(applySkinTone(emoji, tone), tone == current, m_style, this);
        cell->setToolTip(QString());
        // The row only reports the tone and does not move its mark; whoever listens decides what
        // happens next.
        connect(cell, &QAbstractButton::clicked, this, [this, tone] { Q_EMIT selected(tone); });
        m_cells.append(cell);
    }
}

int SkinToneRow::cellSide() const
{
    return qRound(m_style.cellSize * textScaleOf(this));
}

int SkinToneRow::perLine(int width) const
{
    const int side = cellSide();
    // n cells need n sides and n - 1 gaps, so one gap is added to the width before dividing. With
    // side 40, spacing 8 and width 200 that is 208 / 48 = 4. The bounds keep at least one cell per
    // line and no more places than cells.
    return std::clamp((width + m_style.spacing) / (side + m_style.spacing), 1, int(m_cells.size()));
}

int SkinToneRow::heightForWidth(int width) const
{
    const int n = perLine(width);
    // Six cells at four to a line make two lines, with a side of 40 and a spacing of 8 a height of
    // 88.
    const int lines = (int(m_cells.size()) + n - 1) / n;
    return lines * cellSide() + (lines - 1) * m_style.spacing;
}

QSize SkinToneRow::sizeHint() const
{
    const int side = cellSide();
    // The preferred width holds all cells on one line; the minimum is a single cell, so a narrow
    // parent makes the row wrap.
    const int w = int(m_cells.size()) * side + int(m_cells.size() - 1) * m_style.spacing;
    return {w, side};
}

QSize SkinToneRow::minimumSizeHint() const
{
    return {cellSide(), cellSide()};
}

void SkinToneRow::resizeEvent(QResizeEvent *)
{
    const int side = cellSide();
    const int n = perLine(width());
    // The space of a line is spread between its cells, the first and the
    // last at the edges.
    const qreal gap = n > 1 ? qreal(width() - n * side) / (n - 1) : 0;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int line = i / n;
        int column = i % n;
        // Mirrored within the full line length n, so a shorter last line starts at the right edge.
        if (layoutDirection() == Qt::RightToLeft)
            column = n - 1 - column;
        // Four cells of 40 in a width of 200 leave gaps of 13.3 and start at 0, 53, 107 and 160. A
        // shorter last line uses the same gap and lines up with the one above; a single column is
        // centred.
        const int x = n > 1 ? qRound(column * (side + gap)) : (width() - side) / 2;
        m_cells[i]->setGeometry(x, line * (side + m_style.spacing), side, side);
    }
}

// ---- EmojiPickerScreen ----

EmojiPickerScreen::EmojiPickerScreen(EmojiPickerL10n l10n, const EmojiGridStyle &style, QWidget *parent)
    : QWidget(parent), m_l10n(std::move(l10n)), m_style(style), m_loaded(EmojiDataset::instance().loaded())
{
    setAutoFillBackground(true);

    m_bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(4, 0, 0, 0);
    barLayout->setSpacing(0);
    m_closeButton = new BarIconButton(
        QIcon(iconPixmap(QStringLiteral("close"), m_style.iconSize, m_style.icon.color())), m_l10n.cancel);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { closeWith(std::nullopt); });
    barLayout->addWidget(m_closeButton);
    auto *search = new AppBarSearchField(m_l10n.searchHint);
    m_searchEdit = search->lineEdit();
    barLayout->addWidget(search, 1);
    m_bar->setMinimumHeight(ScreenBar::kToolbarHeight);

    // The stack holds four pages: loading, sections, results and nothing found. body() tells the
    // state from the page that is current.
    m_stack = new QStackedWidget(this);
    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new ProgressRing(nullptr, m_style.loading), 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);

    auto *sectionsContent = new QWidget;
    // This layout stays for the life of the screen; buildSections() empties and refills it.
    new QVBoxLayout(sectionsContent);
    m_sectionsArea = makeScrollArea(sectionsContent);
    m_stack->addWidget(m_sectionsArea);

    auto *resultsContent = new QWidget;
    auto *resultsLayout = new QVBoxLayout(resultsContent);
    resultsLayout->setContentsMargins(0, 0, 0, m_style.bottomSpace);
    resultsLayout->setSpacing(0);
    resultsLayout->addWidget(listSectionHeader(m_l10n.searchResults));
    m_resultsGrid = makeGrid();
    auto *resultsCard = new QWidget;
    auto *resultsCardLayout = new QVBoxLayout(resultsCard);
    resultsCardLayout->setContentsMargins(m_style.cardMargin, 0, m_style.cardMargin, 0);
    resultsCardLayout->addWidget(m_resultsGrid);
    resultsLayout->addWidget(resultsCard);
    resultsLayout->addStretch(1);
    m_resultsArea = makeScrollArea(resultsContent);
    m_stack->addWidget(m_resultsArea);

    m_nothingFound = new QLabel(m_l10n.nothingFound);
    m_nothingFound->setTextFormat(Qt::PlainText);
    m_nothingFound->setWordWrap(true);
    m_nothingFound->setAlignment(Qt::AlignCenter);
    m_nothingFound->setContentsMargins(m_style.emptyPadding, m_style.emptyPadding, m_style.emptyPadding,
                                       m_style.emptyPadding);
    platform::ui::TextScale::setTextRole(m_nothingFound, platform::ui::TextRole::bodyMedium);
    m_stack->addWidget(m_nothingFound);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);

    // A press anywhere in the body takes the focus from the search field.
    m_stack->installEventFilter(this);
    // Presses inside a scroll area arrive at its viewport, so the viewports are watched besides
    // the stack.
    for (QScrollArea *area : {m_sectionsArea, m_resultsArea})
        area->viewport()->installEventFilter(this);

    connect(m_searchEdit, &QLineEdit::textChanged, this, &EmojiPickerScreen::onSearchChanged);
    connect(&SkinToneService::instance(), &SkinToneService::changed, this, &EmojiPickerScreen::onSkinToneChanged);
    connect(&Theme::instance(), &Theme::changed, this, &EmojiPickerScreen::applyColors);
    applyColors();

    if (m_loaded) {
        // The catalogue is in memory already: show the recent row and the
        // tone in the first frame instead of adding them a turn later.
        m_recent = RecentEmojisService::instance().load();
        m_tone = SkinToneService::instance().load();
        buildSections();
    }
    showBody();
    // The first frame shows before the data are read.
    QTimer::singleShot(0, this, &EmojiPickerScreen::bootstrap);
}

EmojiPickerScreen::~EmojiPickerScreen() = default;

void EmojiPickerScreen::applyColors()
{
    QPalette p = palette();
    // Only the window and the label take their colours from a palette; the grids resolve theirs
    // each time they paint.
    p.setColor(QPalette::Window, m_style.background.color());
    setPalette(p);
    QPalette label = m_nothingFound->palette();
    label.setColor(QPalette::WindowText, m_style.text.color());
    m_nothingFound->setPalette(label);
}

void EmojiPickerScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The search field takes the focus on the first show only, so showing the screen again does
    // not move it.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            m_searchEdit->setFocus(Qt::OtherFocusReason);
    });
}

void EmojiPickerScreen::bootstrap()
{
    // Loading comes first because the sections and the names of recent emoji are read from the
    // dataset. The flag is set before showBody(), which would otherwise stay on the loading page.
    if (!m_loaded)
        EmojiDataset::instance().ensureLoaded();
    m_recent = RecentEmojisService::instance().load();
    m_tone = SkinToneService::instance().load();
    m_loaded = true;
    buildSections();
    showBody();
}

void EmojiPickerScreen::onSearchChanged()
{
    // Each change of the text replaces the previous timer, so the search runs once typing has
    // paused. The text is read when the timer fires and is therefore the latest.
    m_debounce = platform::Clock::instance().start(std::chrono::milliseconds(m_style.searchPauseMs), [this] {
        m_query = m_searchEdit->text();
        showBody();
        Q_EMIT queryChanged(m_query);
    });
}

void EmojiPickerScreen::onSkinToneChanged()
{
    m_tone = SkinToneService::instance().tone();
    for (const auto &[category, grid] : m_sectionGrids) {
        // Recent emoji keep the tone they were picked with.
        if (category != EmojiCategory::recent)
            grid->setTone(m_tone);
    }
    m_resultsGrid->setTone(m_tone);
}

QString EmojiPickerScreen::categoryLabel(EmojiCategory category) const
{
    // A category without a translated name falls back to its internal one.
    return m_l10n.categoryNames.value(category, emojiCategoryName(category));
}

QList<EmojiCategory> EmojiPickerScreen::availableCategories() const
{
    QList<EmojiCategory> out;
    if (!m_recent.isEmpty())
        out.append(EmojiCategory::recent);
    // Before the dataset is loaded its category lists are empty, so nothing but the recent section
    // can be offered.
    const EmojiDataset &dataset = EmojiDataset::instance();
    for (EmojiCategory category : kEmojiCategories) {
        if (category != EmojiCategory::recent && !dataset.byCategory(category).isEmpty())
            out.append(category);
    }
    return out;
}

QList<EmojiGrid::Item> EmojiPickerScreen::resolveRecent() const
{
    // Recent emoji are shown exactly as they were picked: never toned.
    QList<EmojiGrid::Item> items;
    const EmojiDataset &dataset = EmojiDataset::instance();
    for (const QString &emoji : m_recent) {
        // The lookup knows only the emoji as the catalogue lists them. One without an entry, such
        // as a toned variant, uses its own text as its name.
        const EmojiData *entry = dataset.byEmoji(emoji);
        items.append({emoji, entry ? entry->name : emoji, false});
    }
    return items;
}

EmojiGrid *EmojiPickerScreen::makeGrid()
{
    auto *grid = new EmojiGrid(m_style);
    // Until the first resize the window's width stands in; updateColumns() then sets the real
    // count.
    grid->setColumns(emojiGridColumns(m_availableWidth > 0 ? m_availableWidth : window()->width(), textScaleOf(this),
                                      m_style));
    connect(grid, &EmojiGrid::picked, this, &EmojiPickerScreen::onPick);
    connect(grid, &EmojiGrid::toneRequested, this, [this](const QString &emoji) {
        platform::spawn(openSkinToneSheet(emoji), QStringLiteral("[Emoji] skin-tone sheet"));
    });
    return grid;
}

void EmojiPickerScreen::buildSections()
{
    QWidget *content = m_sectionsArea->widget();
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    // takeAt() hands over the item, so it is deleted here together with its widget. Spacers have
    // no widget, and deleting null does nothing. The lists cleared next still point to the deleted
    // grids and headers, so nothing may use them in between.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_sectionGrids.clear();
    m_headers.clear();
    layout->setContentsMargins(0, m_style.topSpace, 0, m_style.bottomSpace);
    layout->setSpacing(0);

    const EmojiDataset &dataset = EmojiDataset::instance();
    bool first = true;
    for (EmojiCategory category : availableCategories()) {
        QList<EmojiGrid::Item> items;
        if (category == EmojiCategory::recent) {
            items = resolveRecent();
        } else {
            for (const EmojiData *entry : dataset.byCategory(category))
                items.append({entry->emoji, entry->name, entry->hasSkinTone});
        }
        if (items.isEmpty())
            continue;
        // The gap goes between sections only, not above the first.
        if (!first)
            layout->addSpacing(m_style.sectionGap);
        first = false;
        ListSectionHeader *header = listSectionHeader(categoryLabel(category));
        header->setCursor(Qt::PointingHandCursor);
        // The property is how eventFilter() recognises a header and learns its category.
        header->setProperty("emojiCategory", int(category));
        header->installEventFilter(this);
        m_headers.insert(category, header);
        layout->addWidget(header);

        EmojiGrid *grid = makeGrid();
        grid->setItems(std::move(items));
        grid->setTone(m_tone);
        auto *card = new QWidget;
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(m_style.cardMargin, 0, m_style.cardMargin, 0);
        cardLayout->addWidget(grid);
        layout->addWidget(card);
        m_sectionGrids.append({category, grid});
    }
    // Takes up spare height, so short content stays at the top.
    layout->addStretch(1);
}

void EmojiPickerScreen::showBody()
{
    if (!m_loaded) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // A blank query goes back to the sections, which were kept as they were, with their scroll
    // position.
    if (m_query.trimmed().isEmpty()) {
        m_stack->setCurrentWidget(m_sectionsArea);
        return;
    }
    QList<EmojiGrid::Item> items;
    for (const EmojiData *entry : EmojiDataset::instance().search(m_query, locale()))
        items.append({entry->emoji, entry->name, entry->hasSkinTone});
    // With no match the results grid keeps its old items, unseen behind the message.
    if (items.isEmpty()) {
        m_stack->setCurrentWidget(m_nothingFound);
        return;
    }
    m_resultsGrid->setItems(std::move(items));
    m_resultsGrid->setTone(m_tone);
    // New results start at the top, wherever the last ones were scrolled to.
    m_resultsArea->verticalScrollBar()->setValue(0);
    m_stack->setCurrentWidget(m_resultsArea);
}

EmojiPickerScreen::Body EmojiPickerScreen::body() const
{
    QWidget *current = m_stack->currentWidget();
    if (current == m_sectionsArea)
        return Body::sections;
    if (current == m_resultsArea)
        return Body::results;
    if (current == m_nothingFound)
        return Body::nothingFound;
    return Body::loading;
}

QList<std::pair<std::optional<EmojiCategory>, EmojiGrid *>> EmojiPickerScreen::grids() const
{
    QList<std::pair<std::optional<EmojiCategory>, EmojiGrid *>> out;
    switch (body()) {
    case Body::sections:
        for (const auto &[category, grid] : m_sectionGrids)
            out.append({category, grid});
        break;
    case Body::results:
        // Results mix the categories, so their grid is reported without one.
        out.append({std::nullopt, m_resultsGrid});
        break;
    default:
        break;
    }
    return out;
}

void EmojiPickerScreen::updateColumns()
{
    const int columns = emojiGridColumns(m_availableWidth, textScaleOf(this), m_style);
    for (const auto &[category, grid] : m_sectionGrids)
        grid->setColumns(columns);
    // Runs on every resize; setColumns() returns at once when the count is unchanged.
    m_resultsGrid->setColumns(columns);
}

void EmojiPickerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Stored before the update and kept, so grids built later start with the right column count.
    m_availableWidth = width();
    updateColumns();
}

bool EmojiPickerScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The press is not consumed: the focus leaves the search field and the event still goes on to
    // its target.
    if (event->type() == QEvent::MouseButtonPress && m_searchEdit->hasFocus() &&
        (watched == m_stack || watched == m_sectionsArea->viewport() || watched == m_resultsArea->viewport()))
        m_searchEdit->clearFocus();
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *header = qobject_cast<QWidget *>(watched); header && header->property("emojiCategory").isValid()) {
            const auto category = EmojiCategory(header->property("emojiCategory").toInt());
            platform::spawn(openCategoryPickerSheet(category), QStringLiteral("[Emoji] category menu"));
            // The header's click is used up here and opens the category menu.
            return true;
        }
    }
    // The column count depends on the text scale, so a font or style change on a watched widget
    // recalculates it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateColumns();
    return QWidget::eventFilter(watched, event);
}

void EmojiPickerScreen::jumpToCategory(EmojiCategory category)
{
    QWidget *header = m_headers.value(category);
    // The sections can have given way to search results or been rebuilt without this category;
    // then there is nothing to scroll to.
    if (!header || body() != Body::sections)
        return;
    QScrollBar *bar = m_sectionsArea->verticalScrollBar();
    // The header's position within the content is the scroll value that brings it to the top. Near
    // the end that is out of reach: a header at 1900 with a maximum of 1500 stops at 1500.
    const int target = std::clamp(header->mapTo(m_sectionsArea->widget(), QPoint(0, 0)).y(), bar->minimum(),
                                  bar->maximum());
    // The bar owns the animation, which therefore goes with the bar if the screen closes midway,
    // and otherwise deletes itself when it ends.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(m_style.jumpDurationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void EmojiPickerScreen::onPick(const QString &emoji)
{
    // Recorded before closing, with the tone included, so the next picker shows the same emoji.
    RecentEmojisService::instance().push(emoji);
    m_searchEdit->clearFocus();
    closeWith(emoji);
}

void EmojiPickerScreen::closeWith(std::optional<QString> emoji)
{
    // The first call decides the result; a second tap or a cancel while the screen is closing
    // changes nothing.
    if (m_closed)
        return;
    m_closed = true;
    // Drops a pending search, so it does not run on a screen that is closing.
    m_debounce.reset();
    Q_EMIT closed(emoji);
    // Outside a route the signal above is the only report. On a route, a cancel pops without a
    // value and a pick pops with the text.
    if (platform::ui::Route *route = platform::ui::Route::of(this)) {
        if (emoji)
            route->pop(*emoji);
        else
            route->pop();
    }
}

QCoro::Task<void> EmojiPickerScreen::openSkinToneSheet(QString emoji)
{
    // The screen can be destroyed while the sheet is open, so it is reached through this pointer
    // after the wait. The emoji is taken by value for the same reason: the signal's argument is
    // gone by then.
    QPointer<EmojiPickerScreen> self(this);
    const SkinToneRowStyle &style = st::skinToneRow();
    const SheetBuilder builder = [title = m_l10n.skinToneTitle, emoji, &style](QWidget *) -> QWidget * {
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *heading = new QLabel(title);
        heading->setTextFormat(Qt::PlainText);
        heading->setWordWrap(true);
        platform::ui::TextScale::setTextRole(heading, style.titleRole);
        layout->addWidget(heading);
        layout->addSpacing(style.titleGap);
        auto *row = new SkinToneRow(emoji, SkinToneService::instance().tone(), style);
        QObject::connect(row, &SkinToneRow::selected, row, [row](SkinTone tone) { closeSheet(row, tone); });
        layout->addWidget(row);
        return new AppBottomSheetBody(column, style.sheetPadding);
    };
    auto sheet = showAppBottomSheet<SkinTone>(this, builder);
    const std::optional<SkinTone> tone = co_await std::move(sheet);
    // No tone means the sheet was closed without a choice; nothing is stored or picked.
    if (!self || !tone)
        co_return;
    SkinToneService::instance().set(*tone);
    // Checked again because set() can run slots, and one of them could close the screen.
    if (self)
        onPick(applySkinTone(emoji, *tone));
}

QCoro::Task<void> EmojiPickerScreen::openCategoryPickerSheet(EmojiCategory current)
{
    const QList<EmojiCategory> categories = availableCategories();
    if (categories.isEmpty())
        co_return;
    QPointer<EmojiPickerScreen> self(this);
    // The labels are copied, so the menu is built without reaching back to the screen.
    QList<std::pair<EmojiCategory, QString>> entries;
    for (EmojiCategory category : categories)
        entries.append({category, categoryLabel(category)});
    const QColor currentColor = m_style.currentCategory.color();
    const SheetBuilder builder = [entries, current, currentColor](QWidget *) -> QWidget * {
        QList<QWidget *> items;
        for (const auto &[category, label] : entries) {
            // The item closes the menu it ends up in, known once it is made.
            auto self = std::make_shared<QPointer<QWidget>>();
            auto *item = new AppBottomSheetMenuItem(
                categoryIcon(category), label,
                [self, category = category] {
                    if (*self)
                        closeSheet(self->data(), category);
                },
                false, category == current ? currentColor : QColor());
            *self = item;
            items.append(item);
        }
        return new AppBottomSheetMenu(QString(), items);
    };
    auto menu = showAppBottomSheet<EmojiCategory>(this, builder);
    // The menu may be dismissed or the screen destroyed during the wait; the jump needs both a
    // choice and a living screen.
    const std::optional<EmojiCategory> chosen = co_await std::move(menu);
    if (self && chosen)
        jumpToCategory(*chosen);
}

QCoro::Task<std::optional<QString>> showEmojiPickerScreen(QWidget *context, EmojiPickerL10n l10n)
{
    // One builder serves both forms. It holds a copy of the texts, so it does not depend on this
    // function's argument.
    const SheetBuilder builder = [l10n](QWidget *) -> QWidget * { return new EmojiPickerScreen(l10n); };
    // A two-pane window shows the picker as a centred dialog, any other as a page that slides up.
    // Either way the caller waits for the picked text, which is empty if the picker closes without
    // one.
    if (twoPaneLayout(context)) {
        auto dialog = showCenteredSheetDialog<QString>(context, builder);
        co_return co_await std::move(dialog);
    }
    auto *route = new platform::ui::Route(platform::ui::RouteKind::page, builder(context));
    route->setEscapeDismissible(true);
    platform::ui::RouteTransition transition;
    transition.style = platform::ui::TransitionStyle::slideUp;
    route->setTransition(transition);
    auto page = platform::ui::Navigator::of(context, true)->push<QString>(route);
    co_return co_await std::move(page);
}

} // namespace facetkit
