/*
 * Checks the voice recording overlay from two sides: a live widget driven through its setters, and
 * the free functions that compute its texts, exit spans, microphone look, pulse rings and waveform
 * bars. Levels enter through a Qt signal that the overlay subscribes to, and are read back as its
 * history. The widget tests show a parent window first, then change progress, phase or cancelling
 * and read the resulting geometry, opacity and visibility. The exit animation is paused and set to
 * chosen times, so its checks do not depend on real time.
 */
#include "app/facetkit/style_composer.h"
#include "app/facetkit/tokens.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "test_support.h"

#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QFontMetricsF>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace facetkit;
using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// Emits levels the way the recorder's session does.
class FakeLevels : public QObject {
    Q_OBJECT
public:
    // Both ends are included, so (1, 50) sends 50 levels. The tests read the overlay's history
    // right after this returns, without running an event loop, so they rely on each level being
    // delivered during the emit.
    void emitLevels(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            Q_EMIT amplitude(i);
    }

Q_SIGNALS:
    // The body of this signal is generated by moc, which is why the .moc file is included at the
    // end; without it the test does not link.
    void amplitude(double level);
};

TEST(VoiceRecordingOverlay, KeepsTheLast36LevelsAcrossStreamsAndListensToNothingWithoutOne)
{
    VoiceRecordingOverlay overlay;
    FakeLevels first;
    overlay.setAmplitude(&first, &FakeLevels::amplitude);
    first.emitLevels(1, 50);
    QList<qreal> expected;
    // Of 50 levels the newest 36 remain: 50 - 36 + 1 = 15 is the oldest, and the order is oldest
    // first.
    for (int i = 15; i <= 50; ++i)
        expected.append(i);
    EXPECT_EQ(overlay.levels(), expected);

    // The same stream again keeps its one subscription: each level counts once.
    overlay.setAmplitude(&first, &FakeLevels::amplitude);
    // With a second subscription 51 would be stored twice, and index 34, the one before the last,
    // would hold 51 instead of 50.
    first.emitLevels(51, 51);
    EXPECT_EQ(overlay.levels().last(), 51);
    EXPECT_EQ(overlay.levels()[34], 50);

    // Another stream replaces it; the history goes on.
    FakeLevels second;
    overlay.setAmplitude(&second, &FakeLevels::amplitude);
    // 900 is a marker: if the first stream were still connected, it would stand at index 34 once
    // 52 arrives, where 51 is expected.
    first.emitLevels(900, 900);
    second.emitLevels(52, 52);
    EXPECT_EQ(overlay.levels().size(), 36);
    EXPECT_EQ(overlay.levels().last(), 52);
    EXPECT_EQ(overlay.levels()[34], 51);

    // Clearing ends the subscription but not the history: 53 is ignored and 52 stays the last
    // level.
    overlay.clearAmplitude();
    EXPECT_FALSE(overlay.isListening());
    second.emitLevels(53, 53);
    EXPECT_EQ(overlay.levels().last(), 52);
}

TEST(VoiceRecordingOverlay, TimerTexts)
{
    EXPECT_EQ(voiceTimerText(0ms), QStringLiteral("00:00"));
    // Part seconds are cut off, not rounded: 65.999 s counts as 65 s, hence one minute and five
    // seconds.
    EXPECT_EQ(voiceTimerText(65s + 999ms), QStringLiteral("01:05"));
    EXPECT_EQ(voiceTimerText(3599s), QStringLiteral("59:59"));
    // There is no hours field; the minutes simply grow to a third digit, 6000 / 60 = 100.
    EXPECT_EQ(voiceTimerText(6000s), QStringLiteral("100:00"));

    // Roboto's digits share one width, so the timer does not jitter.
    const QFontMetricsF metrics(platform::ui::Theme::font(platform::ui::TextRole::bodyMedium));
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("00:00")),
                     metrics.horizontalAdvance(QStringLiteral("11:11")));
}

