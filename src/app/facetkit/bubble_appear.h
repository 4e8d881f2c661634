#pragma once

#include "app/facetkit/style_messages.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace facetkit {

// Where a bubble stands at a moment t (0..1) of its entrance: it grows from
// 0.4 to full size with a slight overshoot, rises 16 px into place and is
// opaque after 60 % of the run.
struct BubbleAppearFrame {
    qreal opacity = 1;
    qreal offsetY = 0;
    qreal scale = 1;
};
BubbleAppearFrame bubbleAppearFrame(qreal t, const BubbleAppearStyle &style = st::bubbleAppear());

// The entrance of a new message bubble, run once over 380 ms from its first
// showing. Qt cannot scale a child widget, so during the run the wrapper
// paints a picture of the child faded, moved and scaled about `alignment`
// (physical: AlignRight is the right edge in either direction), and then
// shows the real child in place.
class BubbleAppearAnimation : public QWidget {
    Q_OBJECT
public:
    BubbleAppearAnimation(QWidget *child, Qt::Alignment alignment,
                          const BubbleAppearStyle &style = st::bubbleAppear(), QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    Qt::Alignment alignment() const { return m_alignment; }
    bool isRunning() const;
    QVariantAnimation *controller() const { return m_controller; }
    // The frame drawn now.
    BubbleAppearFrame currentFrame() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void finish();

    const BubbleAppearStyle &m_style;
    QPointer<QWidget> m_child;
    Qt::Alignment m_alignment;
    QVariantAnimation *m_controller = nullptr;
    QPixmap m_picture;
    bool m_started = false;
};

} // namespace facetkit
