// The file flows of a chat below the screens: sealing a file, taking a
// container in, delivering a decrypted copy, the stored-file lookup and
// the outputs being written, through the real container code and stores,
// with a fake surface that answers the questions and notes what it was
// asked and told, in order.
#include "app/services/file_flows.h"

#include "app/crypto/cvf.h"
#include "app/crypto/primitives.h"
#include "app/crypto/test_identities.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/services/cvf_intake.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/started_task.h"
#include "fifo_watchdog.h"
#include "file_flows_test_support.h"
#include "platform/core/errors.h"
#include "platform/core/private_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

using namespace corvane;
using test_identities::alice;
using test_identities::bob;
using testing_support::Started;
using testing_support::waitUntil;
using vault_test::run;

namespace {

// Answers as the test says and writes down every call, in order: "seal
// <name>|<chat>|self", "progress encrypting <bytes>", "offer <name>",
// "show <peer>", "save <name>", "share <name>", "notForUs", and "tell
// <notice>[:<detail>]".
class FakeSurface : public FileFlowSurface {
public:
    // Confirm without the tick. The first value is the confirmation and the second the tick that
    // stops later questions, as the sealing test fills them in with {!cancel, tick}.
    SealAnswer sealAnswer{true, false};
    // True goes to the message, false asks for a decrypted copy, and no value means the offer was
    // closed without an answer.
    std::optional<bool> receivedChoice;
    // No value is a cancelled save panel, which is also the default, so a test that doesn't set a
    // path stops at the "save" call.
    std::optional<QString> saveLocation;
    // Run when the question is asked or the work begins (to close the chat).
    std::function<void()> onQuestion;
    std::function<void()> onProgress;
    // Looks at the file handed to the share sheet; throws to fail it.
    std::function<void(const QString &file)> onShare;

    // Tests compare this whole list, so a call too many or in the wrong order fails them; those
    // that run several cases clear it before each one.
    QStringList calls;

    // The question is noted before the hook runs, so it is on record even when the hook closes the
    // chat. The answer is still given afterwards, which is how a test confirms sealing for a chat
    // that is already gone.
    QCoro::Task<SealAnswer> confirmSealing(SealQuestion question) override
    {
        calls << QStringLiteral("seal ") + question.fileName + QLatin1Char('|') + question.chatTitle
                     + (question.toSelf ? QStringLiteral("|self") : QString());
        if (onQuestion)
            onQuestion();
        co_return sealAnswer;
    }
    // The hook runs after the note and before the work is called, so a test can close the chat at
    // a moment when the progress is up but no byte has been processed.
    QCoro::Task<void> withProgress(FileFlowWork kind, qint64 totalBytes, ProgressWork work) override
    {
        calls << QStringLiteral("progress %1 %2")
                     .arg(kind == FileFlowWork::encrypting ? QStringLiteral("encrypting") : QStringLiteral("decrypting"))
                     .arg(totalBytes);
        if (onProgress)
            onProgress();
        // The work is a by-value parameter and so lives in this coroutine's frame until the await
        // below ends. A failure inside it comes out of that await and reaches the flow.
        auto working = work([this](double fraction) { lastFraction = fraction; });
        co_await std::move(working);
    }
    QCoro::Task<std::optional<bool>> offerReceivedFile(CvfInfo info, IdentityKeys) override
    {
        calls << QStringLiteral("offer ") + info.name;
        co_return receivedChoice;
    }
    void showMessageWhenOpen(const QString &peer, const QString &messageId) override
    {
        calls << QStringLiteral("show ") + peer;
        shownMessage = messageId;
    }
    QCoro::Task<std::optional<QString>> pickSaveLocation(QString suggestedName) override
    {
        calls << QStringLiteral("save ") + suggestedName;
        co_return saveLocation;
    }
    // The path is noted before the hook looks at the file, so it is known even when the hook
    // throws. As this is a coroutine, the exception is held in the task and comes out where the
    // flow awaits it.
    QCoro::Task<void> shareFile(QString file, QString name) override
    {
        calls << QStringLiteral("share ") + name;
        sharedFile = file;
        if (onShare)
            onShare(file);
        co_return;
    }
    QCoro::Task<void> tellNotForUs() override
    {
        calls << QStringLiteral("notForUs");
        co_return;
    }
    void tell(FileFlowNotice notice, const QString &detail) override
    {
        // Indexed by the enum's number, so the order here must follow the declaration of
        // FileFlowNotice. A notice added there needs its name at the same place here, or the lines
        // below name the wrong notice or read past the end.
        static const char *const names[] = {"encryptionFailed", "openFailed",    "saveFailed",     "saved",
                                            "senderBlocked",    "unknownSender", "missingOnDevice"};
        // A notice without a detail has no colon: "tell openFailed" against "tell
        // saved:/some/path". Exact comparisons in the tests rely on this.
        QString line = QStringLiteral("tell ") + QLatin1String(names[int(notice)]);
        if (!detail.isEmpty())
            line += QLatin1Char(':') + detail;
        calls << line;
    }

