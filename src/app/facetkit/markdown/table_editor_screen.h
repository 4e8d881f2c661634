#pragma once

// The table editor: a full page of text fields, one per cell, that gives
// back the table as pipe-table text.

#include "app/facetkit/markdown/markdown_l10n.h"
#include "app/facetkit/style_markdown.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace facetkit {

// The editor's cells without widgets. Row 0 is the header; there is always
// an empty row below the filled ones to type into.
class TableEditorGrid {
public:
    static constexpr int kMinColumns = 1;
    static constexpr int kMaxColumns = 8;
    static constexpr int kNewTableColumns = 3;

    // The rows of the table being edited (as the table parser gives them),
    // or none (or none at all) for a new 3 × 3 table.
    explicit TableEditorGrid(const std::optional<QList<QStringList>> &initialRows = std::nullopt);

    static bool isNewTable(const std::optional<QList<QStringList>> &initialRows);

    int columnCount() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    const QList<QStringList> &rows() const { return m_rows; }
    QString cell(int row, int column) const { return m_rows.at(row).at(column); }

    // Sets one cell's text. Any text in the last row, a space included,
    // opens a new empty row below it: answers true then.
    bool setCell(int row, int column, const QString &text);

    bool canAddColumn() const { return m_columns < kMaxColumns; }
    bool canRemoveColumn() const { return m_columns > kMinColumns; }
    // An empty cell at the end of every row; nothing at the most columns.
    bool addColumn();
    // Drops the last cell of every row with its text; nothing at one column.
    bool removeColumn();

    // The table's text: trailing blank rows dropped (blank rows between
    // filled ones stay), "" when every cell is blank.
    QString result() const;

    // The width of each cell for the width available to the grid.
    static qreal cellWidth(qreal availableWidth, int columns, const TableEditorStyle &style = st::tableEditor());

private:
    QStringList emptyRow() const { return QStringList(m_columns, QString()); }

    int m_columns = kNewTableColumns;
    QList<QStringList> m_rows;
};

// The page. Confirm closes its route with the table's text ("" when every
// cell is blank); leaving it otherwise closes it with nothing.
class TableEditorScreen : public QWidget {
    Q_OBJECT
public:
    TableEditorScreen(std::optional<QList<QStringList>> initialRows, MarkdownComposerL10n l10n,
                      const TableEditorStyle &style = st::tableEditor(), QWidget *parent = nullptr);

    const TableEditorGrid &grid() const { return m_grid; }
    QLineEdit *cellField(int row, int column) const { return m_cells.at(row).at(column); }
    QAbstractButton *removeColumnButton() const { return m_remove; }
    QAbstractButton *addColumnButton() const { return m_add; }
    QAbstractButton *confirmButton() const { return m_confirm; }
    QLabel *columnCountLabel() const { return m_count; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The width each cell has now.
    int currentCellWidth() const { return m_cellWidth; }

    void addColumn();
    void removeColumn();
    void submit();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *makeCell(int row, int column);
    void appendRowOfCells();
    void onCellEdited(QLineEdit *field, const QString &text);
    void focusNextCell(QLineEdit *field);
    void relayoutGrid();
    void updateCellWidths();
    void updateBar();

    const TableEditorStyle m_style;
    const MarkdownComposerL10n m_l10n;
    const bool m_isNew;
    TableEditorGrid m_grid;
    QList<QList<QLineEdit *>> m_cells;
    QAbstractButton *m_remove = nullptr;
    QAbstractButton *m_add = nullptr;
    QAbstractButton *m_confirm = nullptr;
    QLabel *m_count = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_gridWidget = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    int m_cellWidth = 0;
    bool m_focusedOnce = false;
};

// Pushes the editor as a page on the root navigator over `context` and
// completes with the table's text, or with nothing when the user left it.
QCoro::Task<std::optional<QString>> showTableEditorScreen(QWidget *context,
                                                          std::optional<QList<QStringList>> initialRows,
                                                          MarkdownComposerL10n l10n);

} // namespace facetkit
