/*
 * Carries the main window's geometry from one run to the next through integer preferences. At
 * startup initDesktopWindowState checks the stored values, brings an unreachable frame back to the
 * primary screen or falls back to a default, shows the window, and only then installs a
 * BoundsSaver. The saver listens to the control's moved and resized signals and writes the bounds
 * once they pause. It is a child of the control, and flush and reset find it through one static
 * QPointer.
 */
#include "app/facetkit/window_bounds.h"

#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/storage/preferences.h"
#include "platform/ui/window_control.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <memory>

namespace facetkit {

namespace {

const QString kX = QStringLiteral("corvane_window_x");
const QString kY = QStringLiteral("corvane_window_y");
const QString kWidth = QStringLiteral("corvane_window_width");
const QString kHeight = QStringLiteral("corvane_window_height");

constexpr int kTitleStrip = 32;
constexpr int kTitleGrip = 64;
constexpr platform::Clock::Duration kSaveDelay{500};

// Wayland gives no program its window's position, nor lets it set one.
bool positionIsOurs()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

class BoundsSaver : public QObject {
public:
    BoundsSaver(platform::ui::WindowControl *control, bool withPosition)
        : QObject(control), m_control(control), m_withPosition(withPosition)
    {
        connect(control, &platform::ui::WindowControl::moved, this, [this] { scheduleSave(); });
        connect(control, &platform::ui::WindowControl::resized, this, [this] { scheduleSave(); });
    }

    void scheduleSave()
    {
        // Replacing the timer discards the one still waiting, which restarts the delay: moves at 0
        // and 300 ms give one save at 800 ms.
        m_pending = platform::Clock::instance().start(kSaveDelay, [this] {
            m_pending.reset();
            persistBounds();
        });
    }

    void flush()
    {
        m_pending.reset();
        persistBounds();
    }

private:
    void persistBounds()
    {
        if (!m_control)
            return;
        const QRect bounds = m_control->bounds();
        auto &preferences = platform::Preferences::instance();
        // One key after the other; a failure keeps the earlier values of the
        // keys not yet written.
        try {
            // Where the position is not ours, x and y stay as stored, whatever bounds() reports
            // for them.
            if (m_withPosition) {
                preferences.setInt(kX, bounds.x());
                preferences.setInt(kY, bounds.y());
            }
            preferences.setInt(kWidth, bounds.width());
            preferences.setInt(kHeight, bounds.height());
        } catch (...) {
            platform::logFailure(QStringLiteral("[DesktopWindow] persistBounds"), std::current_exception());
        }
    }

    QPointer<platform::ui::WindowControl> m_control;
    bool m_withPosition;
    std::unique_ptr<platform::Timer> m_pending;
};

QPointer<BoundsSaver> &saver()
{
    // The QPointer turns null when the saver is deleted, by a reset or with its control, so
    // callers can test it and never hold a dangling pointer.
    static QPointer<BoundsSaver> current;
    return current;
}

QList<QRect> availableScreens()
{
    QList<QRect> out;
    for (QScreen *screen : QGuiApplication::screens())
        out.append(screen->availableGeometry());
    return out;
}

} // namespace

QSize defaultWindowSize(const QSize &visible, const QSize &full)
{
    int height = kDefaultWindowHeight;
    try {
        const int displayHeight = visible.height() > 0 ? visible.height() : full.height();
        if (displayHeight > 0) {
            // qBound needs a minimum no greater than its maximum, so a lower display is turned
            // away first; the throw ends in the catch below. Heights of 1040, 700 and 500 give
            // 780, 700 and a logged 780.
            if (displayHeight < kMinimumWindowSize.height())
                throw platform::RangeError(QStringLiteral("display height %1 is below the window's minimum %2")
                                               .arg(displayHeight)
                                               .arg(kMinimumWindowSize.height()));
            height = qBound(kMinimumWindowSize.height(), kDefaultWindowHeight, displayHeight);
        }
    } catch (...) {
        platform::logFailure(QStringLiteral("[DesktopWindow] defaultWindowSize"), std::current_exception());
        height = kDefaultWindowHeight;
    }
    return {kDefaultWindowWidth, height};
}

std::optional<QRect> storedWindowBounds(const platform::Preferences &preferences)
{
    const auto x = preferences.getInt(kX);
    const auto y = preferences.getInt(kY);
    const auto width = preferences.getInt(kWidth);
    const auto height = preferences.getInt(kHeight);
    if (!x || !y || !width || !height)
        return std::nullopt;
    if (*width < kMinimumWindowSize.width() || *height < kMinimumWindowSize.height())
        return std::nullopt;
    // Values beyond any screen are judged by placeStoredBounds; beyond int
    // they are nonsense.
    constexpr qint64 limit = 1 << 24;
    // Keeps the int casts lossless and leaves room for QRect's sum of x and width. Negative x and
    // y may pass, since a screen can lie left of or above the primary one.
    if (qAbs(*x) > limit || qAbs(*y) > limit || *width > limit || *height > limit)
        return std::nullopt;
    return QRect(int(*x), int(*y), int(*width), int(*height));
}

bool titleBarReachable(const QRect &frame, const QList<QRect> &availableScreens)
{
    const QRect strip(frame.x(), frame.y(), frame.width(), kTitleStrip);
    for (const QRect &screen : availableScreens) {
        // Each screen is judged alone, so a strip split between two is not added up. On a screen
        // 1920 wide from x 0, a frame at x 1856 shares 64 pixels and passes; at 1857 it shares 63
        // and fails.
        const QRect shared = strip & screen;
        if (shared.height() == kTitleStrip && shared.width() >= kTitleGrip)
            return true;
    }
    return false;
}

QRect placeStoredBounds(const QRect &stored, const QList<QRect> &availableScreens, const QRect &primaryAvailable)
{
    if (titleBarReachable(stored, availableScreens) || primaryAvailable.isEmpty())
        return stored;
    // The minimum is applied last so that it wins: 2000 by 1200 on an available 1280 by 500
    // becomes 1280 by 560.
    const QSize size = stored.size()
                           .boundedTo(primaryAvailable.size())
                           .expandedTo(kMinimumWindowSize);
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(primaryAvailable.center());
    return placed;
}

void initDesktopWindowState(platform::ui::WindowControl *control)
{
    if (!control || !control->window())
        return;
    const bool withPosition = positionIsOurs();
    const std::optional<QRect> stored = storedWindowBounds(platform::Preferences::instance());
    const QRect primary = platform::ui::WindowControl::primaryDisplayVisibleArea();
    control->setMinimumSize(kMinimumWindowSize);
    if (stored && withPosition) {
        control->setBounds(placeStoredBounds(*stored, availableScreens(), primary));
    } else {
        // Where positions are ours, this branch is reached only without stored bounds, so the size
        // is the default.
        const QSize size = stored ? stored->size()
                                  : defaultWindowSize(primary.size(), platform::ui::WindowControl::primaryDisplaySize());
        QRect centred(QPoint(0, 0), size);
        centred.moveCenter(primary.center());
        if (withPosition)
            control->setBounds(centred);
        else
            control->window()->resize(size);
    }
    control->show();
    control->focus();
    // A second call must not leave two savers on the control. The new one connects only now, so
    // moves signalled during the placement above do not reach it.
    delete saver().data();
    saver() = new BoundsSaver(control, withPosition);
}

void flushDesktopWindowBounds()
{
    if (saver())
        saver()->flush();
}

void resetDesktopWindowState()
{
    // A save still waiting is dropped, not written; call flushDesktopWindowBounds first to keep
    // it.
    delete saver().data();
}

} // namespace facetkit
