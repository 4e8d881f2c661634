#pragma once

#include "app/facetkit/progress_ring.h"
#include "app/facetkit/style_buttons.h"

#include <QAbstractButton>
#include <QMargins>
#include <QPointer>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace facetkit {

enum class PrimaryButtonIconPosition { left, right };
QString toString(PrimaryButtonIconPosition position);

// What the filled and the outlined button share: an action that may start
// an asynchronous operation, during which the button shows a spinner and
// takes no presses, so a screen never starts the same work twice.
class ActionButton : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    using AsyncAction = std::function<QCoro::Task<void>()>;

    // No action disables the button.
    void setAction(Action action);
    void setAsyncAction(AsyncAction action);
    void clearAction();
    bool hasAction() const { return bool(m_action) || bool(m_asyncAction); }

    bool isBusy() const { return m_busy; }

    void setLabel(const QString &label);
    QString label() const { return text(); }
    // The whole content of the button instead of icon and label; it shows no
    // spinner while busy.
    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    void setColor(const QColor &color);
    QColor color() const;
    // Space around the button; the style's margin by default.
    void setMargin(const QMargins &margin);
    // Keeps the bottom margin at least the kit's bottom padding.
    void setBottomSafe(bool bottomSafe);

    // Whether the spinner is drawn now.
    bool showsSpinner() const { return m_busy && !m_child; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void busyChanged(bool busy);

protected:
    ActionButton(const ButtonStyle &style, QWidget *parent);
    // The button's face, without the margin.
    QRect faceRect() const;
    QMargins effectiveMargin() const;
    void paintContent(QPainter &painter, const QColor &foreground, bool iconFirst);
    void resizeEvent(QResizeEvent *event) override;
    virtual bool fullWidth() const = 0;

    const ButtonStyle m_st;
    QColor m_color;
    PrimaryButtonIconPosition m_iconPosition = PrimaryButtonIconPosition::left;

private:
    void handlePress();
    void setBusy(bool busy);
    void updateEnabled();
    void placeChild();

    Action m_action;
    AsyncAction m_asyncAction;
    QPointer<QWidget> m_child;
    QMargins m_margin;
    bool m_bottomSafe = false;
    bool m_busy = false;
    ProgressRingClock m_ring;
};

// The filled button, in the accent colour unless told otherwise.
class PrimaryButton : public ActionButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString &label = {}, QWidget *parent = nullptr,
                           const ButtonStyle &style = st::primaryButton());
    void setIconPosition(PrimaryButtonIconPosition position);
    void setFullWidth(bool fullWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool fullWidth() const override { return m_fullWidth; }

private:
    bool m_fullWidth = true;
};

// The outlined button; always as wide as it may be, icon first.
class SecondaryButton : public ActionButton {
    Q_OBJECT
public:
    explicit SecondaryButton(const QString &label = {}, QWidget *parent = nullptr,
                             const ButtonStyle &style = st::secondaryButton());
    // For dark, coloured backgrounds: white text and spinner, white border.
    void setOnDark(bool onDark);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool fullWidth() const override { return true; }

private:
    bool m_onDark = false;
};

} // namespace facetkit
