/*
 * Edits a table as a page of text fields. TableEditorGrid holds the cell texts and enforces the
 * row and column rules, while TableEditorScreen keeps a matching matrix of line edits in m_cells.
 * An edit travels from the field's textChanged through onCellEdited into the grid, which reports
 * whether fields for a further row are needed. Column changes also go to the grid first; the
 * fields, widths, layout and bar then follow it. Confirming turns the grid into text and pops the
 * route with it.
 */
#include "app/facetkit/markdown/table_editor_screen.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/form_fields.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/markdown/markdown_table_codec.h"
#include "app/facetkit/style_bars.h"
#include "app/facetkit/style_fields.h"
#include "platform/ui/navigator.h"
#include "platform/ui/text_scale.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace facetkit {

using platform::ui::Theme;

namespace {

bool isBlank(const QString &text) { return text.trimmed().isEmpty(); }

// Spaces count as blank here, while setCell tests for truly empty text. A space typed in the last
// row therefore opens another row, yet result() still drops both if nothing else is entered.
bool allBlank(const QStringList &row) { return std::all_of(row.cbegin(), row.cend(), isBlank); }

// The platform's own label for OK, as its dialog buttons show it.
QString platformOkLabel() { return QCoreApplication::translate("QPlatformTheme", "OK"); }

} // namespace

TableEditorGrid::TableEditorGrid(const std::optional<QList<QStringList>> &initialRows)
{
    if (!isNewTable(initialRows)) {
        // The first row sets the column count for the whole table. With a first row of 10 cells
        // the count is 8, and longer rows lose their extra cells; a row of 2 is padded with 6
        // empty ones.
        m_columns = std::clamp(int(initialRows->first().size()), kMinColumns, kMaxColumns);
        for (const QStringList &given : *initialRows) {
            QStringList row = given.mid(0, m_columns);
            while (row.size() < m_columns)
                row.append(QString());
            m_rows.append(row);
        }
        // A table given as a header alone still gets a row to type into.
        if (m_rows.size() < 2)
            m_rows.append(emptyRow());
    } else {
        for (int i = 0; i < 3; ++i)
            m_rows.append(emptyRow());
    }
    if (!allBlank(m_rows.last()))
        m_rows.append(emptyRow());
}

bool TableEditorGrid::isNewTable(const std::optional<QList<QStringList>> &initialRows)
{
    return !initialRows || initialRows->isEmpty();
}

// The caller must pass a row and column inside the grid. When the answer is true the grid is
// already one row longer than the caller's widgets, which must catch up before the next lookup by
// position.
bool TableEditorGrid::setCell(int row, int column, const QString &text)
{
    m_rows[row][column] = text;
    if (row != rowCount() - 1)
        return false;
    const QStringList &last = m_rows.last();
    if (std::all_of(last.cbegin(), last.cend(), [](const QString &cell) { return cell.isEmpty(); }))
        return false;
    m_rows.append(emptyRow());
    return true;
}

bool TableEditorGrid::addColumn()
{
    if (!canAddColumn())
        return false;
    ++m_columns;
    // Every row has to stay exactly m_columns long, because cell() indexes without a check of its
    // own.
    for (QStringList &row : m_rows)
        row.append(QString());
    return true;
}

bool TableEditorGrid::removeColumn()
{
    if (!canRemoveColumn())
        return false;
    --m_columns;
    for (QStringList &row : m_rows)
        row.removeLast();
    return true;
}

QString TableEditorGrid::result() const
{
    // Trimming a copy leaves the grid's empty typing row in place.
    QList<QStringList> rows = m_rows;
    // The header is kept even when blank, so a table with a blank header above filled rows is
    // still serialized.
    while (rows.size() > 1 && allBlank(rows.last()))
        rows.removeLast();
    if (std::all_of(rows.cbegin(), rows.cend(), allBlank))
        return QString();
    return MarkdownTableCodec::serialize(rows);
}

// Shares out what is left after the side padding and the gaps between columns. For example, 348
// available with 16 of padding on each side, a gap of 8 and 3 columns leaves 348 - 32 - 16 = 300,
// so 100 per cell. Below the minimum cell width the grid grows wider than the page and scrolls
// sideways.
qreal TableEditorGrid::cellWidth(qreal availableWidth, int columns, const TableEditorStyle &style)
{
    const qreal gaps = style.gap * (columns - 1);
    const qreal room = availableWidth - style.bodyPadding.left() - style.bodyPadding.right() - gaps;
    return std::max<qreal>(style.minCellWidth, room / columns);
}

