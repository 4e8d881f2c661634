/*
 * Sends drags to a window with several drop targets and checks where the hint appears, which paths
 * are delivered and how long the biometric prompt is held back. Each drag goes through the
 * fixture's send(), which settles the window before the checks run. An unlocked drop ends in a
 * handler that adds its paths to a list; a drop under the lock opens a question first, and its
 * answer or the unlocking decides whether the paths arrive. Tests that loop over cases rebuild the
 * window by calling TearDown and SetUp themselves, but the fixture object and its lists stay the
 * same. The last test only saves pictures and is skipped unless a folder is set.
 */
#include "app/ui/chat/intake/file_drop_target.h"

#include "app/services/app_flags.h"
#include "platform/ui/overlay_layer.h"
#include "app/ui/lock/lock_test_support.h"
#include "app/ui/chat/intake/drop_test_support.h"
#include "app/ui/shared/shared_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QHBoxLayout>
#include <QStackedWidget>

using corvane::DropDetails;
using corvane::FileDropTarget;
using corvane::LockScreen;
using testing_support::waitUntil;

namespace {

// A page with a target on its left half, a plain area on the right and two
// tabs of targets below them; drags are sent to the window as the platform
// sends them.
class FileDropTargetTest : public lock_test::LockTest {
protected:
    void SetUp() override
    {
        LockTest::SetUp();
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        // With no margins or gaps the two halves of the row meet in the middle, which outside()
        // relies on to land in the right one.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        target = new FileDropTarget(new QLabel(QStringLiteral("list")), record(drops), QStringLiteral("Drop here"));
        row->addWidget(target, 1);
        row->addWidget(new QLabel(QStringLiteral("outside")), 1);
        layout->addLayout(row, 1);
        tabs = new QStackedWidget;
        // Both tabs write to one list, so its size counts the drops taken by either of them.
        shownTab = new FileDropTarget(new QLabel(QStringLiteral("tab 1")), record(tabDrops), QStringLiteral("Tab"));
        hiddenTab = new FileDropTarget(new QLabel(QStringLiteral("tab 2")), record(tabDrops), QStringLiteral("Tab"));
        // A stacked widget shows the first page it is given, so this tab starts out visible and
        // the next one hidden.
        tabs->addWidget(shownTab);
        tabs->addWidget(hiddenTab);
        layout->addWidget(tabs, 1);
        root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, page));
        settle();
    }

    // Makes a handler that adds one entry per drop, with the paths in the order they came. It
    // keeps a reference to the list, so the list must outlive the target; the lists are members of
    // the fixture for that reason.
    static FileDropTarget::DropHandler record(QList<QStringList> &into)
    {
        return [&into](const DropDetails &details) {
            QStringList paths;
            for (const corvane::DroppedItem &item : details.items)
                paths.append(item.path);
            into.append(paths);
        };
    }

    QPoint inTarget() const { return target->mapTo(root, target->rect().center()); }
    // Half the window's width to the right of the target's middle. In a window 800 wide the
    // target's middle is at about 200, so this is about 600, the middle of the plain area.
    QPoint outside() const { return inTarget() + QPoint(root->width() / 2, 0); }

    // Sends one drag event to the window; answers whether it was taken.
    bool send(QEvent::Type type, QPoint at, const QStringList &paths = {QStringLiteral("/tmp/a.png")})
    {
        const bool accepted = drop_test::sendDrag(root, type, at, paths);
        // Lets queued work run, so that the hint has appeared or gone by the time the caller
        // looks.
        settle();
        return accepted;
    }

    // Hints are entries of the window's overlay layer, not children of the target, so they are
    // looked for there. Only visible ones count.
    QList<QWidget *> hints() const
    {
        QList<QWidget *> found;
        for (QWidget *entry : platform::ui::OverlayLayer::of(root)->entries())
            if (entry->objectName() == QLatin1String("fileDropHint") && entry->isVisible())
                found.append(entry);
        return found;
    }

    // Puts the lock page on top and returns it, or null when the top route holds something else.
    // Tests assert on the result before they go on.
    LockScreen *lock()
    {
        root->pushRoute(LockScreen::relockRoute());
        settle();
        return qobject_cast<LockScreen *>(root->currentRoute()->content());
    }

    // Takes the lock away directly, without PIN or biometrics. It searches all routes because a
    // question may lie above the lock.
    void unlock()
    {
        for (platform::ui::Route *route : root->routes())
            if (qobject_cast<LockScreen *>(route->content()))
                root->removeRoute(route);
        settle();
    }

    // The list of files in the unlock question, or null while no question is open.
    QWidget *question() const { return root->findChild<QWidget *>(QStringLiteral("droppedFiles")); }
    // Clicks a button by its object name. A failed assertion leaves only this helper, not the test
    // that called it.
    void answer(const char *button)
    {
        auto *pressed = root->findChild<QAbstractButton *>(QLatin1String(button));
        ASSERT_TRUE(pressed);
        pressed->click();
        settle();
    }

    FileDropTarget *target = nullptr;
    QStackedWidget *tabs = nullptr;
    FileDropTarget *shownTab = nullptr;
    FileDropTarget *hiddenTab = nullptr;
    QList<QStringList> drops;
    QList<QStringList> tabDrops;
};

