#pragma once

// Text drawn from runs: plain words, some bold, with small objects (an icon,
// a name pill) placed inline where the text names them. Never parsed as
// markup; the runs are the whole structure.

#include "app/facetkit/style.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <QWidget>

#include <functional>

namespace corvane {

struct TextRun {
    QString text;
    bool bold = false;
    int object = -1; // an index into the view's objects: the run is that object, not text
    friend bool operator==(const TextRun &, const TextRun &) = default;
};

struct InlineObject {
    // The object's size for the view (which has the current text scale).
    std::function<QSizeF(const QWidget *view)> size;
    std::function<void(QPainter &painter, const QRectF &rect, const QWidget *view)> paint;
    std::function<void()> onTap; // none: not tappable
    QString accessibleText;
};

// Paints the objects where the text layout puts them.
class RunsTextObjects : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit RunsTextObjects(QWidget *owner, QList<InlineObject> objects);

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

    const QList<InlineObject> &objects() const { return m_objects; }
    // Where each object was drawn last, in the owner's coordinates.
    QRectF lastRect(int index) const { return m_rects.value(index); }
    int objectAt(const QPointF &point) const;

private:
    QWidget *m_owner;
    QList<InlineObject> m_objects;
    QList<QRectF> m_rects;
};

class RunsText : public QWidget {
    Q_OBJECT
public:
    RunsText(QList<TextRun> runs, platform::ui::TextRole role, int weight = -1, QList<InlineObject> objects = {},
             QWidget *parent = nullptr);

    void setAlignment(Qt::Alignment alignment);
    // At most this many lines; what does not fit ends in "…". 0: no limit.
    void setMaxLines(int lines);
    void setColor(facetkit::ColorSpec color);
    void setColor(const QColor &color);
    // Draws in the monospace family at the role's size (an address, an armor).
    void setMonospace(bool monospace);

    const QList<TextRun> &runs() const { return m_runs; }
    // The text as shown, objects as their accessible text.
    QString plainText() const;
    QRect objectRect(int index) const;
    void tapObject(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fill(QTextDocument &document, int keepChars) const;
    void layOut(QTextDocument &document, qreal width) const;
    int totalChars() const;

    QList<TextRun> m_runs;
    int m_weight;
    Qt::Alignment m_alignment = Qt::AlignLeading;
    int m_maxLines = 0;
    facetkit::ColorSpec m_color{platform::ui::ColorRole::onSurface};
    QColor m_fixedColor;
    bool m_monospace = false;
    mutable QTextDocument m_document;
    RunsTextObjects *m_objects;
    int m_pressed = -1;
};

} // namespace corvane