TEST(VoiceRecordingOverlay, TheExitShrinksFirstAndThenFades)
{
    // 176 of 320 ms is 0.55 of the exit, the point where the shrink has just ended and the fade
    // has not yet begun.
    const VoiceExitSpans atSplit = voiceExitSpans(176.0 / 320);
    EXPECT_NEAR(atSplit.shrink, 1, 1e-6);
    EXPECT_NEAR(atSplit.fade, 0, 1e-6);
    EXPECT_NEAR(voiceExitSpans(1).fade, 1, 1e-6);

    QWidget window;
    window.resize(600, 300);
    auto *overlay = new VoiceRecordingOverlay(st::voiceRecordingOverlay(), &window);
    overlay->setGeometry(20, 200, 400, 48);
    overlay->setCancelProgress(1);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    EXPECT_EQ(overlay->micStretch(), 1);

    overlay->setCancelling(true);
    QVariantAnimation *exit = overlay->exitController();
    // Paused, the animation moves only through setCurrentTime, so the values below cannot drift
    // while the test runs.
    exit->pause();
    // 88 ms is half of the 176 ms shrink: the button is partly stretched while the opacity is
    // still exactly 1.
    exit->setCurrentTime(88);
    EXPECT_GT(overlay->micStretch(), 0);
    EXPECT_LT(overlay->micStretch(), 1);
    EXPECT_EQ(overlay->overlayOpacity(), 1);
    exit->setCurrentTime(176);
    EXPECT_NEAR(overlay->micStretch(), 0, 1e-6);
    EXPECT_NEAR(overlay->overlayOpacity(), 1, 1e-6);
    exit->setCurrentTime(320);
    EXPECT_NEAR(overlay->overlayOpacity(), 0, 1e-6);

    // Clearing it shows the bar again at once.
    overlay->setCancelling(false);
    EXPECT_EQ(overlay->overlayOpacity(), 1);
    // The cancel progress is still 1 from before the exit, so the full stretch returns along with
    // the opacity.
    EXPECT_EQ(overlay->micStretch(), 1);

    // Created while cancelling: invisible from the start.
    VoiceRecordingOverlay late;
    late.setCancelling(true);
    EXPECT_EQ(late.overlayOpacity(), 0);
}