TEST_F(FileDropTargetTest, UnlockedTheHintCoversTheTargetAndADropDeliversLocalFilesInOrder)
{
    EXPECT_TRUE(send(QEvent::DragEnter, inTarget()));
    ASSERT_EQ(hints().size(), 1);
    // The hint has the target's size and place, translated to the window's coordinates.
    EXPECT_EQ(hints().first()->geometry(), QRect(target->mapTo(root, QPoint(0, 0)), target->size()));
    // Moving within the target keeps the one hint and does not add a second.
    EXPECT_TRUE(send(QEvent::DragMove, inTarget() + QPoint(5, 5)));
    EXPECT_EQ(hints().size(), 1);
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);

    // Three items go in and two come out: the web link is dropped, the two files keep their order,
    // and the space in "a b.png" arrives as a plain space.
    EXPECT_TRUE(send(QEvent::Drop, inTarget(),
                     {QStringLiteral("/tmp/b.pdf"), QStringLiteral("https://example.org/x"),
                      QStringLiteral("/tmp/a b.png")}));
    EXPECT_TRUE(hints().isEmpty());
    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops.first(), (QStringList{QStringLiteral("/tmp/b.pdf"), QStringLiteral("/tmp/a b.png")}));
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
}

TEST_F(FileDropTargetTest, NothingReachesAPlaceOutsideAnEnabledShownTarget)
{
    // Each case gives a reason for a drop to be ignored, with inside telling whether the drag is
    // over the target's rectangle.
    const struct {
        const char *what;
        std::function<void()> arrange;
        bool inside;
    } cases[] = {
        {"outside the target", [] {}, false},
        {"a disabled target", [this] { target->setDropEnabled(false); }, true},
        {"a page covered by another", [this] {
             root->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, new QLabel(QStringLiteral("top"))));
             settle();
         }, true},
        {"only remote links", [] {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case, so a disabled target or a covering page does not carry over
        // to the next.
        TearDown();
        SetUp();
        // The list belongs to the fixture object, which TearDown and SetUp do not replace, so it
        // is emptied by hand.
        drops.clear();
        c.arrange();
        const QStringList paths = QLatin1String(c.what) == QLatin1String("only remote links")
                                      ? QStringList{QStringLiteral("https://example.org/a.png")}
                                      : QStringList{QStringLiteral("/tmp/a.png")};
        const QPoint at = c.inside ? inTarget() : outside();
        send(QEvent::DragEnter, at, paths);
        EXPECT_TRUE(hints().isEmpty());
        send(QEvent::Drop, at, paths);
        EXPECT_TRUE(drops.isEmpty());
    }

    // The shown tab takes the drop; after switching, the tab that is now
    // hidden never does, though it lies in the same place.
    TearDown();
    SetUp();
    // Pages of a stacked widget share one rectangle, so this point lies in both tabs.
    const QPoint tabPoint = shownTab->mapTo(root, shownTab->rect().center());
    send(QEvent::Drop, tabPoint);
    tabs->setCurrentWidget(hiddenTab);
    settle();
    // Back to the first tab, so that both tabs have been shown once before the second drop.
    tabs->setCurrentIndex(0);
    tabs->widget(1)->hide();
    send(QEvent::Drop, tabPoint);
    // One entry for each of the two drops. If the hidden tab had taken the second one as well,
    // there would be three.
    EXPECT_EQ(tabDrops.size(), 2);
    tabDrops.clear();
    // Only the hidden tab is enabled: nothing at all.
    shownTab->setDropEnabled(false);
    send(QEvent::Drop, tabPoint);
    EXPECT_TRUE(tabDrops.isEmpty());
}

