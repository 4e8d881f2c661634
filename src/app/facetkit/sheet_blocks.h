#pragma once

#include "app/facetkit/style_sheets.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace facetkit {

// A plain-text label of a sheet (caller text is never read as markup),
// wrapped, in a text role's font at the current scale and a theme colour;
// both follow later changes. weight -1 keeps the role's own.
QLabel *sheetLabel(const QString &text, TextRole role, int weight, ColorSpec color);

// The margins of a sheet's body: its insets, plus the kit's bottom padding
// kept free below everything.
QMargins sheetBodyMargins(const QMargins &insets);

// The inset body of a sheet.
class AppBottomSheetBody : public QWidget {
    Q_OBJECT
public:
    explicit AppBottomSheetBody(QWidget *child, const QMargins &insets = st::sheetBody().insets,
                                QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};

// A large icon at the head of a sheet, centred, in the accent unless the
// caller gives a colour.
class AppBottomSheetInfoIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppBottomSheetInfoIcon(const QString &icon, const QColor &color = {},
                                    const SheetInfoIconStyle &style = st::sheetInfoIcon(), QWidget *parent = nullptr);
    QString icon() const { return m_icon; }
    QColor color() const { return m_color.isValid() ? m_color : m_style.color.color(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    SheetInfoIconStyle m_style;
};

// The drag-handle strip of a bottom sheet: the bar above the child. Hidden,
// it takes no room at all (the same content in a card).
class AppBottomSheetHandle : public QWidget {
    Q_OBJECT
public:
    explicit AppBottomSheetHandle(QWidget *child, const SheetHandleStyle &style = st::sheetHandle(),
                                  QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    bool handleShown() const { return m_shown; }
    void setHandleShown(bool shown);
    // The bar, in this widget's coordinates (empty while hidden).
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
    QVBoxLayout *m_layout;
    SheetHandleStyle m_style;
    bool m_shown = true;
};

// One row of an action menu: the same item is a list row in a sheet and a
// compact row inside a popup (it asks DesktopPopupMenuScope where it is).
// Its action does not close the menu; the action closes it first itself.
class AppBottomSheetMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    AppBottomSheetMenuItem(const QString &icon, const QString &label, std::function<void()> onTap,
                           bool destructive = false, const QColor &color = {},
                           const SheetMenuStyle &style = st::sheetMenu(), QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QString label() const { return m_label; }
    bool destructive() const { return m_destructive; }
    bool inPopup() const { return m_inPopup; }
    QColor iconColor() const;
    QColor labelColor() const;

    // Looks again whether it sits inside a popup.
    void syncForm();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_icon;
    QString m_label;
    std::function<void()> m_onTap;
    bool m_destructive;
    QColor m_color;
    SheetMenuStyle m_style;
    bool m_inPopup = false;
};

// An action menu. Shown through showAppBottomSheet it becomes a popup at the
// pointer; placed in a sheet it is a titled list.
class AppBottomSheetMenu : public QWidget {
    Q_OBJECT
public:
    // `items` are AppBottomSheetMenuItems and groupDivider()s.
    AppBottomSheetMenu(const QString &title, const QList<QWidget *> &items,
                       const SheetMenuStyle &style = st::sheetMenu(), QWidget *parent = nullptr);

    // The room between two groups of items.
    static QWidget *groupDivider(const SheetMenuStyle &style = st::sheetMenu());

    QString title() const { return m_title; }
    QList<AppBottomSheetMenuItem *> items() const;
    bool inPopup() const { return m_inPopup; }
    bool titleShown() const;
    void syncForm();

protected:
    bool event(QEvent *event) override;

private:
    QString m_title;
    SheetMenuStyle m_style;
    QVBoxLayout *m_layout;
    QLabel *m_titleLabel = nullptr;
    QWidget *m_titleGap = nullptr;
    QWidget *m_bottomGap = nullptr;
    bool m_inPopup = false;
    bool m_formKnown = false;
};

class SheetRoundButton;

namespace detail {
// The one row of both menu forms: padding, an icon in a leading box, a gap
// and the label on one line, elided; a state layer while hovered or pressed.
struct MenuRowMetrics {
    QMargins padding;
    int leadingWidth;
    int iconSize;
    int gap;
    int minHeight;
};
MenuRowMetrics popupRowMetrics(const SheetMenuStyle &style);
// What every row does alike: the label as its text and accessible name, a
// hand cursor, keyboard focus and hover repaints.
void setUpMenuRow(QAbstractButton *row, const QString &label);
QSize menuRowSize(const QAbstractButton *row, const MenuRowMetrics &metrics, const QString &label);
void paintMenuRow(QAbstractButton *row, const MenuRowMetrics &metrics, const QString &icon, const QColor &iconColor,
                  const QString &label, const QColor &labelColor, const StateAlphas &states);
} // namespace detail

// The title row of an input sheet: close (a back request to the navigator
// that holds it), the title, and a confirm button that is disabled without
// an action.
class SheetTitleBar : public QWidget {
    Q_OBJECT
public:
    SheetTitleBar(const QString &title, const QString &closeIcon = QStringLiteral("close"),
                  const QString &confirmIcon = QStringLiteral("check"), std::function<void()> onConfirm = {},
                  const SheetTitleBarStyle &style = st::sheetTitleBar(), QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setOnConfirm(std::function<void()> onConfirm);
    QAbstractButton *closeButton() const;
    QAbstractButton *confirmButton() const;
    // Where the title is drawn and the text drawn there (elided).
    QRect titleRect() const;
    QString shownTitle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_title;
    SheetTitleBarStyle m_style;
    std::function<void()> m_onConfirm;
    SheetRoundButton *m_close;
    SheetRoundButton *m_confirm;
};

} // namespace facetkit
