#pragma once

#include <QColor>
#include <QWidget>

namespace facetkit {

// The text of a count capsule: empty below 1, the count up to 99, "99+".
QString badgeText(int count);

// A count capsule: at least 18 × 18, radius 9, 5 of space at the sides, the
// fill colour (the accent by default) inside a 1.5 ring in the ring colour,
// white text at 11, weight 600, scaled with the text around it. Below 1 it
// is an empty box: no size and nothing drawn (it never hides or shows itself,
// which would open a badge made without a parent as a window of its own).
class BadgeCapsule : public QWidget {
    Q_OBJECT
public:
    BadgeCapsule(int count, const QColor &ringColor, const QColor &fillColor = QColor(), QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    QString text() const { return badgeText(m_count); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Takes the size (and the place) of a new count.
    virtual void relayoutBadge();

private:
    int m_count;
    QColor m_ring;
    QColor m_fill;
};

// A capsule laid over its parent (a navigation icon), its top `top` from the
// parent's top and its right edge `right` from the parent's right.
class BadgeWidget : public BadgeCapsule {
    Q_OBJECT
public:
    BadgeWidget(int count, int right, int top, const QColor &ringColor, const QColor &fillColor, QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void relayoutBadge() override;

private:
    int m_right;
    int m_top;
};

} // namespace facetkit
