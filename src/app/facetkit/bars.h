#pragma once

#include "app/facetkit/style_bars.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace facetkit {

// A round icon button of bars; compact ones have 4 of padding and no
// minimum size. Without an icon it draws a back arrow.
class BarIconButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BarIconButton(const QIcon &icon = QIcon(), const QString &tooltip = QString(), bool compact = true,
                           QWidget *parent = nullptr, const BarStyle &style = st::bar());
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const BarStyle m_st;
    bool m_compact;
};

struct ScreenBarOptions {
    QWidget *titleWidget = nullptr;
    bool centerTitle = false;
    QList<QWidget *> actions;
    QWidget *bottom = nullptr;
    QWidget *leading = nullptr;
    bool automaticallyImplyLeading = true;
};

// The standard screen bar on the list background, in the compact form: a
// leading element (given, or a back button when the navigator it is in can
// go back), the title and the actions.
class ScreenBar : public QWidget {
    Q_OBJECT
public:
    explicit ScreenBar(const QString &title, const ScreenBarOptions &options = {}, QWidget *parent = nullptr,
                       const BarStyle &style = st::bar());

    static constexpr int kToolbarHeight = 56;
    static constexpr int kCompactLeadingWidth = 40;

    QWidget *leading() const { return m_leading; }
    bool hasLeading() const { return m_leading && !m_leading->isHidden(); }
    // 16 without a leading element; 8 with one when the title is not
    // centred; 0 with one when it is.
    int titleSpacing() const;
    QLabel *titleLabel() const { return m_titleLabel; }
    // The whole title text; the label shows it shortened when it must.
    QString title() const { return m_titleText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateLeading();
    void relayout();

    const BarStyle m_st;
    ScreenBarOptions m_options;
    QPointer<QWidget> m_leading;
    BarIconButton *m_back = nullptr;
    QLabel *m_titleLabel = nullptr;
    QString m_titleText;
    QWidget *m_title = nullptr;
};

// The standard screen bar (already compact).
ScreenBar *appScreenBar(const QString &title, const ScreenBarOptions &options = {});

} // namespace facetkit
