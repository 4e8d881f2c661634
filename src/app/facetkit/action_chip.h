#pragma once

#include "app/facetkit/style_buttons.h"

#include <QAbstractButton>
#include <QTimer>

#include <functional>

namespace facetkit {

// A 48 × 48 rounded square in toolbars and card headers showing a short text
// label, or else an icon. Its tooltip (plain text) shows after the pointer
// rests on it for 400 ms, and on a long press.
class AppActionChip : public QAbstractButton {
    Q_OBJECT
public:
    AppActionChip(const QIcon &icon, const QString &label, std::function<void()> onPressed,
                  const QColor &color = QColor(), const QString &tooltip = QString(), QWidget *parent = nullptr,
                  const ActionChipStyle &style = st::actionChip());

    QString label() const { return text(); }
    QString tooltipText() const { return m_tooltip; }
    // Whether the label (not the icon) is drawn.
    bool showsLabel() const { return !text().isEmpty(); }
    QColor foregroundColor() const;

    QSize sizeHint() const override { return {m_st.side, m_st.side}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void showTip();

    const ActionChipStyle m_st;
    QColor m_color;
    QString m_tooltip;
    QTimer m_hoverTimer;
    QTimer m_longPressTimer;
};

} // namespace facetkit
