#pragma once

#include <QLayout>
#include <QList>

namespace facetkit {

// Lays its items out in reading order, side by side while they fit and on
// further lines when they do not, each centred in the height of its line;
// mirrored in right-to-left. `spacing` lies between items of a line,
// `runSpacing` between lines; the contents margins go around it all.
class FlowLayout : public QLayout {
public:
    FlowLayout(int spacing, int runSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override; // one line
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool place) const;

    int m_spacing;
    int m_runSpacing;
    QList<QLayoutItem *> m_items;
};

} // namespace facetkit
