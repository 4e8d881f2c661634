#pragma once

#include "app/ui/shared/chat_pills_style.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace corvane {

// A rounded box in a colour worked out when it paints (the theme may have
// changed since it was made); an empty fill paints nothing.
class RoundedBox : public QWidget {
public:
    RoundedBox(std::function<QColor()> fill, qreal radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_fill;
    qreal m_radius;
};

// The neutral fill of every pill: a translucent grey of the brightness.
QColor chatPillBackground(platform::ui::Brightness brightness, const ChatPillStyle &style = st::chatPill());

// A rounded capsule around a centred text that may wrap: the accent with
// white text, or the neutral grey with quiet text.
class ChatPill : public QWidget {
    Q_OBJECT
public:
    ChatPill(const QString &text, bool accent, QWidget *parent = nullptr,
             std::optional<platform::ui::TextRole> textRole = std::nullopt, const ChatPillStyle &style = st::chatPill());

    QLabel *label() const { return m_label; }
    bool accent() const { return m_accent; }
    QColor fillColor() const;
    QColor textColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void recolor();

    const ChatPillStyle &m_style;
    bool m_accent;
    QLabel *m_label;
};

// The chip before the first message of a day; a tap anywhere on the pill
// runs onTap.
class ChatDateChip : public QWidget {
    Q_OBJECT
public:
    ChatDateChip(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr,
                 const ChatPillStyle &style = st::chatPill());

    ChatPill *pill() const { return m_pill; }
    void setLabel(const QString &label);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onTap;
    ChatPill *m_pill;
};

// The accent pill before the first unread message.
class ChatUnreadDivider : public QWidget {
    Q_OBJECT
public:
    explicit ChatUnreadDivider(const QString &label, QWidget *parent = nullptr,
                               const ChatPillStyle &style = st::chatPill());

    ChatPill *pill() const { return m_pill; }

private:
    ChatPill *m_pill;
};

// Instead of an empty or fruitless list, centred and at most 420 wide: the
// title alone as a neutral pill, or with a body as a warning card.
class ChatEmptyHint : public QWidget {
    Q_OBJECT
public:
    ChatEmptyHint(const QString &title, const std::optional<QString> &body = std::nullopt, QWidget *extra = nullptr,
                  QWidget *parent = nullptr, const ChatPillStyle &style = st::chatPill());

    QWidget *content() const { return m_content; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Placed by hand: a box layout would measure the wrapped text at a
    // width other than the one it gets, and clip its last line.
    void place();

    const ChatPillStyle &m_style;
    QWidget *m_content;
};

// The invitation to link the companion messenger, under the hand-out
// message: its logo, the hint that wraps, and a close button that runs
// onDismiss. Tapping the rest of it is for the companion link.
class TalvinPromoPill : public QWidget {
    Q_OBJECT
public:
    explicit TalvinPromoPill(std::function<void()> onDismiss, std::function<void()> onTap = {},
                             QWidget *parent = nullptr, const ChatPillStyle &style = st::chatPill());

    QWidget *closeButton() const { return m_close; }
    QLabel *hint() const { return m_hint; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_box;
    QLabel *m_hint;
    QWidget *m_close;
    std::function<void()> m_onTap;
};

} // namespace corvane