    // What the user was told, without the questions and the progress. "notForUs" has its own
    // method on the surface but counts as telling, so the pattern takes both.
    QStringList tells() const { return calls.filter(QRegularExpression(QStringLiteral("^(tell |notForUs)"))); }

    double lastFraction = -1;
    // The id from the latest "show", kept apart from the call list because ids are not known when
    // the expected calls are written down.
    QString shownMessage;
    QString sharedFile;
};

// The owner plays the chat that started a flow: each flow gets it, and a test closes the chat by
// deleting it. The surface belongs to the fixture and outlives the owner, so calls made after the
// closing can still be noted.
class FileFlowsTest : public file_flows_test::ArchiveVaultTest {
protected:
    void SetUp() override
    {
        ArchiveVaultTest::SetUp();
        owner = new QObject;
    }
    void TearDown() override
    {
        // A test may have deleted the owner already. The QPointer is null then, and deleting null
        // does nothing.
        delete owner.data();
        // One of the receiving cases switches this on; it is put back here so that the setting
        // doesn't carry over into the next test.
        AppFlags::setContactsOnlyIntake(false);
        ArchiveVaultTest::TearDown();
    }

    // A QPointer, because it turns null by itself when a hook deletes the object in the middle of
    // a flow.
    QPointer<QObject> owner;
    FakeSurface surface;
};

// ---- sealing ----

enum class Answer {
    confirm,
    cancel,
    tickAndConfirm,
    tickAndCancel,
    goneBeforeSealing, // the chat closes while the question is open, then Encrypt
    goneDuringSealing, // the chat closes once the progress sheet is up
};

// One row of the sealing table. The defaults describe the plain case, a 3000 byte file sealed for
// Bob and kept on disk, so a row names just what differs up to its last changed field.
struct SealCase {
    const char *name;
    Answer answer = Answer::confirm;
    // The peer is then Alice's own address, the question is marked "self", and she is the one
    // reader checked.
    bool notes = false;
    // The source is to be removed by the flow, whatever the outcome: sealed, cancelled, chat
    // closed or failed.
    bool deleteSource = false;
    const char *nameOverride = nullptr;
    qint64 size = 3000; // -1: the source is a folder, -2 a pipe: neither can be sealed
    // Whether a message and its container are expected in the end; false demands that neither
    // exists.
    bool stored = true;
    bool toast = false; // told as encryptionFailed
};

// GoogleTest finds this by the argument's type and prints the name in failures; without it the
// struct would be shown as raw bytes.
void PrintTo(const SealCase &c, std::ostream *out) { *out << c.name; }

class SealFileTest : public FileFlowsTest, public testing::WithParamInterface<SealCase> {};

// Runs one row from the question to the stored message, then opens the container with each
// reader's keys. The checks on the source, the tick and the notices apply to every row; rows that
// store nothing return before the message checks.
TEST_P(SealFileTest, SealsAsksAndCleansUp)
{
    const SealCase &c = GetParam();
    const QString peer = c.notes ? alice().address() : bob().address();
    // Zero and the negative sizes both give an empty array; for the negative ones no regular file
    // is made from it.
    const QByteArray bytes = c.size > 0 ? corvane::randomBytes(c.size) : QByteArray();
    QString file;
    if (c.size == -1) {
        // A folder under the same name as the usual file, so the expected question stays the same.
        file = dir.filePath(QStringLiteral("src/report.pdf"));
        ASSERT_TRUE(QDir().mkpath(file));
    } else if (c.size == -2) {
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("src"))));
        file = dir.filePath(QStringLiteral("src/report.pdf"));
        // Opening a pipe for reading blocks until a writer comes, and none does here. A flow that
        // simply opened its source would hang instead of reporting a failure.
        ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        file = source(QStringLiteral("report.pdf"), bytes);
    }
    const QString name = c.nameOverride ? QString::fromLatin1(c.nameOverride) : QStringLiteral("report.pdf");
    const bool tick = c.answer == Answer::tickAndConfirm || c.answer == Answer::tickAndCancel;
    const bool cancel = c.answer == Answer::cancel || c.answer == Answer::tickAndCancel;
    surface.sealAnswer = {!cancel, tick};
    // Deleted while the question is open; the surface then still answers with a confirmation,
    // which must not start the sealing.
    if (c.answer == Answer::goneBeforeSealing)
        surface.onQuestion = [this] { delete owner.data(); };
    if (c.answer == Answer::goneDuringSealing)
        surface.onProgress = [this] { delete owner.data(); };
    EncryptFileOptions options;
    options.deleteSource = c.deleteSource;
    if (c.nameOverride)
        options.nameOverride = name;

    Started<void> sealing(sealFileForChat(owner, &surface, alice(), peer, QStringLiteral("Bob"), file, options));
    ASSERT_TRUE(sealing.finish());
    // Even the rows that can't be sealed end without an exception: the failure goes to the surface
    // as a notice.
    EXPECT_FALSE(sealing.error());

    ASSERT_FALSE(surface.calls.isEmpty());
    // The question comes first in the unreadable rows too, and it shows the overriding name where
    // there is one, not the name on disk.
    EXPECT_EQ(surface.calls.first(),
              QStringLiteral("seal ") + name + QStringLiteral("|Bob") + (c.notes ? QStringLiteral("|self") : QString()));
    // A chat that closes during the sealing counts as begun: the progress was already up.
    const bool began = !cancel && c.answer != Answer::goneBeforeSealing;
    // The negative sizes are only markers, so there is no byte total to look for. An empty file
    // does count and expects "progress encrypting 0".
    if (c.size >= 0) {
        EXPECT_EQ(surface.calls.contains(QStringLiteral("progress encrypting %1").arg(c.size)), began)
            << surface.calls.join(QLatin1Char('|')).toStdString();
    }
    // A tick on a cancelled question is not remembered; it takes both the tick and the
    // confirmation.
    EXPECT_EQ(AppFlags::skipEncryptFileConfirm(), c.answer == Answer::tickAndConfirm);
    // Holds for each outcome: a source marked for deletion is gone even after a cancel or a
    // failure, and any other source is still there. The pipe of the unreadable recording has to go
    // as well.
    EXPECT_EQ(QFileInfo::exists(file), !c.deleteSource);
    const QStringList tells = surface.tells();
    // Compared by its beginning, because the text after the colon is the error's own detail.
    EXPECT_EQ(!tells.isEmpty() && tells.first().startsWith(QStringLiteral("tell encryptionFailed:")), c.toast)
        << tells.join(QLatin1Char('|')).toStdString();
    EXPECT_LE(tells.size(), 1) << tells.join(QLatin1Char('|')).toStdString();

    const QList<ChatMessage> stored = files(peer);
    // Both places are checked, as a container without a message would be left behind in the
    // archive with nothing pointing to it.
    if (!c.stored) {
        EXPECT_TRUE(stored.isEmpty());
        EXPECT_TRUE(archiveFiles().isEmpty()) << archiveFiles().join(QLatin1Char(' ')).toStdString();
        return;
    }
    ASSERT_EQ(stored.size(), 1);
    const ChatMessage &message = stored.first();
    EXPECT_TRUE(message.outgoing);
    EXPECT_EQ(message.text, QString());
    EXPECT_EQ(message.fileName, name);
    // The size of the plain content, 3000 for the default row and 0 for the empty one, not the
    // size of the container.
    EXPECT_EQ(message.fileSize, qint64(bytes.size()));
    const QString container = run(ArchiveStore::instance().resolveCvf(peer, *message.cvfName));
    // The digest is that of the container as it lies in the archive, not of the file that was
    // sealed.
    EXPECT_EQ(message.armorSha, run(ArchiveStore::fileSha(container)));
    EXPECT_EQ(archiveFiles().size(), 1);
    // The sender must be able to open her own container, not just the recipient. In the notes rows
    // the two are the same person, so Bob is left out.
    QList<IdentityKeys> readers{alice()};
    if (!c.notes)
        readers.append(bob());
    for (const IdentityKeys &reader : readers) {
        const QString out = dir.filePath(QStringLiteral("opened.bin"));
        const CvfInfo info = run(decryptCvf(container, out, reader));
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(vault_test::readFile(out), bytes);
    }

    // Shows that the remembered tick has an effect: the second run's calls hold the progress for
    // the 4 bytes of "next" and no question, and the chat then has two files.
    if (c.answer == Answer::tickAndConfirm) {
        // The next file is sealed without asking.
        const QString next = source(QStringLiteral("next.txt"), "next");
        surface.calls.clear();
        Started<void> again(sealFileForChat(owner, &surface, alice(), peer, QStringLiteral("Bob"), next));
        ASSERT_TRUE(again.finish());
        EXPECT_EQ(files(peer).size(), 2);
        EXPECT_EQ(surface.calls, QStringList{QStringLiteral("progress encrypting 4")});
    }
}