TEST(VoiceRecordingOverlay, FacesButtonsAndWhereTheFloatingButtonsStand)
{
    QWidget window;
    window.resize(600, 400);
    auto *overlay = new VoiceRecordingOverlay(st::voiceRecordingOverlay(), &window);
    overlay->setGeometry(20, 300, 400, 48);
    int cancels = 0;
    int sends = 0;
    overlay->setOnCancel([&] { ++cancels; });
    overlay->setOnSend([&] { ++sends; });
    window.show();
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));

    // Pressing: no buttons of its own and no mouse input; the floating layer
    // carries the microphone and the lock.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(overlay->discardButton()->isVisible());
    EXPECT_FALSE(overlay->sendButton()->isVisible());
    ASSERT_NE(overlay->floatingLayer(), nullptr);
    EXPECT_TRUE(overlay->floatingLayer()->isVisible());
    // In the overlay's own coordinates: 4 in from the right edge of 400, and (48 - 44) / 2 = 2
    // from the top, which centres it in the height.
    EXPECT_EQ(overlay->micButtonRect(), QRectF(400 - 4 - 44, 2, 44, 44));
    // A negative top puts the lock above the overlay: from -64 and 56 high, it ends 8 above the
    // top edge. Full lock progress lifts it by another 48, to -112.
    EXPECT_EQ(overlay->lockButtonRect(), QRectF(400 - 4 - 44, -64, 44, 56));
    EXPECT_FALSE(overlay->padlockClosed());
    overlay->setLockProgress(1);
    EXPECT_EQ(overlay->lockButtonRect().top(), -112);
    EXPECT_TRUE(overlay->padlockClosed());

    // Right to left: the buttons stay over the row's end, now its left.
    overlay->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(overlay->lockButtonRect().left(), 4);
    EXPECT_EQ(overlay->micButtonRect().left(), 4);
    overlay->setLayoutDirection(Qt::LeftToRight);

    overlay->setPhase(VoiceRecordingPhase::locked);
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(overlay->discardButton()->isVisible());
    EXPECT_TRUE(overlay->sendButton()->isVisible());
    // QRect::right() is left + width - 1, hence the extra 1 for a button that ends 4 before the
    // edge.
    EXPECT_EQ(overlay->sendButton()->geometry().right(), 400 - 4 - 1);
    QTest::mouseClick(overlay->discardButton(), Qt::LeftButton);
    // Clicked near its corner, not at the centre where QTest clicks by default; that has to count
    // as a send too.
    QTest::mouseClick(overlay->sendButton(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(toString(VoiceRecordingPhase::locked), QStringLiteral("VoiceRecordingPhase.locked"));
}

TEST(VoiceRecordingOverlay, MicrophoneButtonAlongTheCancelDrag)
{
    const QColor accent = kitColor(KitColor::accent);
    const QColor red = QColor::fromRgba(0xFFFF3B30u);
    struct Case {
        qreal progress;
        qreal width;
        QColor color;
        qreal labelOpacity;
    };
    // Width grows linearly from 44 to 160 and the colour blends at the same rate. The label is
    // still hidden at 0.45 and reaches (0.725 - 0.45) / 0.55 = 0.5 in the third row.
    const Case cases[] = {
        {0, 44, accent, 0},
        {0.45, 44 + 116 * 0.45, lerpColor(accent, red, 0.45), 0},
        {0.725, 44 + 116 * 0.725, lerpColor(accent, red, 0.725), 0.5},
        {1, 160, red, 1},
    };
    for (const Case &c : cases) {
        const MicButtonLook look = micButtonLook(c.progress);
        EXPECT_NEAR(look.width, c.width, 1e-9) << c.progress;
        EXPECT_EQ(look.color.rgba(), c.color.rgba()) << c.progress;
        EXPECT_NEAR(look.labelOpacity, c.labelOpacity, 1e-9) << c.progress;
    }
    // At full cancel the halo is gone.
    EXPECT_TRUE(micPulseCircles({0.3, 0.5, red, 22, 400, 0}).isEmpty());
    const QList<PulseCircle> rings = micPulseCircles({0.25, 0.5, accent, 22, 400, 1});
    ASSERT_EQ(rings.size(), 3);
    // The first value, 0.25, drives two rings half a cycle apart, at 0.25 and 0.75 of the way from
    // 22 to 240: radii 76.5 and 185.5. The second value, 0.5, drives the third ring towards 400:
    // radius 211.
    EXPECT_NEAR(rings[0].radius, 22 + (240 - 22) * 0.25, 1e-9);
    EXPECT_NEAR(rings[1].radius, 22 + (240 - 22) * 0.75, 1e-9);
    EXPECT_NEAR(rings[2].radius, 22 + (400 - 22) * 0.5, 1e-9);
}

TEST(VoiceRecordingOverlay, WaveformBars)
{
    const QSizeF box(300, 28);
    EXPECT_TRUE(waveformBars({}, box).isEmpty());
    const QList<QLineF> one = waveformBars({0}, box);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].x1(), 300 - 5 + 1.5);
    EXPECT_EQ(one[0].length(), 3);
    EXPECT_EQ(waveformBars({1}, box)[0].length(), 24);
    EXPECT_EQ(waveformBars({1}, box)[0].center().y(), 14);

    QList<qreal> levels;
    for (int i = 0; i < 36; ++i)
        levels.append(i / 35.0);
    // A width of 100 holds 100 / 5 = 20 bars, so the oldest 16 of 36 are dropped and the first bar
    // drawn is levels[16]. The levels all differ, so the bar's length shows which end was cut.
    const QList<QLineF> narrow = waveformBars(levels, QSizeF(100, 28));
    ASSERT_EQ(narrow.size(), 20);
    EXPECT_EQ(narrow.first().length(), waveformBars({levels[16]}, box)[0].length()) << "the newest 20 are drawn";
    EXPECT_EQ(narrow.last().x1(), 100 - 5 + 1.5);
}

} // namespace

#include "voice_recording_overlay_test.moc"
