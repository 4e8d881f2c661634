// Partial outputs of opens that a crash or a power cut ended: found and
// removed by the next start, never while their run still lives.
#include "app/crypto/cvf.h"
#include "app/crypto/primitives.h"
#include "platform/storage/standard_dirs.h"

#include "app/crypto/hanging_open.h"
#include "app/crypto/test_identities.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace corvane;
using hanging_open::partialOutputs;
using testing_support::runSync;

// The child's side: skipped unless a test above started it.
TEST(HangingOpenChild, OpensThenHangs)
{
    const QString config = qEnvironmentVariable(hanging_open::kEnvironment);
    if (config.isEmpty())
        GTEST_SKIP() << "started by the tests of abandoned outputs";
    const QStringList parts = config.split(u'\n');
    ASSERT_EQ(parts.size(), 3);
    platform::StandardDirs::setApplicationSupport(parts[0]);
    // Progress arrives on this thread once a piece is written; the commit
    // that would follow never comes.
    auto opening = decryptCvf(parts[1], parts[2], test_identities::bob(), [](double) {
        std::fputs(hanging_open::kOpened, stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    });
    runSync(std::move(opening), 3600 * 1000);
}

namespace {

class CvfAbandonedOutput : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString support() const { return dir.filePath(QStringLiteral("support")); }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    void SetUp() override { platform::StandardDirs::setApplicationSupport(support()); }
    void TearDown() override { platform::StandardDirs::setApplicationSupport({}); }

    QStringList listed() const
    {
        return QDir(support() + QStringLiteral("/outputs-in-progress")).entryList(QDir::Files | QDir::Hidden);
    }

    void sealForBob(const QString &container)
    {
        QFile plain(path("plain.bin"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        plain.write(randomBytes(3 << 20));
        plain.close();
        runSync(encryptCvf(path("plain.bin"), std::nullopt, container, {test_identities::bob().address()},
                           test_identities::alice()));
    }
};

} // namespace

TEST_F(CvfAbandonedOutput, AKilledOpenLeavesNothingAfterTheNextStart)
{
    sealForBob(path("in.cvf"));
    EXPECT_TRUE(listed().isEmpty()); // a finished run takes its entry with it

    hanging_open::HangingOpen child(support(), path("in.cvf"), path("out.bin"));
    ASSERT_TRUE(child.waitUntilOpened()) << child.output().constData();
    ASSERT_EQ(partialOutputs(dir.path()).size(), 1);
    EXPECT_EQ(listed().size(), 1);
    // While the run lives, its output is its own.
    EXPECT_EQ(runSync(removeAbandonedCvfOutputs()), 0);
    EXPECT_EQ(partialOutputs(dir.path()).size(), 1);

    child.kill();
    ASSERT_EQ(partialOutputs(dir.path()).size(), 1); // verified plaintext, left behind
    EXPECT_EQ(runSync(removeAbandonedCvfOutputs()), 1);
    EXPECT_TRUE(partialOutputs(dir.path()).isEmpty());
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("out.bin")));

    // Opens that end, well or badly, leave no entry either.
    runSync(decryptCvf(path("in.cvf"), path("out.bin"), test_identities::bob()));
    QFile container(path("in.cvf"));
    ASSERT_TRUE(container.open(QIODevice::ReadWrite));
    container.seek(container.size() - 1);
    container.write("\x01");
    container.close();
    EXPECT_THROW(runSync(decryptCvf(path("in.cvf"), path("bad.bin"), test_identities::bob())), AuthenticationFailure);
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(partialOutputs(dir.path()).isEmpty());
    EXPECT_EQ(runSync(removeAbandonedCvfOutputs()), 0);
}
