#pragma once

#include "app/facetkit/sheet_surface.h"
#include "app/facetkit/style_sheets.h"
#include "platform/ui/navigator.h"

#include <QAbstractButton>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <optional>

namespace facetkit {

// The place of the most recent pointer press anywhere in the program (any
// button), kept as a global position. One application event filter records
// it and never takes the press from the widget it was meant for.
class LastPointerPosition : public QObject {
    Q_OBJECT
public:
    static LastPointerPosition &instance();
    // Installs the filter; the application root calls it once.
    static void install();

    // The recorded global position; none before the first press.
    static std::optional<QPoint> global();
    // The recorded press in `window`'s coordinates.
    static std::optional<QPoint> inWindow(const QWidget *window);
    // Stores a press and answers what it stored.
    static QPoint record(const QPoint &globalPosition);
    // Forgets the position (tests start from "no press yet").
    static void reset();

Q_SIGNALS:
    // Every press, once, as it happens (the toasts fade out on it).
    void pressed(const QPoint &globalPosition);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LastPointerPosition() = default;
    std::optional<QPoint> m_global;
    // The press last seen: Qt hands one press to the filter once for the
    // window and again for each widget it travels through.
    quint64 m_lastTimestamp = 0;
    QPoint m_lastPosition;
    bool m_installed = false;
};

// Where a popup of `child` size hangs from `anchor` in a window of `window`
// size: below it, start edges aligned and `gap` apart; right edges aligned
// when it would pass the window's right margin, above the anchor when it
// would pass the bottom one; never closer than `margin` to any edge.
QPoint popupMenuPosition(const QRect &anchor, const QSize &window, const QSize &child, int margin = 8, int gap = 2);
// The most a popup may take of a window.
QSize popupMenuMaxSize(const QSize &window, int margin = 8);

// The anchor of a popup opened at `point` (window coordinates): the rect of
// the laid-out button under it (a QAbstractButton, or a widget whose
// accessible role is a button), else an empty rect at the point.
QRect popupAnchorAt(QWidget *window, const QPoint &point);

// Marks popup content: menus and items inside it take their compact form.
class DesktopPopupMenuScope : public QWidget {
    Q_OBJECT
public:
    explicit DesktopPopupMenuScope(QWidget *child, QWidget *parent = nullptr);
    static bool isIn(const QWidget *widget);
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointer<QWidget> m_child;
};

// The popup's card: as wide as its content (at most `maxWidth`), the content
// scrolling when it is taller than the room it gets.
class DesktopPopupMenuCard : public SheetSurface {
    Q_OBJECT
public:
    explicit DesktopPopupMenuCard(QWidget *child, int maxWidth = st::popupMenu().maxWidth,
                                  const PopupMenuStyle &style = st::popupMenu(), QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content;
    int m_maxWidth;
};

// A compact row of a popup: icon, gap, label on one line (elided).
class DesktopPopupMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    DesktopPopupMenuItem(const QString &icon, const QString &label, const QColor &textColor,
                         std::function<void()> onTap, const QColor &iconColor = {},
                         const SheetMenuStyle &style = st::sheetMenu(), QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_textColor;
    QColor m_iconColor;
    SheetMenuStyle m_style;
};

namespace detail {
struct Presentation {
    platform::ui::Navigator *navigator = nullptr;
    platform::ui::Route *route = nullptr;
};
// The popup route for `content` on the root navigator of `context`.
Presentation preparePopupMenu(QWidget *context, QWidget *content, const PopupMenuStyle &style = st::popupMenu());
} // namespace detail

// Shows `builder`'s widget as a popup at the last pointer press (at the
// button pressed there), or at the window's centre before any press.
// Completes with the value it is closed with, or nothing (a click outside).
template <typename T>
QCoro::Task<std::optional<T>> showDesktopPopupMenu(QWidget *context, std::function<QWidget *(QWidget *)> builder)
{
    const detail::Presentation shown = detail::preparePopupMenu(context, builder ? builder(context) : nullptr);
    co_return co_await shown.navigator->template push<T>(shown.route);
}

} // namespace facetkit
