#pragma once

#include "app/facetkit/emoji/emoji_data.h"
#include "app/facetkit/emoji/skin_tone.h"
#include "app/facetkit/style_emoji.h"

#include <QAbstractButton>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace platform {
class Timer;
}

namespace facetkit {

class EmojiDataset;

// The picker's texts; the kit has none of its own.
struct EmojiPickerL10n {
    QString searchHint;
    QString searchResults; // header of the results
    QString nothingFound;
    QString skinToneTitle; // title of the skin-tone sheet
    QString cancel;        // tooltip of the close button
    // Section names; a category missing here shows its own name.
    QMap<EmojiCategory, QString> categoryNames;
};

// Columns of an emoji grid `width` wide at text scale `textScale`.
int emojiGridColumns(qreal width, qreal textScale, const EmojiGridStyle &style = st::emojiGrid());

// The font of emoji glyphs at a pixel size: the colour emoji font first, so
// keycaps, digits and "©" come from it rather than from the text font.
QFont emojiFont(qreal pixelSize);

// The text a cell draws for an emoji: the emoji without its presentation
// selectors (U+FE0F). The colour font has no glyph for the selector, so text
// shaping takes it from another font; that cuts a joined sequence such as
// heart on fire into two runs, each drawn on its own. Without the selector
// the whole sequence stays in the colour font and is drawn as one glyph.
// What a pick yields is the emoji itself, selectors and all.
QString emojiDrawnText(const QString &emoji);

// One section's emoji in a card of square cells. Only the cells in the
// exposed area are painted. A tap picks a cell; a long press on a cell that
// takes a skin tone asks for the tone sheet; a resting pointer shows the
// cell's name after a moment.
class EmojiGrid : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString emoji; // untoned
        QString name;
        bool takesTone = false;
    };

    explicit EmojiGrid(const EmojiGridStyle &style = st::emojiGrid(), QWidget *parent = nullptr);
    ~EmojiGrid() override;

    void setItems(QList<Item> items);
    const QList<Item> &items() const { return m_items; }
    void setTone(SkinTone tone);
    void setColumns(int columns);
    int columns() const { return m_columns; }

    // The text a cell shows: the emoji in the tone when it takes one.
    QString shownText(int index) const;
    QRect cellRect(int index) const;
    int indexAt(const QPoint &pos) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &shownText);
    void toneRequested(const QString &emoji);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    qreal cellSize() const;
    void setHovered(int index);
    void cancelPress();

    const EmojiGridStyle &m_style;
    QList<Item> m_items;
    SkinTone m_tone = SkinTone::none;
    int m_columns = 6;
    int m_hovered = -1;
    int m_pressed = -1;
    bool m_longPressed = false;
    std::unique_ptr<platform::Timer> m_tooltipTimer;
    std::unique_ptr<platform::Timer> m_longPressTimer;
};

// One round cell of the skin-tone sheet.
class SkinToneCell : public QAbstractButton {
    Q_OBJECT
public:
    SkinToneCell(const QString &text, bool marked, const SkinToneRowStyle &style = st::skinToneRow(),
                 QWidget *parent = nullptr);
    bool isMarked() const { return m_marked; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const SkinToneRowStyle &m_style;
    bool m_marked;
};

// The six tones of one emoji, `none` first, wrapped over the row's width
// with the space spread between the cells of a line.
class SkinToneRow : public QWidget {
    Q_OBJECT
public:
    SkinToneRow(const QString &emoji, SkinTone current, const SkinToneRowStyle &style = st::skinToneRow(),
                QWidget *parent = nullptr);
    const QList<SkinToneCell *> &cells() const { return m_cells; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selected(SkinTone tone);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int perLine(int width) const;
    int cellSide() const;

    const SkinToneRowStyle &m_style;
    QList<SkinToneCell *> m_cells;
};

// The emoji picker page: a search field, then the recent emoji and the
// catalogue by category, or the search results. Closes with the picked
// emoji, or with nothing through its close button or Escape.
class EmojiPickerScreen : public QWidget {
    Q_OBJECT
public:
    explicit EmojiPickerScreen(EmojiPickerL10n l10n, const EmojiGridStyle &style = st::emojiGrid(),
                               QWidget *parent = nullptr);
    ~EmojiPickerScreen() override;

    const EmojiPickerL10n &l10n() const { return m_l10n; }
    QLineEdit *searchEdit() const { return m_searchEdit; }
    QAbstractButton *closeButton() const { return m_closeButton; }
    QString query() const { return m_query; }
    bool isLoaded() const { return m_loaded; }
    SkinTone tone() const { return m_tone; }
    const QStringList &recent() const { return m_recent; }

    // What the body shows now.
    enum class Body { loading, sections, results, nothingFound };
    Body body() const;
    // The grids of the body shown, in order, each with its category
    // (`recent` for the recent list; the search results have none).
    QList<std::pair<std::optional<EmojiCategory>, EmojiGrid *>> grids() const;
    // The categories with something to show, in order.
    QList<EmojiCategory> availableCategories() const;
    QWidget *sectionHeader(EmojiCategory category) const { return m_headers.value(category); }
    QScrollArea *sectionsArea() const { return m_sectionsArea; }

    // Closes the page with the emoji, or with nothing.
    void closeWith(std::optional<QString> emoji);

    // Scrolls the section of the category to the top.
    void jumpToCategory(EmojiCategory category);

Q_SIGNALS:
    // The query in force changed (after the search pause).
    void queryChanged(const QString &query);
    void closed(const std::optional<QString> &emoji);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void bootstrap();
    void onSearchChanged();
    void onSkinToneChanged();
    void buildSections();
    void showBody();
    void updateColumns();
    void applyColors();
    QString categoryLabel(EmojiCategory category) const;
    QList<EmojiGrid::Item> resolveRecent() const;
    EmojiGrid *makeGrid();
    void onPick(const QString &emoji);
    QCoro::Task<void> openSkinToneSheet(QString emoji);
    QCoro::Task<void> openCategoryPickerSheet(EmojiCategory current);

    EmojiPickerL10n m_l10n;
    const EmojiGridStyle &m_style;
    QLineEdit *m_searchEdit = nullptr;
    QAbstractButton *m_closeButton = nullptr;
    QWidget *m_bar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QScrollArea *m_sectionsArea = nullptr;
    QScrollArea *m_resultsArea = nullptr;
    EmojiGrid *m_resultsGrid = nullptr;
    QLabel *m_nothingFound = nullptr;
    QList<std::pair<EmojiCategory, EmojiGrid *>> m_sectionGrids;
    QMap<EmojiCategory, QWidget *> m_headers;
    std::unique_ptr<platform::Timer> m_debounce;
    QString m_query;
    QStringList m_recent;
    bool m_loaded = false;
    bool m_focusedOnce = false;
    bool m_closed = false;
    SkinTone m_tone = SkinTone::none;
    qreal m_availableWidth = 0;
};

// Opens the picker: a centred sheet dialog in the two-pane layout, else a
// full-screen page on the root navigator. Completes with the picked emoji,
// or nothing when the picker was closed otherwise.
QCoro::Task<std::optional<QString>> showEmojiPickerScreen(QWidget *context, EmojiPickerL10n l10n);

} // namespace facetkit
