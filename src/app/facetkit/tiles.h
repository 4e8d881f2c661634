#pragma once

#include "app/facetkit/style_buttons.h"
#include "app/facetkit/style_rows.h"

#include <QLabel>
#include <QMargins>
#include <QWidget>

namespace facetkit {

// A card (corner radius 12, the list item colour) holding rows in a column.
class ListSection : public QWidget {
    Q_OBJECT
public:
    explicit ListSection(const QList<QWidget *> &children = {}, const QMargins &margin = st::listSection().margin,
                         QWidget *parent = nullptr, const ListSectionStyle &style = st::listSection());
    void addRow(QWidget *row);

private:
    QWidget *m_card;
};

// The divider between two rows of a section: 1 high in the separator colour,
// indented 52 (rows with a leading icon) or 16 at the start and 16 at the end.
class SectionDivider : public QWidget {
    Q_OBJECT
public:
    explicit SectionDivider(bool hasLeading = true, QWidget *parent = nullptr,
                            const ListSectionStyle &style = st::listSection());
    QSize sizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ListSectionStyle m_st;
    bool m_hasLeading;
};

SectionDivider *settingsSectionDivider(bool hasLeading = true);

// The caption above a section: large label at weight 400 in the item text
// colour, 16 in from the sides, at least 24 high.
class ListSectionHeader : public QLabel {
    Q_OBJECT
public:
    explicit ListSectionHeader(const QString &text, QWidget *parent = nullptr,
                               const ListSectionStyle &style = st::listSection());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    void applyColors();
    // The text's line: the role's line height at the text scale, or the
    // font's own height where a script's font is taller.
    int lineBox() const;
    ColorSpec m_color;
    TextRole m_role;
    QMargins m_padding;
    int m_minHeight;
};

ListSectionHeader *listSectionHeader(const QString &text);

// Sets a row of chips apart from the content behind it: 4 of inner space on
// the surface colour at 85 %, corner radius 12.
class ChipsHalo : public QWidget {
    Q_OBJECT
public:
    explicit ChipsHalo(QWidget *child, QWidget *parent = nullptr, const ChipsHaloStyle &style = st::chipsHalo());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ChipsHaloStyle m_st;
};

ChipsHalo *chipsHalo(QWidget *child);

// One content view in the card of a section (radius 12, the item colour,
// clipped to the rounded shape, 12 of margin at the sides).
ListSection *listItemTile(QWidget *content);

} // namespace facetkit