TEST_F(FileDropTargetTest, DisablingTheTargetTakesItsHintAway)
{
    send(QEvent::DragEnter, inTarget());
    ASSERT_EQ(hints().size(), 1);
    // The drag is still under way here: no leave or drop has been sent, so only the disabling can
    // remove the hint.
    target->setDropEnabled(false);
    settle();
    EXPECT_TRUE(hints().isEmpty());
    // The target must also have let go of its hint, not merely have hidden it.
    EXPECT_EQ(target->overlay(), nullptr);
}

TEST_F(FileDropTargetTest, LockedTheHintCoversTheWindowAndHoldsTheBiometricsOnceUntilTheDragEnds)
{
    ASSERT_TRUE(lock());
    // The lock page lies over the target; its rectangle still counts.
    EXPECT_TRUE(send(QEvent::DragEnter, inTarget()));
    ASSERT_EQ(hints().size(), 1);
    // Under the lock the hint fills the whole window instead of the target's rectangle.
    EXPECT_EQ(hints().first()->geometry(), root->rect());
    send(QEvent::DragMove, inTarget() + QPoint(3, 3));
    // An enter and a move have arrived, yet there is one hold. Were each event to add its own, a
    // single leave could not bring the count back to zero.
    EXPECT_EQ(corvane::biometricsHoldCount(), 1);
    // A leave event carries no position, so an empty point is enough.
    send(QEvent::DragLeave, {});
    EXPECT_TRUE(hints().isEmpty());
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);

    // Moving out of the target gives the hold back too.
    send(QEvent::DragMove, inTarget());
    EXPECT_EQ(corvane::biometricsHoldCount(), 1);
    send(QEvent::DragMove, outside());
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);

    // A target that goes mid-drag gives its hold back.
    send(QEvent::DragMove, inTarget());
    EXPECT_EQ(corvane::biometricsHoldCount(), 1);
    delete target;
    // The helpers that compute points use this pointer, so it must not be left pointing at the
    // deleted widget.
    target = nullptr;
    settle();
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
    EXPECT_TRUE(hints().isEmpty());
}

TEST_F(FileDropTargetTest, ADropWhileLockedAsksToUnlockFirst)
{
    // With biometrics switched on, choosing to unlock has a prompt to start, which the second half
    // of the test counts.
    corvane::AppFlags::setBiometricsEnabled(true);
    ASSERT_TRUE(lock());
    const QStringList two{QStringLiteral("/home/u/Pictures/cat.png"), QStringLiteral("/home/u/notes.pdf")};

    // Cancel discards the drop.
    send(QEvent::DragEnter, inTarget(), two);
    send(QEvent::Drop, inTarget(), two);
    ASSERT_TRUE(question());
    EXPECT_TRUE(hints().isEmpty());
    // The hint ends with the drop, but the hold goes on while the question is open.
    EXPECT_EQ(corvane::biometricsHoldCount(), 1);
    auto *title = root->findChild<QLabel *>(QStringLiteral("sheetTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Files received"));
    QStringList shown;
    QStringList icons;
    for (QWidget *row : question()->findChildren<QWidget *>(QStringLiteral("droppedFile"))) {
        shown.append(row->accessibleName());
        icons.append(row->property("icon").toString());
    }
    // The rows give the file names alone, without their folders.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("cat.png"), QStringLiteral("notes.pdf")}));
    // The icon follows the kind of file: the png gets the picture icon and the pdf the document
    // icon.
    EXPECT_EQ(icons, (QStringList{QStringLiteral("image"), QStringLiteral("description")}));
    answer("cancelButton");
    EXPECT_FALSE(question());
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);

    // Unlock asks for the biometric prompt at once and delivers both once
    // the lock is gone.
    const int promptsBefore = biometrics->prompts;
    send(QEvent::Drop, inTarget(), two);
    ASSERT_TRUE(question());
    answer("confirmButton");
    EXPECT_TRUE(testing_support::waitUntil([&] { return biometrics->prompts == promptsBefore + 1; }));
    // The hold is given back by the time the prompt appears.
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
    // Choosing to unlock delivers nothing by itself. The files wait until the lock page is really
    // gone.
    EXPECT_TRUE(drops.isEmpty());
    unlock();
    EXPECT_TRUE(testing_support::waitUntil([&] { return drops.size() == 1; }));
    // Only this drop arrives, with both files in one entry. The one cancelled earlier does not
    // come back.
    EXPECT_EQ(drops.first(), two);
}

