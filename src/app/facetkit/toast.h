#pragma once

#include "app/facetkit/style_toasts.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Timer;
}

namespace facetkit {

// A short notice over the window that holds `context`: a pill near the
// bottom (or centred over `centerOver`, in the window's coordinates) that
// fades in, stays two seconds and fades out. It never takes focus or
// input; any press in the window starts its fade and still acts beneath.
// Toasts stack: each call adds its own. Without a context nothing shows.
void showAppToast(QWidget *context, const QString &message, std::optional<QRect> centerOver = std::nullopt);

// The pill of a toast: the message as plain text, wrapping within the width
// it is given, on the accent; its shadow lies in its contents margins. It
// paints at an opacity of its own so a fade needs no graphics effect.
class AppToastPill : public QWidget {
    Q_OBJECT
public:
    explicit AppToastPill(const QString &message, const ToastStyle &style = st::toast(), QWidget *parent = nullptr);

    QString message() const { return m_message; }
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    // The pill itself, without the shadow's margins.
    QRect pillRect() const { return contentsRect(); }
    // The pill's size (shadow excluded) when it may be `maxWidth` wide: as
    // wide as its text, wrapping beyond that.
    QSize pillSizeFor(int maxWidth) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

    const ToastStyle &toastStyle() const { return m_style; }

private:
    QString m_message;
    QString m_shown;
    ToastStyle m_style;
    qreal m_opacity = 1.0;
};

// One toast as it lives in the overlay: its timers run on platform::Clock.
// `onDone` runs once, when its fade-out has ended.
class AppToast : public AppToastPill {
    Q_OBJECT
public:
    AppToast(const QString &message, std::optional<QRect> centerOver, std::function<void()> onDone,
             const ToastStyle &style = st::toast(), QWidget *parent = nullptr);
    ~AppToast() override;

    std::optional<QRect> centerOver() const { return m_centerOver; }
    // Where the toast goes in an overlay area of `area` (shadow included).
    QRect placementIn(const QSize &area) const;
    // Starts the fade-out (the display time ended or a press came); once.
    void dismiss();
    bool dismissing() const { return m_hiding; }

private:
    void startFade(qreal to);
    void tick();

    std::optional<QRect> m_centerOver;
    std::function<void()> m_onDone;
    std::unique_ptr<platform::Timer> m_displayTimer;
    std::unique_ptr<platform::Timer> m_doneTimer;
    std::unique_ptr<platform::Timer> m_frameTimer;
    qreal m_fadeFrom = 0;
    qreal m_fadeTo = 0;
    qint64 m_fadeStart = 0;
    bool m_hiding = false;
};

} // namespace facetkit