// "goneDuringSealing" uses 3 << 20, or 3145728 bytes, and keeps the default of being stored:
// sealing that has begun is carried through though its chat is gone. "voiceMessage" is called
// report.pdf on disk but is asked about and stored as voice-1.m4a, and its source is removed.
const SealCase kSealCases[] = {
    {"confirmed"},
    {"notes", Answer::confirm, true},
    {"cancelled", Answer::cancel, false, false, nullptr, 3000, false},
    {"cancelledOwnRecording", Answer::cancel, false, true, nullptr, 3000, false},
    {"tickedAndConfirmed", Answer::tickAndConfirm},
    {"tickedAndCancelled", Answer::tickAndCancel, false, false, nullptr, 3000, false},
    {"unreadable", Answer::confirm, false, false, nullptr, -1, false, true},
    {"unreadableOwnRecording", Answer::confirm, false, true, nullptr, -2, false, true},
    {"goneBeforeSealing", Answer::goneBeforeSealing, false, false, nullptr, 3000, false},
    {"goneBeforeSealingOwnRecording", Answer::goneBeforeSealing, false, true, nullptr, 3000, false},
    {"goneDuringSealing", Answer::goneDuringSealing, false, false, nullptr, 3 << 20},
    {"empty", Answer::confirm, false, false, nullptr, 0},
    {"voiceMessage", Answer::confirm, false, true, "voice-1.m4a"},
};

