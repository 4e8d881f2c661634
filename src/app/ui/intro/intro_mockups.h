#pragma once

// The walkthrough's drawn mock-ups: message bubbles, a messenger window,
// the envelope with its action strip and the address exchange. Decorative;
// they react to nothing.

#include <QList>
#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <optional>

namespace corvane {

struct MockBubbleFields {
    bool fullWidth = false;
    bool tail = false;
    std::optional<QString> headline;
    std::optional<QString> body; // monospaced
    std::optional<QString> footer;
    QString time;
    QWidget *extra = nullptr; // below the text, at the bubble's full width
};

// An outgoing bubble on the chat's outgoing side.
class MockBubble : public QWidget {
    Q_OBJECT
public:
    explicit MockBubble(MockBubbleFields fields, QWidget *parent = nullptr);

    bool hasTail() const { return m_tail; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_tail;
};

// The tail's shape in its box: from the top-left corner a quadratic curve
// (control point at 60 % of the width, 55 % of the height) to the
// bottom-right corner, straight to the bottom-left corner, closed.
QPainterPath bubbleTailPath(const QRectF &box);

// The first user-perceived character of a name ("?" for an empty one).
QString firstGrapheme(const QString &text);

// A messenger window whose message area holds the views.
QWidget *messengerWindowMock(QWidget *context, const QList<QWidget *> &views);
// A shared address as it arrives in a messenger.
QWidget *addressExchangeMock(QWidget *context);
// A sealed message's bubble with its Copy and Share strip.
QWidget *envelopeMock(QWidget *context);
// The sample address the mock-ups show: that of the published BIP-39 test
// phrase "abandon ×11 about".
QString introSampleAddress();

} // namespace corvane
