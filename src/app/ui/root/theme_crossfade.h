#pragma once

#include "platform/core/clock.h"

#include <QPixmap>
#include <QWidget>

#include <memory>

namespace corvane {

// The look of a window just before a theme change, laid over it and faded
// out while the new colours are already in place underneath, so no widget
// has to animate its own colours. Any input ends it at once, as does a
// resize of the window it covers; it then removes itself.
class ThemeCrossfade : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // Covers `host` with a picture of how it looks now; nothing when the
    // host is not on screen.
    static ThemeCrossfade *cover(QWidget *host);

    qreal opacity() const { return m_opacity; }
    void finish();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ThemeCrossfade(QWidget *host, QPixmap picture);
    void step();

    QPixmap m_picture;
    qint64 m_startMs;
    qreal m_opacity = 1.0;
    bool m_finished = false;
    std::unique_ptr<platform::Timer> m_ticker; // repaints every frame
    std::unique_ptr<platform::Timer> m_end;
};

} // namespace corvane
