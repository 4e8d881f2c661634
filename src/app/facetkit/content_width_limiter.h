#pragma once

#include "app/facetkit/style.h"

#include <QPointer>
#include <QWidget>

namespace facetkit {

// Keeps its child at most `maxWidth` wide, at the top centre of the space it
// is given: reading content stays at a comfortable width in a wide window.
// The child takes the whole height unless its size policy keeps it smaller.
class ContentWidthLimiter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kUnbounded = QWIDGETSIZE_MAX;

    explicit ContentWidthLimiter(QWidget *child, int maxWidth = kUnbounded, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    int maxWidth() const { return m_maxWidth; }
    void setMaxWidth(int maxWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeChild();
    void followChildHeightForWidth();

    QPointer<QWidget> m_child;
    int m_maxWidth;
};

} // namespace facetkit