TEST_F(FileDropTargetTest, AQuestionClosedAfterAnUnlockDeliversAndOneClosedWhileLockedDoesNot)
{
    ASSERT_TRUE(lock());
    const QStringList one{QStringLiteral("/tmp/clip.mp4")};
    send(QEvent::Drop, inTarget(), one);
    ASSERT_TRUE(question());
    auto *title = root->findChild<QLabel *>(QStringLiteral("sheetTitle"));
    ASSERT_TRUE(title);
    // One file gives the singular title; two files gave "Files received" in the test before.
    EXPECT_EQ(title->text(), QStringLiteral("File received"));
    // Closed by other means while still locked: discarded.
    platform::ui::Route::of(question())->pop();
    settle();
    EXPECT_TRUE(drops.isEmpty());
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);

    // Unlocked (by PIN, say) while it is open: delivered once it closes.
    send(QEvent::Drop, inTarget(), one);
    ASSERT_TRUE(question());
    // The route is fetched while the question is open, since the unlocking comes between finding
    // it and closing it.
    platform::ui::Route *sheet = platform::ui::Route::of(question());
    unlock();
    sheet->pop();
    settle();
    // Exactly one entry: the first drop, discarded under the lock, must not be delivered along
    // with this one.
    EXPECT_TRUE(testing_support::waitUntil([&] { return drops.size() == 1; }));
    EXPECT_EQ(corvane::biometricsHoldCount(), 0);
}

// A drop that comes while the relock decision is still pending (the away
// debounce has fired, the keychain has not yet said whether there is a
// PIN) waits for it: a lock pushed by the decision makes the drop ask
// first, no lock lets it through once decided.
TEST_F(FileDropTargetTest, ADropDuringAPendingRelockDecisionFollowsIt)
{
    // Both cases go through the same steps and differ only in the relock time, so the time alone
    // decides between asking and delivering.
    const struct {
        const char *what;
        qint64 relockSeconds;
        bool locks;
    } cases[] = {
        {"locks at once", 0, true},
        {"locks later", 30, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The decision depends on whether a PIN exists, so one is saved before the window goes
        // inactive.
        vault_test::run(store().savePin(QStringLiteral("1234")));
        corvane::AppFlags::setRelockSeconds(c.relockSeconds);
        corvane::AwayDetector detector([this] { return root; });
        QPromise<void> keychainAnswer;
        // The future stays unfinished until finish() is called, so the keychain's reads wait at
        // the gate and the decision stays open for as long as the test needs.
        keychainAnswer.start();
        keychain->readGate = keychainAnswer.future();

        lifecycle->setWindowActive(false);
        advance(1100);
        // Makes sure that a decision is really pending. Otherwise the drop below would take the
        // ordinary path and the test would prove nothing.
        ASSERT_TRUE(corvane::pendingRelockDecision());
        ASSERT_FALSE(corvane::pendingRelockDecision()->isFinished());
        const QStringList one{QStringLiteral("/tmp/report.pdf")};
        send(QEvent::DragEnter, inTarget(), one);
        send(QEvent::Drop, inTarget(), one);
        // More time passes while the keychain is silent, and still nothing is delivered, asked or
        // locked.
        advance(200);
        EXPECT_TRUE(drops.isEmpty());
        EXPECT_FALSE(question());
        EXPECT_EQ(lockRoutes(), 0);

        // Opens the gate: the keychain can now answer, and the decision is made with the drop
        // already waiting.
        keychainAnswer.finish();
        settle();
        // With 0 seconds the decision pushes one lock page; with 30 it pushes none.
        EXPECT_EQ(lockRoutes(), c.locks ? 1 : 0);
        if (c.locks) {
            ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
            EXPECT_TRUE(drops.isEmpty());
            // Cancelling discards the file, so the list is still empty when the next case starts
            // with it.
            answer("cancelButton");
            EXPECT_TRUE(drops.isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return drops.size() == 1; }));
            EXPECT_EQ(drops.first(), one);
            EXPECT_FALSE(question());
        }
    }
}

} // namespace

