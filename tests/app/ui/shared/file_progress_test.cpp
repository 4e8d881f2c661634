// The progress sheet that long file work runs under, on a fake clock: what
// it shows of the bytes and the time left, and that it lives exactly as
// long as its task.
#include "app/ui/shared/file_progress.h"

#include "app/facetkit/linear_progress.h"
#include "app/services/vault_test_support.h"
#include "app/ui/chat/started_task.h"
#include "app/ui/shared/file_progress_test_support.h"
#include "app/ui/shared/shared_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace corvane;
using file_progress_test::GatedTask;
using file_progress_test::nextFrame;
using testing_support::Started;
using testing_support::waitUntil;
using vault_test::run;

namespace {

class FileProgressTest : public vault_test::VaultTest, protected file_progress_test::SheetWindow {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        win = std::make_unique<shared_test::Window>();
    }
    void TearDown() override
    {
        win.reset();
        VaultTest::TearDown();
    }
};

TEST_F(FileProgressTest, ProgressSheetShowsBytesAndTimeLeft)
{
    struct Case {
        std::optional<qint64> total;
        qint64 elapsedMs;
        double progress;
        const char *done; // "x of y"; null for the indeterminate sheet
        const char *left; // null: no time-left text
    };
    const qint64 mib = 1 << 20;
    const Case cases[] = {
        {std::nullopt, 4000, 0.5, nullptr, nullptr},
        {2 * mib, 4000, 0.01, "20 KB of 2.0 MB", nullptr},    // too early to tell
        {2 * mib, 400, 0.5, "1.0 MB of 2.0 MB", nullptr},     // within the first 500 ms
        {2 * mib, 4000, 1.0, "2.0 MB of 2.0 MB", nullptr},    // nothing left
        {2 * mib, 4000, 0.5, "1.0 MB of 2.0 MB", "~0:04 left"},
        {1000 * mib, 600000, 0.1, "100 MB of 1000 MB", "~1:30:00 left"},
        {2 * mib, 4000, 1.5, "2.0 MB of 2.0 MB", nullptr},    // shown as 1
        {2 * mib, 4000, -0.2, "0 B of 2.0 MB", nullptr},      // shown as 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.progress << " after " << c.elapsedMs << " ms");
        GatedTask task;
        Started<int> started(withFileProgress(page(), task.fn(), QStringLiteral("Encrypting file…"), c.total));
        ASSERT_NE(progressSheet(), nullptr);
        EXPECT_EQ(label("fileProgressTitle"), QStringLiteral("Encrypting file…"));
        EXPECT_EQ(win->find<QLabel>(QStringLiteral("fileProgressTitle"))->font().pixelSize(), 26); // the name style
        auto *bar = win->find<facetkit::LinearProgressBar>(QStringLiteral("fileProgressBar"));
        ASSERT_NE(bar, nullptr);
        clock.advance(std::chrono::milliseconds(c.elapsedMs));
        EXPECT_EQ(task.report(c.progress), c.progress);
        // The sheet repaints on its next frame; on a loaded machine that can
        // be later than one frame's worth of real time.
        if (c.done) {
            const QString left = c.left ? QString::fromUtf8(c.left) : QStringLiteral("<hidden>");
            waitUntil([&] { return label("fileProgressDone") == QString::fromUtf8(c.done)
                                   && label("fileProgressLeft") == left; }, 5000);
        } else {
            nextFrame();
        }
        if (!c.done) {
            EXPECT_TRUE(bar->isIndeterminate());
            EXPECT_EQ(label("fileProgressDone"), QStringLiteral("<hidden>"));
        } else {
            EXPECT_EQ(bar->value(), std::clamp(c.progress, 0.0, 1.0));
            EXPECT_EQ(label("fileProgressDone"), QString::fromUtf8(c.done));
            EXPECT_EQ(label("fileProgressLeft"), c.left ? QString::fromUtf8(c.left) : QStringLiteral("<hidden>"));
        }
        task.gate.finish();
        ASSERT_TRUE(started.finish());
        EXPECT_EQ(started.result(), 7);
        EXPECT_EQ(sheetsOpen(), 0);
    }
}

TEST_F(FileProgressTest, ProgressSheetLivesExactlyAsLongAsItsTask)
{
    // Done before the sheet was ever drawn: the call still returns after
    // the sheet has closed.
    const int quick = run(withFileProgress(
        page(), [](FileProgressReport report) -> QCoro::Task<int> { co_return int(report(1.0)); },
        QStringLiteral("Quick"), qint64(10)));
    EXPECT_EQ(quick, 1);
    EXPECT_EQ(sheetsOpen(), 0);

    // Neither Escape nor the back action closes it while the task runs. A
    // failing task closes it before the failure reaches the caller.
    GatedTask task;
    bool sheetOpenAtFailure = true;
    QString failure;
    auto observe = [this, &sheetOpenAtFailure, &failure](QCoro::Task<int> inner) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (const platform::StateError &error) {
            sheetOpenAtFailure = sheetsOpen() > 0;
            failure = error.message();
        }
    };
    Started<void> started(observe(withFileProgress(page(), task.fn(), QStringLiteral("Working"))));
    ASSERT_NE(progressSheet(), nullptr);
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : progressSheet();
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(win->root->maybePop()); // asked, and refused
    testing_support::pumpEvents(20);
    EXPECT_EQ(sheetsOpen(), 1);
    EXPECT_FALSE(started.done());

    task.fail = true;
    task.gate.finish();
    ASSERT_TRUE(started.finish());
    EXPECT_EQ(failure, QStringLiteral("sealing broke"));
    EXPECT_FALSE(sheetOpenAtFailure);
}

} // namespace