// The row names become part of the test names, so they must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, SealFileTest, testing::ValuesIn(kSealCases),
                         [](const testing::TestParamInfo<SealCase> &info) { return std::string(info.param.name); });

// ---- dropped files ----

TEST_F(FileFlowsTest, DroppedContainersGoToTheImportAndOddPathsAreIgnored)
{
    vault_test::LogCapture log;
    // Starts like a container but isn't a valid one. The import fails on it, and the log line and
    // the lone notice show that it went there and was not offered for sealing.
    const QString container = source(QStringLiteral("in.cvf"), "CVF1 and whatever follows");
    const std::optional<QString> imported =
        run(takeInDroppedFile(owner, &surface, alice(), container, bob().address(), QStringLiteral("Bob")));
    EXPECT_EQ(imported, std::nullopt);
    EXPECT_TRUE(vault_test::LogCapture::text().contains(QStringLiteral("[chat_files] cvf read failed: ")));
    EXPECT_EQ(surface.calls, QStringList{QStringLiteral("tell openFailed")});

    // Not regular files: answered at once, nothing read, asked or stored.
    surface.calls.clear();
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    // The four odd paths differ in how they fail: a pipe would block on opening, a folder exists
    // but has no bytes, the link exists without a target, and the last path has nothing at all.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dangling));
    for (const QString &path : {fifo, folder, dangling, dir.filePath(QStringLiteral("missing"))}) {
        // Set up anew for each path, before the flow starts, since a flow that opened the pipe
        // would block this thread and no later check would be reached.
        testing_support::FifoWatchdog watchdog(fifo);
        Started<std::optional<QString>> dropped(
            takeInDroppedFile(owner, &surface, alice(), path, bob().address(), QStringLiteral("Bob")));
        // Checked before finish(), so the answer must be there as soon as the call returns,
        // without waiting for any later step.
        EXPECT_TRUE(dropped.done()) << path.toStdString();
        EXPECT_FALSE(watchdog.fired()) << path.toStdString();
        ASSERT_TRUE(dropped.finish());
        // Two layers: the outer one says that the task gave a result, the inner one, empty here,
        // that no chat is to be opened.
        ASSERT_TRUE(dropped.result());
        EXPECT_FALSE(*dropped.result());
        EXPECT_TRUE(surface.calls.isEmpty()) << surface.calls.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(files(bob().address()).isEmpty());
}

// ---- receiving ----

TEST_F(FileFlowsTest, RefusedAndUnreadableContainersStoreNothing)
{
    // Bob has to be a known contact, so that his containers are refused for the reason under test
    // and not for an unknown sender.
    run(store().saveContacts({Contact{QStringLiteral("Bob"), bob().address()}}));
    struct Case {
        const char *what;
        // A function and not a ready path, because some cases also change the block list or the
        // flags. That has to happen when their turn comes, not while the table is built.
        std::function<QString()> container;
        const char *told; // null: "Failed to decrypt." or, for a damaged header, openFailed
    };
    const Case cases[] = {
        {"sealed for somebody else",
         [&] { return sealed(bob(), {test_identities::carol().address()}, QStringLiteral("a.txt"), "x"); }, nullptr},
        {"not a container", [&] { return source(QStringLiteral("junk.cvf"), "CVF1 and whatever follows"); },
         "tell openFailed"},
        {"damaged header",
         [&] {
             const QString path = sealed(bob(), {alice().address()}, QStringLiteral("b.txt"), "x");
             QByteArray bytes = vault_test::readFile(path);
             // Flips a single bit near the start and keeps the length. XOR with a nonzero value
             // can't leave the byte as it was, so the damage is certain.
             bytes[12] = char(bytes[12] ^ 0x40);
             vault_test::writeFile(path, bytes);
             return path;
         },
         nullptr},
        {"blocked sender",
         [&] {
             run(store().setAddressBlocked(bob().address(), true));
             return sealed(bob(), {alice().address()}, QStringLiteral("c.txt"), "x");
         },
         "tell senderBlocked"},
        {"unknown sender",
         [&] {
             // Undoes the case before it, so the order of these two matters. Carol was not saved
             // as a contact, which makes her unknown once intake is limited to contacts.
             run(store().setAddressBlocked(bob().address(), false));
             AppFlags::setContactsOnlyIntake(true);
             return sealed(test_identities::carol(), {alice().address()}, QStringLiteral("d.txt"), "x");
         },
         "tell unknownSender"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        surface.calls.clear();
        const QString container = c.container();
        const std::optional<QString> answer = run(takeInCvf(owner, &surface, alice(), container));
        EXPECT_EQ(answer, std::nullopt);
        if (!c.told) {
            // A header that does not verify reads as foreign or as damaged.
            EXPECT_TRUE(surface.calls == QStringList{QStringLiteral("notForUs")}
                        || surface.calls == QStringList{QStringLiteral("tell openFailed")})
                << surface.calls.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_EQ(surface.calls, QStringList{QString::fromLatin1(c.told)});
        }
        // Checked after each case, so a container that is refused late, after being copied into
        // the archive, would show up under its own name.
        EXPECT_TRUE(archiveFiles().isEmpty());
        EXPECT_TRUE(files(bob().address()).isEmpty());
    }
}

// What the user answers to "Go to message?", and what follows each answer.
TEST_F(FileFlowsTest, AReceivedFileGoesToItsMessageOrIsDecrypted)
{
    run(store().saveContacts({Contact{QStringLiteral("Bob"), bob().address()}}));
    const QByteArray content = "the file's content";
    // One container for all four cases: the first takes it in and the other three bring the same
    // file again.
    const QString container = sealed(bob(), {alice().address()}, QStringLiteral("report.pdf"), content);
    const QString target = dir.filePath(QStringLiteral("saved.pdf"));
    struct Case {
        const char *what;
        std::optional<bool> choice;
        std::optional<QString> saveAt;
        bool answersPeer;
        QStringList calls;
    };
    // The calls grow with the answer. Only the last case has a place to save to, so only there
    // does decrypting begin, with the 18 bytes of the content as its total, and the notice names
    // the path written.
    const Case cases[] = {
        {"go to message", true, std::nullopt, true,
         {QStringLiteral("offer report.pdf"), QStringLiteral("show ") + bob().address()}},
        {"closed", std::nullopt, std::nullopt, false, {QStringLiteral("offer report.pdf")}},
        {"decrypt, panel cancelled", false, std::nullopt, false,
         {QStringLiteral("offer report.pdf"), QStringLiteral("save report.pdf")}},
        {"decrypt", false, target, false,
         {QStringLiteral("offer report.pdf"), QStringLiteral("save report.pdf"),
          QStringLiteral("progress decrypting %1").arg(content.size()), QStringLiteral("tell saved:") + target}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        surface.calls.clear();
        surface.receivedChoice = c.choice;
        surface.saveLocation = c.saveAt;
        const std::optional<QString> answer = run(takeInCvf(owner, &surface, alice(), container));
        // The peer is returned just for "go to message"; the other answers leave the current chat
        // as it is.
        EXPECT_EQ(answer, c.answersPeer ? std::optional<QString>(bob().address()) : std::nullopt);
        EXPECT_EQ(surface.calls, c.calls);
        // Taken in once, whatever the repeats.
        const QList<ChatMessage> stored = files(bob().address());
        // The first case stores the message and the repeats must find it again, so the count stays
        // at one for both the message and the container.
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(archiveFiles().size(), 1);
        if (c.answersPeer)
            EXPECT_EQ(surface.shownMessage, stored[0].id);
        if (c.saveAt)
            EXPECT_EQ(vault_test::readFile(*c.saveAt), content);
    }
}

// ---- the stored file and delivering it ----

TEST_F(FileFlowsTest, TheStoredFileIsFoundOnlyWhereTheArchiveHasIt)
{
    const QString container = sealed(bob(), {alice().address()}, QStringLiteral("plan.txt"), "plan");
    // Taken in directly, without the surface, so the calls checked below come from the delivery
    // alone.
    run(intakeIncomingCvf(run(readCvfInfo(container, alice())), alice().address(), container));
    const QList<ChatMessage> stored = files(bob().address());
    ASSERT_EQ(stored.size(), 1);
    const QString copy = run(ArchiveStore::instance().resolveCvf(bob().address(), *stored[0].cvfName));

    // Three copies of a real message, each spoiled in its name only: none at all, one that climbs
    // out of the peer's folder, and a harmless one with no file behind it. All three must read as
    // not found, without an exception.
    ChatMessage noName = stored[0];
    noName.cvfName.reset();
    ChatMessage hostile = stored[0];
    hostile.cvfName = QStringLiteral("../../escape.cvf");
    ChatMessage gone = stored[0];
    gone.cvfName = QStringLiteral("gone.cvf");
    const std::pair<ChatMessage, std::optional<QString>> cases[] = {
        {stored[0], copy}, {noName, std::nullopt}, {hostile, std::nullopt}, {gone, std::nullopt}};
    for (const auto &[message, expected] : cases)
        EXPECT_EQ(run(findStoredCvf(bob().address(), message)), expected) << message.cvfName.value_or("-").toStdString();

    // Every delivery of a message whose file is gone tells so and asks nothing.
    for (const bool share : {false, true}) {
        surface.calls.clear();
        run(deliverStoredFile(owner, &surface, alice(), gone, bob().address(), share));
        EXPECT_EQ(surface.calls, QStringList{QStringLiteral("tell missingOnDevice")});
    }
    // A present one: the save panel suggests its name.
    surface.calls.clear();
    // No save location is set, so the panel counts as cancelled and the flow ends after the
    // suggestion.
    run(deliverStoredFile(owner, &surface, alice(), stored[0], bob().address(), false));
    EXPECT_EQ(surface.calls, QStringList{QStringLiteral("save plan.txt")});
}

TEST_F(FileFlowsTest, SaveSuggestsOneSafeNameAndLeavesNothingOnFailure)
{
    const QString container = sealed(bob(), {alice().address()}, QStringLiteral("plain.txt"), "content");
    CvfInfo info = run(readCvfInfo(container, alice()));
    // Replaces the name after the header was read, as if the sender had chosen a path that leads
    // out of the folder picked for saving.
    info.name = QStringLiteral("../../.config/autostart/x.desktop");

    // Cancelled: nothing written, nothing told.
    run(deliverDecryptedFile(owner, &surface, info, alice(), container));
    // The two checks belong together: the first ties the suggestion to sanitizeFileName, the
    // second makes sure that its result can't name another folder.
    EXPECT_EQ(surface.calls, QStringList{QStringLiteral("save ") + platform::sanitizeFileName(info.name)});
    EXPECT_FALSE(platform::sanitizeFileName(info.name).contains(QLatin1Char('/')));

    // A cut container over an existing file: the file stays, no sibling.
    QByteArray bytes = vault_test::readFile(container);
    // Takes the end off and leaves the beginning whole, so the fault lies in the last part of the
    // container and not in its header.
    bytes.chop(5);
    const QString cut = dir.filePath(QStringLiteral("cut.cvf"));
    vault_test::writeFile(cut, bytes);
    const QString outDir = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    const QString target = QDir(outDir).filePath(QStringLiteral("plain.txt"));
    // Earlier content at the chosen place, to see that a failed decryption doesn't cost the user
    // the file that was there.
    vault_test::writeFile(target, "earlier");
    surface.calls.clear();
    surface.saveLocation = target;
    run(deliverDecryptedFile(owner, &surface, std::nullopt, alice(), cut));
    const QStringList tells = surface.tells();
    EXPECT_TRUE(tells == QStringList{QStringLiteral("tell saveFailed")} || tells == QStringList{QStringLiteral("notForUs")})
        << tells.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(vault_test::readFile(target), QByteArray("earlier"));
    // Hidden files are listed too, because the partial outputs have names that start with a dot
    // and would otherwise be missed.
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain.txt")});
    EXPECT_TRUE(decryptedOutputsInProgress().isEmpty());
}

TEST_F(FileFlowsTest, TheCloseTimeRemovalTakesTheOutputBeingWritten)
{
    // Large enough that the output is still being written between two
    // pieces.
    const QString container =
        sealed(bob(), {alice().address()}, QStringLiteral("big.bin"), QByteArray(96 << 20, 'b'));
    const QString outDir = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(outDir);
    const QString target = QDir(outDir).filePath(QStringLiteral("big.bin"));
    surface.saveLocation = target;
    // Started and not run to the end, so that the test can step in while the flow is still
    // writing.
    Started<void> saving(deliverDecryptedFile(owner, &surface, std::nullopt, alice(), container));
    const auto parts = [&] {
        return QDir(outDir).entryList({QStringLiteral(".cvf-part-*")}, QDir::Files | QDir::Hidden);
    };
    ASSERT_TRUE(waitUntil([&] { return !parts().isEmpty(); }, 10000));
    // The list names the place the user chose, although at this moment the bytes are in a part
    // file beside it.
    EXPECT_EQ(decryptedOutputsInProgress(), QStringList{target});

    // What the close sequence's hide step runs when the user quits now.
    removeDecryptedOutputsInProgress();
    // Checked before the flow gets to continue: the removal itself must take the part file, as a
    // closing program may not come back to the flow.
    EXPECT_TRUE(parts().isEmpty());
    ASSERT_TRUE(saving.finish());
    // After the removal the flow still has to end, and it must not bring back the part file or put
    // an incomplete file at the target.
    EXPECT_TRUE(QDir(outDir).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(decryptedOutputsInProgress().isEmpty());
}

TEST_F(FileFlowsTest, ShareFileLivesOnlyWhileTheShareSheetIsOpen)
{
    const QString container = sealed(bob(), {alice().address()}, QStringLiteral("photo.jpg"), "pixels");
    QByteArray bytes = vault_test::readFile(container);
    bytes.chop(5);
    const QString cut = dir.filePath(QStringLiteral("cut.cvf"));
    vault_test::writeFile(cut, bytes);
    struct Case {
        const char *what;
        bool fail;
        bool damaged;
    };
    const Case cases[] = {
        {"shared", false, false},
        {"share sheet failed", true, false},
        {"decryption failed", false, true},
    };
    const QString folder = QDir(platform::privateTempRoot()).filePath(QStringLiteral("share-out"));
    // Other files may already lie in this folder, so each case is compared with this listing and
    // not with an empty one.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        surface.calls.clear();
        surface.sharedFile.clear();
        QByteArray seen;
        int mode = 0;
        int folderMode = 0;
        // The file can be examined only from inside the hook, because the flow removes it once
        // sharing ends. Set anew in each pass, as it refers to that pass's variables.
        surface.onShare = [&](const QString &file) {
            seen = vault_test::readFile(file);
            struct stat st {};
            if (::stat(QFile::encodeName(file).constData(), &st) == 0)
                mode = st.st_mode & 0777;
            if (::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &st) == 0)
                folderMode = st.st_mode & 0777;
            // Thrown after everything was noted, so the failing case goes through the same checks
            // of content and permissions as the good one.
            if (c.fail)
                throw platform::StateError(QStringLiteral("share sheet broke"));
        };
        run(deliverDecryptedFile(owner, &surface, std::nullopt, alice(), c.damaged ? cut : container, true));
        if (c.damaged) {
            // Cleared at the start of the pass, so an empty path means that the share sheet was
            // not opened for a file that failed to decrypt.
            EXPECT_TRUE(surface.sharedFile.isEmpty());
        } else {
            EXPECT_EQ(seen, QByteArray("pixels"));
            // Both modes start at 0, so a failed stat fails these checks as well. The file is for
            // its owner alone to read and write, and the folder for its owner alone to enter.
            EXPECT_EQ(mode, 0600);
            EXPECT_EQ(folderMode, 0700);
            EXPECT_TRUE(surface.sharedFile.startsWith(folder + QLatin1Char('/')));
            // On disk the file has a neutral ending; the real name, photo.jpg, goes to the share
            // sheet as a separate value.
            EXPECT_TRUE(surface.sharedFile.endsWith(QLatin1String(".out")));
            EXPECT_TRUE(surface.calls.contains(QStringLiteral("share photo.jpg")));
            // Gone in the failing case too, so the removal can't depend on the share sheet
            // returning normally.
            EXPECT_FALSE(QFileInfo::exists(surface.sharedFile));
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        const QStringList tells = surface.tells();
        const bool told = tells.contains(QStringLiteral("tell saveFailed")) || tells.contains(QStringLiteral("notForUs"));
        // A good share stays silent, while a failure in the sheet or in the decryption must be
        // told.
        EXPECT_EQ(told, c.fail || c.damaged);
    }
}

} // namespace