namespace {

// Pictures of both hints and of the unlock question for a person to look
// at: light and dark, text scale 1.0 and 1.4, English, Arabic and Bengali.
// Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='FileDropTargetTest.Pictures'
TEST_F(FileDropTargetTest, Pictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    const struct {
        const char *theme;
        double scale;
        const char *locale;
        int width;
    } looks[] = {{"light", 1.0, "en", 800}, {"dark", 1.4, "en", 420}, {"dark", 1.4, "ar", 800},
                 {"light", 1.0, "ar", 420}, {"light", 1.4, "bn", 420}};
    // A name too long for a narrow window, one in Bengali script and one in Arabic, so that
    // cutting and text direction show in the pictures.
    const QStringList files{
        QStringLiteral("/home/u/Pictures/holiday at the lake, the whole family together.jpeg"),
        QStringLiteral("/home/u/\u09AC\u09BE\u09B0\u09CD\u09B7\u09BF\u0995 \u09AA\u09CD\u09B0\u09A4\u09BF\u09AC\u09C7"
                       "\u09A6\u09A8.pdf"),
        QStringLiteral("/home/u/\u062A\u0633\u062C\u064A\u0644.m4a")};
    for (const auto &look : looks) {
        TearDown();
        SetUp();
        // The old scope is ended first. The assignment alone would build the new scope before
        // destroying the old one, and the two would overlap.
        locale.reset();
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QString::fromLatin1(look.locale)));
        shared_test::dressForPicture(root, look.theme, look.scale, look.locale);
        // The new width changes the layout, so the window settles before any point in the target
        // is computed.
        root->resize(look.width, 640);
        settle();
        // A scale of 1.0 is written as 1, so the first look gives a name such as
        // drop-hint-light-1-en-800.png.
        const QString name = QStringLiteral("%1-%2-%3-%4")
                                 .arg(QString::fromLatin1(look.theme))
                                 .arg(look.scale)
                                 .arg(QString::fromLatin1(look.locale))
                                 .arg(look.width);
        // Settles and saves the window under the picture's kind and the look's name. A file that
        // cannot be written fails the test but does not stop the other pictures.
        const auto shoot = [&](const QString &what) {
            settle();
            EXPECT_TRUE(root->grab().save(QDir(out).filePath(what + QLatin1Char('-') + name + QStringLiteral(".png"))));
        };
        send(QEvent::DragEnter, inTarget(), files);
        shoot(QStringLiteral("drop-hint"));
        // Ends the unlocked drag, so its hint is gone before the lock comes up and the second
        // picture shows only the locked one.
        send(QEvent::DragLeave, {});
        ASSERT_TRUE(lock());
        send(QEvent::DragEnter, inTarget(), files);
        shoot(QStringLiteral("drop-hint-locked"));
        send(QEvent::Drop, inTarget(), files);
        ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }));
        shoot(QStringLiteral("drop-question"));
        // Closes the question and drops its files before the next look tears the window down.
        answer("cancelButton");
    }
}

} // namespace
