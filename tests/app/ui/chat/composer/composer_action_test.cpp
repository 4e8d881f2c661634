/*
 * Drives ComposerActionController with scripted pointer events, a fake clock and a fake recorder,
 * and compares what it reported with what each case expects. SetUp() installs the preferences,
 * temporary folder, clock and recorder factory for the whole process; make() builds a controller
 * whose callbacks write into one Told record. The fake clock moves only in wait(), which advances
 * it and then runs the queued events. Files left in the temporary folder show whether a discarded
 * recording was really removed.
 */
#include "app/ui/chat/composer/composer_action.h"

#include "app/services/app_flags.h"
#include "app/ui/chat/composer/fake_recorder.h"
#include "platform/core/private_files.h"
#include "platform/core/spawn.h"
#include "platform/storage/preferences.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <variant>

using namespace corvane;
using namespace std::chrono_literals;
using composer_test::FakeRecorder;
using composer_test::voiceFilesIn;

namespace {

// What the controller told the screen.
struct Told {
    QStringList sent; // the files handed to onSendVoice
    int photos = 0;
    int videos = 0;
    QList<ComposerActionMode> hints;
    int tooShort = 0;
    QList<VoiceRecorderErrorKind> errors;
    // Counts emissions of the controller's changed signal, not a callback.
    int notifications = 0;
};

class ComposerActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::setInstance(
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        platform::setTemporaryBase(dir.filePath(QStringLiteral("tmp")));
        platform::Clock::setInstance(&clock);
        // The lambda reads the `script` member each time a recorder is made, so a test may swap in
        // a new Script and the next recorder takes that one.
        AudioRecorderService::setRecorderFactory([this] { return std::make_unique<FakeRecorder>(script); });
    }
    void TearDown() override
    {
        // The controller goes first, and its pending work runs while the fake clock, factory and
        // folder are still installed. Resetting those earlier would let that work meet the real
        // ones.
        controller.reset();
        settle();
        AudioRecorderService::setRecorderFactory({});
        platform::Clock::setInstance(nullptr);
        platform::setTemporaryBase({});
        platform::Preferences::setInstance(nullptr);
    }

    // Hands the controller to the caller without storing it. The callbacks capture the fixture,
    // and `told` keeps adding up over several controllers until a test resets it.
    std::unique_ptr<ComposerActionController> make()
    {
        ComposerActionCallbacks callbacks;
        callbacks.onSendVoice = [this](RecordingResult result) -> QCoro::Task<void> {
            told.sent << result.file;
            co_return;
        };
        callbacks.onCapturePhoto = [this] { ++told.photos; };
        callbacks.onCaptureVideo = [this] { ++told.videos; };
        callbacks.onModeHint = [this](ComposerActionMode mode) { told.hints << mode; };
        callbacks.onTooShort = [this] { ++told.tooShort; };
        callbacks.onVoiceError = [this](const VoiceRecorderError &error) { told.errors << error.kind(); };
        auto made = std::make_unique<ComposerActionController>(callbacks);
        QObject::connect(made.get(), &ComposerActionController::changed, [this] { ++told.notifications; });
        return made;
    }

