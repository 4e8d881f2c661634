#pragma once

#include "app/ui/chat/conversation/chat_screen_style.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace corvane {

// The flash over a bubble a jump has reached: the bubble swells by a few
// per cent and back within the first quarter of the run, while a tint of
// the accent in the bubble's shape fades out over all of it. Qt cannot
// scale a child, so while it runs a grab of the bubble is painted scaled
// over the bubble itself. It takes no input.
class BubbleFlash : public QWidget {
    Q_OBJECT
public:
    // The flash of `row` over `body`, made on first use. A token it has not
    // run yet (re)starts it; none stops it.
    static BubbleFlash *apply(QWidget *row, QWidget *body, std::optional<int> token,
                              const MessageBubbleStyle &style = st::messageBubble());

    bool isRunning() const;
    // The run's progress, 0..1.
    qreal progress() const;
    std::optional<int> token() const { return m_token; }
    // The bubble's scale and the tint's opacity at `t` of the run.
    static qreal scaleAt(qreal t, const MessageBubbleStyle &style = st::messageBubble());
    static qreal tintAlphaAt(qreal t, const MessageBubbleStyle &style = st::messageBubble());

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BubbleFlash(QWidget *row, const MessageBubbleStyle &style);
    void follow(QWidget *body);
    void place();
    void start();
    void stop();
    int margin() const;

    const MessageBubbleStyle &m_style;
    QPointer<QWidget> m_body;
    QVariantAnimation *m_run;
    QPixmap m_picture;
    std::optional<int> m_token;
};

} // namespace corvane