TableEditorScreen::TableEditorScreen(std::optional<QList<QStringList>> initialRows, MarkdownComposerL10n l10n,
                                     const TableEditorStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_l10n(std::move(l10n)), m_isNew(TableEditorGrid::isNewTable(initialRows)),
      m_grid(initialRows)
{
    // From here on the labels come from m_l10n, since the l10n parameter has been moved from.
    const BarStyle &bar = st::bar();
    const auto barButton = [&](const char *icon, const QString &tooltip) {
        return new BarIconButton(QIcon(iconPixmap(QString::fromLatin1(icon), bar.iconSize, bar.icon.color())),
                                 tooltip);
    };
    m_remove = barButton("remove_circle_outline", m_l10n.tableRemoveColumn);
    connect(m_remove, &QAbstractButton::clicked, this, &TableEditorScreen::removeColumn);
    m_count = new QLabel;
    m_count->setTextFormat(Qt::PlainText);
    m_count->setAlignment(Qt::AlignCenter);
    platform::ui::TextScale::setTextRole(m_count, m_style.countRole);
    m_add = barButton("add_circle_outline", m_l10n.tableAddColumn);
    connect(m_add, &QAbstractButton::clicked, this, &TableEditorScreen::addColumn);
    auto *gap = new QWidget;
    gap->setFixedWidth(m_style.confirmGap);
    m_confirm = barButton("check", platformOkLabel());
    connect(m_confirm, &QAbstractButton::clicked, this, &TableEditorScreen::submit);

    ScreenBarOptions options;
    options.actions = {m_remove, m_count, m_add, gap, m_confirm};
    ScreenBar *screenBar = appScreenBar(m_l10n.tableEditorTitle, options);

    m_gridWidget = new QWidget;
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(m_style.bodyPadding);
    contentLayout->addWidget(m_gridWidget, 0, Qt::AlignLeading | Qt::AlignTop);
    contentLayout->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setWidget(content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The viewport and its content stay unfilled so that the background drawn in paintEvent shows
    // through.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The viewport, not the page, is watched because its width also changes when the vertical
    // scroll bar comes or goes.
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(screenBar);
    layout->addWidget(m_scroll, 1);

    for (int row = 0; row < m_grid.rowCount(); ++row) {
        m_cells.append(QList<QLineEdit *>());
        for (int column = 0; column < m_grid.columnCount(); ++column)
            m_cells.last().append(makeCell(row, column));
    }
    // Widths come before the layout, which applies m_cellWidth to each frame.
    updateCellWidths();
    relayoutGrid();
    updateBar();
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

QLineEdit *TableEditorScreen::makeCell(int row, int column)
{
    auto *field = new QLineEdit;
    // The text is set before textChanged is connected, so filling a field doesn't count as an
    // edit.
    field->setText(m_grid.cell(row, column));
    FieldDecoration decoration;
    decoration.contentPadding = m_style.cellPadding;
    if (row == 0)
        decoration.hintText = m_l10n.tableHeaderHint;
    // The rest of the screen reaches this frame through the field's parentWidget() to size, place
    // and delete it, so the field must remain its direct child.
    new DecoratedField(field, appFormFieldDecoration(decoration), m_gridWidget,
                       row == 0 ? m_style.headerField : st::field());
    if (row == 0)
        platform::ui::TextScale::setTextRole(field, m_style.headerField.textRole, m_style.headerWeight);
    connect(field, &QLineEdit::textChanged, this, [this, field](const QString &text) { onCellEdited(field, text); });
    connect(field, &QLineEdit::returnPressed, this, [this, field] { focusNextCell(field); });
    return field;
}

void TableEditorScreen::onCellEdited(QLineEdit *field, const QString &text)
{
    // The field's position is searched for rather than stored in the connection, so m_cells is the
    // one place that says where a field sits.
    for (int row = 0; row < m_cells.size(); ++row) {
        const int column = int(m_cells[row].indexOf(field));
        if (column < 0)
            continue;
        if (m_grid.setCell(row, column, text)) {
            appendRowOfCells();
            relayoutGrid();
        }
        return;
    }
}

// The grid must already hold the new row, because makeCell reads each cell's text from it.
void TableEditorScreen::appendRowOfCells()
{
    const int row = int(m_cells.size());
    m_cells.append(QList<QLineEdit *>());
    for (int column = 0; column < m_grid.columnCount(); ++column)
        m_cells.last().append(makeCell(row, column));
}

// Walks the cells in reading order, so the last cell of a row leads to the first of the next.
// After the very last cell the focus stays where it is.
void TableEditorScreen::focusNextCell(QLineEdit *field)
{
    bool found = false;
    for (const QList<QLineEdit *> &row : std::as_const(m_cells)) {
        for (QLineEdit *cell : row) {
            if (found) {
                cell->setFocus(Qt::TabFocusReason);
                return;
            }
            found = cell == field;
        }
    }
}

void TableEditorScreen::addColumn()
{
    // The grid grows first: makeCell below reads the new column from it.
    if (!m_grid.addColumn())
        return;
    const int column = m_grid.columnCount() - 1;
    for (int row = 0; row < m_cells.size(); ++row)
        m_cells[row].append(makeCell(row, column));
    updateCellWidths();
    relayoutGrid();
    updateBar();
}

void TableEditorScreen::removeColumn()
{
    if (!m_grid.removeColumn())
        return;
    for (QList<QLineEdit *> &row : m_cells) {
        // The field leaves m_cells before it is deleted, so the width and layout passes below
        // never meet a dangling pointer.
        QLineEdit *field = row.takeLast();
        // The decorated frame around the field goes with it.
        delete field->parentWidget();
    }
    updateCellWidths();
    relayoutGrid();
    updateBar();
}

void TableEditorScreen::submit()
{
    const QString text = m_grid.result();
    // Without a route around the page, confirming does nothing.
    if (platform::ui::Route *route = platform::ui::Route::of(this))
        route->pop(text);
}

void TableEditorScreen::relayoutGrid()
{
    // A new layout over the same frames: cells keep their text and focus,
    // and a removed column leaves no empty track behind.
    delete m_gridLayout;
    // A widget takes only one layout, so the old one has to be gone first. Deleting a layout does
    // not delete the widgets it arranged.
    m_gridLayout = new QGridLayout(m_gridWidget);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(m_style.gap);
    // Makes the grid widget follow the layout's size as rows and columns come and go.
    m_gridLayout->setSizeConstraint(QLayout::SetFixedSize);
    for (int row = 0; row < m_cells.size(); ++row) {
        for (int column = 0; column < m_cells[row].size(); ++column) {
            QWidget *frame = m_cells[row][column]->parentWidget();
            frame->setFixedWidth(m_cellWidth);
            m_gridLayout->addWidget(frame, row, column);
            // Frames created while the page is already on screen start out hidden.
            frame->show();
        }
    }
}

void TableEditorScreen::updateCellWidths()
{
    // Rounding down keeps the row within the page: 400 over 3 columns gives 133 each, 399 in all,
    // where 134 would need 402.
    const int width = int(std::floor(TableEditorGrid::cellWidth(m_scroll->viewport()->width(),
                                                               m_grid.columnCount(), m_style)));
    // Returning here can leave a newly made frame without its width, for instance when added
    // columns stay at the minimum width; relayoutGrid sets it.
    if (width == m_cellWidth)
        return;
    m_cellWidth = width;
    for (const QList<QLineEdit *> &row : std::as_const(m_cells))
        for (QLineEdit *field : row)
            field->parentWidget()->setFixedWidth(width);
}

void TableEditorScreen::updateBar()
{
    m_remove->setEnabled(m_grid.canRemoveColumn());
    m_add->setEnabled(m_grid.canAddColumn());
    m_count->setText(QString::number(m_grid.columnCount()));
}

bool TableEditorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        updateCellWidths();
    return QWidget::eventFilter(watched, event);
}

void TableEditorScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing of a new table moves the focus, so showing the page again leaves it
    // alone.
    if (m_isNew && !m_focusedOnce) {
        m_focusedOnce = true;
        cellField(0, 0)->setFocus(Qt::OtherFocusReason);
    }
}

void TableEditorScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_style.background.color());
}

QCoro::Task<std::optional<QString>> showTableEditorScreen(QWidget *context,
                                                          std::optional<QList<QStringList>> initialRows,
                                                          MarkdownComposerL10n l10n)
{
    // Has to be read before initialRows is moved into the screen.
    const bool isNew = TableEditorGrid::isNewTable(initialRows);
    auto *screen = new TableEditorScreen(std::move(initialRows), std::move(l10n));
    auto *route = new platform::ui::Route(platform::ui::RouteKind::page, screen);
    route->setEscapeDismissible(true);
    if (isNew)
        route->setInitialFocus(screen->cellField(0, 0));
    auto page = platform::ui::Navigator::of(context, true)->push<QString>(route);
    co_return co_await std::move(page);
}

} // namespace facetkit