    // Lets queued steps (sleeps that came due, spawned tasks) run.
    static void settle()
    {
        // One resumed step may queue another, so a single pass could stop in the middle of a
        // chain; five rounds let short chains run out.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void wait(std::chrono::milliseconds ms)
    {
        // In 10 ms steps, so the elapsed ticks and sleeps land as they would.
        for (auto done = 0ms; done < ms; done += 10ms) {
            // The minimum trims the last step: wait(25ms) advances by 10, 10 and 5.
            clock.advance(std::min(10ms, ms - done));
            settle();
        }
    }
    QStringList voiceFiles() const { return voiceFilesIn(platform::privateTempRoot()); }

    QTemporaryDir dir;
    platform::FakeClock clock{1'765'000'000'000};
    // Shared with the recorders, so a test can change a switch or read a count while one is
    // running. A recorder made earlier keeps its old Script when this member is replaced.
    std::shared_ptr<FakeRecorder::Script> script = std::make_shared<FakeRecorder::Script>();
    std::unique_ptr<ComposerActionController> controller;
    Told told;
};

// The pointer steps of a scripted press.
struct Down { QPointF at; int pointer = 1; };
struct Move { QPointF to; int pointer = 1; };
// Carries no position: the runner passes the original press point for a release or a cancel, even
// after a Move. What a slide decided must therefore come from the moves.
struct Up { int pointer = 1; };
struct Cancel { int pointer = 1; };
struct Wait { std::chrono::milliseconds ms; };
using Step = std::variant<Down, Move, Up, Cancel, Wait>;

// The defaults describe a press that left no trace, so `{}` in the table means nothing reported,
// voice mode, the idle phase and no file.
struct Expected {
    int sent = 0;
    int photos = 0;
    int videos = 0;
    QList<ComposerActionMode> hints;
    int tooShort = 0;
    QList<VoiceRecorderErrorKind> errors;
    ComposerActionMode mode = ComposerActionMode::voice;
    ComposerVoicePhase phase = ComposerVoicePhase::idle;
    int voiceFilesLeft = 0; // after the sent ones are taken away
};

// Runs each row of the table with a new controller and a new Script. A hold is scripted as
// Wait{250ms}, by which time the press counts as one, followed by the length of the recording: 250
// ms and then 1200 ms is a recording of about 1.2 s. The shorter Wait{100ms} of the first row is
// still a tap.
TEST_F(ComposerActionTest, ScriptedPresses)
{
    // Each press starts here and slides are offsets from it: QPointF(-150, 0) moves the pointer to
    // x = 350, and QPointF(0, -80) to y = 420, which is up.
    const QPointF o(500, 500);
    const auto photo = ComposerActionMode::photo;
    const auto video = ComposerActionMode::video;
    const auto voice = ComposerActionMode::voice;
    const struct {
        const char *what;
        std::function<void()> setup;
        std::vector<Step> steps;
        Expected expected;
    } cases[] = {
        {"a tap cycles and hints", {}, {Down{o}, Wait{100ms}, Up{}}, {.hints = {photo}, .mode = photo}},
        {"three taps come back to voice",
         {},
         {Down{o}, Up{}, Down{o}, Up{}, Down{o}, Up{}},
         {.hints = {photo, video, voice}, .mode = voice}},
        {"a hold in photo mode captures once, the release adds nothing",
         [this] { AppFlags::setComposerActionMode(QStringLiteral("photo")); },
         {Down{o}, Wait{250ms}, Wait{600ms}, Up{}},
         {.photos = 1, .mode = photo}},
        {"a hold in video mode records a video",
         [this] { AppFlags::setComposerActionMode(QStringLiteral("video")); },
         {Down{o}, Wait{300ms}, Up{}},
         {.videos = 1, .mode = video}},
        {"voice released at 0.5 s is too short", {}, {Down{o}, Wait{250ms}, Wait{500ms}, Up{}, Wait{400ms}},
         {.tooShort = 1}},
        {"voice released at 1.2 s is sent", {}, {Down{o}, Wait{250ms}, Wait{1200ms}, Up{}, Wait{10ms}},
         {.sent = 1}},
        {"150 left arms, releasing discards",
         {},
         {Down{o}, Wait{250ms}, Wait{1200ms}, Move{o + QPointF(-150, 0)}, Up{}, Wait{400ms}},
         {}},
        {"back to 100 disarms, releasing sends",
         {},
         {Down{o}, Wait{250ms}, Wait{1200ms}, Move{o + QPointF(-150, 0)}, Move{o + QPointF(-100, 0)}, Up{},
          Wait{10ms}},
         {.sent = 1}},
        {"200 left cancels before the release",
         {},
         {Down{o}, Wait{250ms}, Wait{1200ms}, Move{o + QPointF(-200, 0)}, Wait{400ms}, Up{}},
         {}},
        {"80 up locks; the release does nothing",
         {},
         {Down{o}, Wait{250ms}, Wait{1200ms}, Move{o + QPointF(0, -80)}, Up{}, Wait{400ms}},
         {.phase = ComposerVoicePhase::locked, .voiceFilesLeft = 1}},
        {"taps while locked keep the mode",
         {},
         {Down{o}, Wait{250ms}, Move{o + QPointF(0, -90)}, Up{}, Down{o}, Up{}, Down{o}, Up{}},
         {.phase = ComposerVoicePhase::locked, .voiceFilesLeft = 1}},
        {"a second pointer is ignored",
         {},
         {Down{o, 1}, Down{o, 2}, Up{2}, Wait{250ms}, Wait{1200ms}, Up{1}, Wait{10ms}},
         {.sent = 1}},
        {"a cancelled pointer discards",
         {},
         {Down{o}, Wait{250ms}, Wait{1200ms}, Cancel{}, Wait{400ms}},
         {}},
        {"a cancelled tap cycles nothing", {}, {Down{o}, Cancel{}}, {}},
        {"a refused microphone is reported once",
         [this] { script->permission = false; },
         {Down{o}, Wait{250ms}, Wait{1200ms}, Up{}},
         {.errors = {VoiceRecorderErrorKind::permissionDenied}}},
        {"a failing start is reported and leaves no file",
         [this] { script->failStart = true; },
         {Down{o}, Wait{250ms}, Wait{500ms}, Up{}},
         {.errors = {VoiceRecorderErrorKind::startFailed}}},
        {"a failing stop is reported, nothing sent, no file",
         [this] { script->failStop = true; },
         {Down{o}, Wait{250ms}, Wait{1200ms}, Up{}, Wait{10ms}},
         {.errors = {VoiceRecorderErrorKind::stopFailed}}},
        {"a start slower than the press keeps nothing",
         [this] { script->startDelay = 200ms; },
         {Down{o}, Wait{250ms}, Wait{100ms}, Up{}, Wait{500ms}},
         {.tooShort = 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The controller takes its first mode from this preference, and the rows that cycle or set
        // a mode store one. Without the removal a row would start in the mode the last one left.
        platform::Preferences::instance().remove(QStringLiteral("composer_action_mode"));
        script = std::make_shared<FakeRecorder::Script>();
        told = {};
        // Runs after the new Script is in place and before make(), because some rows change the
        // Script and others the stored mode that the controller starts from.
        if (c.setup)
            c.setup();
        controller = make();
        for (const Step &step : c.steps) {
            // Wait is the one alternative left for the final branch. A new kind of step needs a
            // branch of its own, or std::get<Wait> throws there.
            if (auto *down = std::get_if<Down>(&step))
                controller->onPointerDown({down->pointer, down->at});
            else if (auto *move = std::get_if<Move>(&step))
                controller->onPointerMove({move->pointer, move->to});
            else if (auto *up = std::get_if<Up>(&step))
                controller->onPointerUp({up->pointer, o});
            else if (auto *cancel = std::get_if<Cancel>(&step))
                controller->onPointerCancel({cancel->pointer, o});
            else
                wait(std::get<Wait>(step).ms);
            // Pointer events start coroutines, so their queued steps run here before the next
            // event or the checks.
            settle();
        }
        const Expected &e = c.expected;
        EXPECT_EQ(told.sent.size(), e.sent);
        EXPECT_EQ(told.photos, e.photos);
        EXPECT_EQ(told.videos, e.videos);
        EXPECT_EQ(told.hints, e.hints);
        EXPECT_EQ(told.tooShort, e.tooShort);
        EXPECT_EQ(told.errors, e.errors);
        EXPECT_EQ(controller->mode(), e.mode);
        EXPECT_EQ(controller->phase(), e.phase);
        // A locked recording still holds its session, so null is demanded only of rows that end
        // idle.
        if (e.phase == ComposerVoicePhase::idle) {
            EXPECT_EQ(controller->amplitude(), nullptr) << "no session held";
        }
        // Sent files are taken away first, so the count below covers only what a recording left
        // behind. The locked rows expect 1, since their recording is still running.
        for (const QString &file : told.sent)
            QFile::remove(file);
        EXPECT_EQ(voiceFiles().size(), e.voiceFilesLeft) << voiceFiles().join(u' ').toStdString();
        // A row with hints has cycled the mode, which must also have been stored. The other rows
        // may have no stored value to compare.
        if (!e.hints.isEmpty())
            EXPECT_EQ(AppFlags::composerActionMode(), toString(e.mode)) << "the mode is stored";
        // Ends a recording that is still locked, then clears what is left so that the next row
        // counts from zero. voiceFiles() gives bare names, hence the folder in front.
        controller.reset();
        settle();
        for (const QString &file : voiceFiles())
            QFile::remove(platform::privateTempRoot() + u'/' + file);
    }
}

// Names are matched with their case, so "Photo" falls back to voice just as the unknown "camera"
// does.
TEST_F(ComposerActionTest, StoredModeComesBackAndUnknownNamesMeanVoice)
{
    const struct {
        std::optional<QString> stored;
        ComposerActionMode mode;
    } cases[] = {
        {QStringLiteral("photo"), ComposerActionMode::photo},
        {QStringLiteral("video"), ComposerActionMode::video},
        {QStringLiteral("Photo"), ComposerActionMode::voice},
        {QStringLiteral("camera"), ComposerActionMode::voice},
        {std::nullopt, ComposerActionMode::voice},
    };
    for (const auto &c : cases) {
        // The row without a value has to remove the key, as the row before it stored "camera".
        if (c.stored)
            AppFlags::setComposerActionMode(*c.stored);
        else
            platform::Preferences::instance().remove(QStringLiteral("composer_action_mode"));
        // The controller lives only for this statement; reading the mode needs no event loop.
        EXPECT_EQ(make()->mode(), c.mode) << (c.stored ? c.stored->toStdString() : "none");
    }
}

// Holds a voice press until the recording runs and has lasted `ms`.
#define RECORD_FOR(ms)                                                                                       \
    controller->onPointerDown({1, QPointF(500, 500)});                                                       \
    wait(250ms);                                                                                             \
    wait(ms);                                                                                                \
    ASSERT_EQ(controller->phase(), ComposerVoicePhase::pressing);                                            \
    ASSERT_NE(controller->amplitude(), nullptr)

TEST_F(ComposerActionTest, SmallMovesNotifyOnlyPastTheThreshold)
{
    controller = make();
    // RECORD_FOR is a macro so that a failing ASSERT inside it leaves the test itself; in a helper
    // function it would return from the helper only.
    RECORD_FOR(50ms);
    // Taken once the recording runs, since starting it notifies too. The clock stands still from
    // here on, so no elapsed tick adds to the count.
    int before = told.notifications;
    controller->onPointerMove({1, QPointF(499, 500)});
    controller->onPointerMove({1, QPointF(498, 500)});
    EXPECT_EQ(told.notifications, before) << "2/140 is below 0.02";
    // Three to the left is 3/140, about 0.021, the first step past 0.02; the move before it came
    // to about 0.014.
    controller->onPointerMove({1, QPointF(497, 500)});
    EXPECT_EQ(told.notifications, before + 1);
    EXPECT_NEAR(controller->cancelProgress(), 3.0 / 140, 1e-9);
    before = told.notifications;
    // x stays at 497, so the cancel progress does not change, and 1/80 upward is 0.0125.
    controller->onPointerMove({1, QPointF(497, 499)});
    EXPECT_EQ(told.notifications, before) << "1/80 up is below 0.02 too";
}

TEST_F(ComposerActionTest, ACancelShowsItsDiscardStateFor320ms)
{
    controller = make();
    RECORD_FOR(500ms);
    // Spawned and not waited for: the coroutine needs the fake clock to move on, which happens
    // only in the wait() calls below.
    platform::spawn(controller->cancelRecording(), QStringLiteral("test"));
    settle();
    EXPECT_TRUE(controller->cancelling());
    // The session is given up at once, while the phase stays at pressing until the discard state
    // is over.
    EXPECT_EQ(controller->amplitude(), nullptr);
    // The two waits close in on 320 ms from both sides: at 310 the state still shows, at 330 it is
    // gone.
    wait(310ms);
    EXPECT_TRUE(controller->cancelling());
    EXPECT_EQ(controller->phase(), ComposerVoicePhase::pressing);
    wait(20ms);
    EXPECT_FALSE(controller->cancelling());
    EXPECT_EQ(controller->phase(), ComposerVoicePhase::idle);
    EXPECT_TRUE(voiceFiles().isEmpty());
}

TEST_F(ComposerActionTest, StopAndSendTwiceSendsOnce)
{
    controller = make();
    RECORD_FOR(1500ms);
    // There is no settle() between the two calls, so the second one comes before the queued steps
    // of the first have run.
    platform::spawn(controller->stopAndSend(), QStringLiteral("test"));
    platform::spawn(controller->stopAndSend(), QStringLiteral("test"));
    settle();
    EXPECT_EQ(told.sent.size(), 1);
    EXPECT_EQ(controller->phase(), ComposerVoicePhase::idle);
}

TEST_F(ComposerActionTest, AfterASlowStartTheNextPressRecordsAfresh)
{
    controller = make();
    // Set after make(), which is early enough: the recorder reads the delay from the shared Script
    // when it starts.
    script->startDelay = 200ms;
    controller->onPointerDown({1, QPointF(500, 500)});
    // The release after 350 ms is to fall inside the 200 ms start, which begins once the press
    // counts as a hold.
    wait(250ms + 100ms);
    controller->onPointerUp({1, QPointF(500, 500)});
    wait(500ms);
    EXPECT_EQ(controller->phase(), ComposerVoicePhase::idle);
    EXPECT_EQ(controller->amplitude(), nullptr);
    EXPECT_TRUE(voiceFiles().isEmpty());

    script->startDelay = 0ms;
    RECORD_FOR(1200ms);
    controller->onPointerUp({1, QPointF(500, 500)});
    settle();
    ASSERT_EQ(told.sent.size(), 1);
    // Counts the abandoned start and the new one, since both recorders used the same Script.
    EXPECT_EQ(script->starts, 2);
}

TEST_F(ComposerActionTest, RightToLeftTheCancelSlideGoesRight)
{
    controller = make();
    controller->setRightToLeft(true);
    RECORD_FOR(1200ms);
    // 150 to the left arms the cancel in the left-to-right rows above; mirrored, the same distance
    // has to go to the right, from 500 to 650.
    controller->onPointerMove({1, QPointF(350, 500)});
    EXPECT_FALSE(controller->cancelArmed()) << "left is away from the start";
    controller->onPointerMove({1, QPointF(650, 500)});
    EXPECT_TRUE(controller->cancelArmed());
    controller->onPointerUp({1, QPointF(650, 500)});
    wait(400ms);
    EXPECT_TRUE(told.sent.isEmpty());
    EXPECT_TRUE(voiceFiles().isEmpty());
}

TEST_F(ComposerActionTest, DisposalMidRecordingCancelsItSilently)
{
    controller = make();
    RECORD_FOR(700ms);
    const int before = told.notifications;
    controller->dispose();
    settle();
    // A release may still arrive after the disposal; it must neither send the recording nor notify
    // anyone.
    controller->onPointerUp({1, QPointF(500, 500)});
    wait(500ms);
    EXPECT_EQ(told.notifications, before);
    EXPECT_TRUE(told.sent.isEmpty());
    // Exactly one: the disposal cancels the recorder and the later release does not do so again.
    EXPECT_EQ(script->cancels, 1);
    // The fake's cancel() deletes nothing, so an empty folder shows that the code under test
    // removed the file.
    EXPECT_TRUE(voiceFiles().isEmpty());

    // Deleted while the start still runs: that recording goes too.
    script = std::make_shared<FakeRecorder::Script>();
    script->startDelay = 200ms;
    controller = make();
    controller->onPointerDown({1, QPointF(500, 500)});
    // Just past the hold, with most of the 200 ms start still to come.
    wait(260ms);
    controller.reset();
    // Lets the start finish with its controller already gone; the recording must then be dropped
    // by what is left of the running work.
    wait(300ms);
    EXPECT_EQ(script->starts, 1);
    EXPECT_TRUE(voiceFiles().isEmpty());
}

} // namespace
