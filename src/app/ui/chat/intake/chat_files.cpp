#include "app/ui/chat/intake/chat_files.h"

#include "app/crypto/cvf.h"
#include "app/facetkit/check_row.h"
#include "app/facetkit/linear_progress.h"
#include "app/facetkit/name_style.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/chat_store.h"
#include "app/ui/chat/intake/chat_files_style.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/shell/shell_intake.h"
#include "app/crypto/envelope.h"
#include "app/services/cvf_intake.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/conversation/chat_highlight.h"
#include "app/ui/chat/list/chat_search_screen.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/private_files.h"
#include "platform/core/bidi_text.h"
#include "platform/core/clock.h"
#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/worker.h"
#include "platform/ui/route.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

const QString kComponent = QStringLiteral("chat_files");

// "<step> failed: <error>", a line break and what stands in for the trace.
void logWithTrace(const QString &step, const std::exception_ptr &error)
{
    platform::log(kComponent, step + QStringLiteral(" failed: ") + platform::describe(error) + QLatin1Char('\n')
                                  + platform::traceOf(error));
}

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A size keeps its own order ("272 MB") inside a right-to-left sentence.
QString isolated(const QString &text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

// m:ss below an hour, else h:mm:ss.
QString formatEta(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    const qint64 minutes = seconds / 60;
    const QString secondsPart = twoDigits(seconds % 60);
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char(':') + secondsPart;
    return QString::number(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60) + QLatin1Char(':') + secondsPart;
}

} // namespace

QString formatFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    static const char *const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit + 1 < 4) {
        value /= 1024;
        ++unit;
    }
    const QString number = value < 10 ? QString::number(value, 'f', 1) : QString::number(std::round(value), 'f', 0);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString fileSizeRun(qint64 bytes)
{
    return isolated(formatFileSize(bytes));
}

// ---- The progress sheet ----

namespace detail {

struct FileProgressRun::State {
    QString title;
    std::optional<qint64> totalBytes;
    double progress = 0;
    qint64 startMs = 0;
    bool done = false;
    QPointer<QWidget> sheet;
    std::optional<QCoro::Task<std::optional<bool>>> closing;
    std::function<void()> changed; // set by the sheet
};

} // namespace detail

namespace {

using RunState = detail::FileProgressRun::State;

// The sheet's content. The measured part is redrawn from the run's state
// at most once a frame, however often the task reports.
class FileProgressView : public QWidget {
public:
    FileProgressView(const std::shared_ptr<RunState> &state, const FileProgressStyle &style)
        : m_state(state), m_style(style), m_measured(state->totalBytes.has_value())
    {
        setObjectName(QStringLiteral("fileProgressSheet"));
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setText(state->title);
        facetkit::setNameStyle(title);
        title->setObjectName(QStringLiteral("fileProgressTitle"));
        title->setAlignment(Qt::AlignHCenter);
        layout->addWidget(title);
        layout->addSpacing(style.titleGap);
        m_bar = new facetkit::LinearProgressBar(nullptr, style.bar);
        m_bar->setObjectName(QStringLiteral("fileProgressBar"));
        layout->addWidget(m_bar);
        if (state->totalBytes) {
            m_bar->setValue(0.0);
            layout->addSpacing(style.detailGap);
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            m_done = detailLabel(QStringLiteral("fileProgressDone"));
            m_left = detailLabel(QStringLiteral("fileProgressLeft"));
            row->addWidget(m_done);
            row->addStretch(1);
            row->addWidget(m_left);
            layout->addLayout(row);
        }
        layout->addSpacing(style.bottomGap);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new facetkit::AppBottomSheetBody(column, style.bodyInsets));

        m_frame.setSingleShot(true);
        m_frame.setInterval(style.bar.frameMs);
        QObject::connect(&m_frame, &QTimer::timeout, this, [this] { refresh(); });
        refresh();
    }

    void changed()
    {
        if (m_measured && !m_frame.isActive())
            m_frame.start();
    }

private:
    QLabel *detailLabel(const QString &name)
    {
        QLabel *label = facetkit::sheetLabel(QString(), m_style.detailRole, -1, m_style.detail);
        label->setWordWrap(false);
        label->setObjectName(name);
        return label;
    }

    void refresh()
    {
        const std::shared_ptr<RunState> state = m_state.lock();
        if (!state || !state->totalBytes)
            return;
        const double p = std::isnan(state->progress) ? 0.0 : std::clamp(state->progress, 0.0, 1.0);
        const qint64 total = *state->totalBytes;
        m_bar->setValue(p);
        const AppLocalizations &l10n = AppLocalizations::of(this);
        m_done->setText(l10n.progressOfTotal(isolated(formatFileSize(qint64(std::llround(double(total) * p)))),
                                             isolated(formatFileSize(total))));
        const qint64 elapsed = platform::Clock::instance().nowMs() - state->startMs;
        QString left;
        if (p >= 0.02 && p < 1.0 && elapsed > 500)
            left = l10n.progressTimeLeft(formatEta(std::llround(double(elapsed) * (1.0 - p) / p)));
        m_left->setText(left);
        m_left->setVisible(!left.isEmpty());
    }

    std::weak_ptr<RunState> m_state;
    FileProgressStyle m_style;
    facetkit::LinearProgressBar *m_bar = nullptr;
    QLabel *m_done = nullptr;
    QLabel *m_left = nullptr;
    bool m_measured;
    QTimer m_frame;
};

void closeSheetOf(const std::shared_ptr<RunState> &state)
{
    if (!state->sheet)
        return;
    if (platform::ui::Route *route = platform::ui::Route::of(state->sheet))
        route->pop();
}

} // namespace

namespace detail {

FileProgressRun::FileProgressRun(QWidget *context, const QString &title, std::optional<qint64> totalBytes)
    : m_state(std::make_shared<State>())
{
    m_state->title = title;
    m_state->totalBytes = totalBytes;
    m_state->startMs = platform::Clock::instance().nowMs();
    if (!context)
        return;
    const std::weak_ptr<State> weak = m_state;
    facetkit::SheetBuilder builder = [weak](QWidget *) -> QWidget * {
        const std::shared_ptr<State> state = weak.lock();
        auto *view = new FileProgressView(state, st::fileProgress());
        state->sheet = view;
        state->changed = [guard = QPointer<FileProgressView>(view)] {
            if (guard)
                guard->changed();
        };
        return view;
    };
    m_state->closing.emplace(facetkit::showAppBottomSheet<bool>(context, std::move(builder), false));
    // Only the run closes the sheet: not Escape, not the back action.
    if (m_state->sheet) {
        if (platform::ui::Route *route = platform::ui::Route::of(m_state->sheet)) {
            route->setEscapeDismissible(false);
            route->setWillPop([] { return false; });
        }
    }
}

FileProgressRun::~FileProgressRun()
{
    // A run dropped without finish() (its coroutine destroyed) still takes
    // its sheet down.
    if (!m_state->done)
        closeSheetOf(m_state);
}

FileProgressReport FileProgressRun::report() const
{
    const std::weak_ptr<State> weak = m_state;
    return [weak](double fraction) {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->progress = fraction;
            if (state->changed)
                state->changed();
        }
        return fraction;
    };
}

QCoro::Task<void> FileProgressRun::finish()
{
    const std::shared_ptr<State> state = m_state;
    state->done = true;
    closeSheetOf(state);
    if (state->closing) {
        QCoro::Task<std::optional<bool>> closing = std::move(*state->closing);
        state->closing.reset();
        co_await std::move(closing);
    }
}

} // namespace detail

// ---- Sealing files for a chat ----

namespace {

QCoro::Task<void> removeQuietly(QString path, QString step)
{
    try {
        auto remove = [path] { platform::removeFileDurably(path); };
        QCoro::Task<void> removing = platform::runInWorker(std::move(remove));
        co_await std::move(removing);
    } catch (...) {
        platform::logFailure(QStringLiteral("[chat_files] ") + step, std::current_exception());
    }
}

qint64 lengthOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw platform::FileSystemException(QStringLiteral("Cannot read file length"), path);
    return qint64(info.st_size);
}

// Asks before sealing unless the user chose not to be asked. True to go on.
QCoro::Task<bool> confirmEncrypt(QPointer<QWidget> context, IdentityKeys keys, QString peer, QString chatTitle,
                                 QString name)
{
    if (AppFlags::skipEncryptFileConfirm())
        co_return true;
    if (!context)
        co_return false;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    auto ticked = std::make_shared<bool>(false);
    auto *dontShow = new facetkit::CheckRow(l10n.dontShowAgain(), st::encryptFileCheck());
    dontShow->setObjectName(QStringLiteral("dontShowAgain"));
    QObject::connect(dontShow, &facetkit::CheckRow::toggled, dontShow, [ticked](bool on) { *ticked = on; });
    facetkit::ConfirmSheetOptions options;
    options.title = l10n.encryptFileQuestion();
    options.message = peer == keys.address() ? l10n.encryptFileMessageSelf(name)
                                             : l10n.encryptFileMessage(name, chatTitle);
    options.content = dontShow;
    auto asking = facetkit::showAppConfirmBottomSheet(context, l10n.cancel(), l10n.encryptFileAction(), options);
    const std::optional<bool> answer = co_await std::move(asking);
    if (!answer.value_or(false) || !context)
        co_return false;
    if (*ticked)
        AppFlags::setSkipEncryptFileConfirm();
    co_return true;
}

QCoro::Task<void> sealAndStore(QPointer<QWidget> context, IdentityKeys keys, QString peer, QString chatTitle,
                               QString file, std::optional<QString> nameOverride)
{
    const QString name = nameOverride ? *nameOverride : file.section(QLatin1Char('/'), -1);
    auto confirming = confirmEncrypt(context, keys, peer, chatTitle, name);
    if (!co_await std::move(confirming) || !context)
        co_return;

    const QString cvfName = ArchiveStore::newCvfName();
    auto resolving = ArchiveStore::instance().resolveCvf(peer, cvfName);
    const QString target = co_await std::move(resolving);
    const qint64 length = lengthOf(file);
    if (!context)
        co_return;

    std::exception_ptr sealFailure;
    try {
        auto sealing = withFileProgress(
            context,
            [&](FileProgressReport report) {
                return encryptCvf(file, name, target, QStringList{peer}, keys, std::nullopt,
                                  [report](double fraction) { report(fraction); });
            },
            AppLocalizations::of(context).encryptingFile(), length);
        co_await std::move(sealing);
    } catch (...) {
        sealFailure = std::current_exception();
    }
    if (sealFailure) {
        logWithTrace(QStringLiteral("encrypt"), sealFailure);
        auto removing = removeQuietly(target, QStringLiteral("container removal"));
        co_await std::move(removing);
        if (context) {
            facetkit::showAppToast(context,
                                   AppLocalizations::of(context).encryptionError(platform::describe(sealFailure)));
        }
        co_return;
    }

    // The container is written: from here on a failure must not leave it
    // behind, unnamed by any message, in the archive and every backup.
    std::exception_ptr failure;
    try {
        auto hashing = ArchiveStore::fileSha(target);
        const QString digest = co_await std::move(hashing);
        auto storing = ChatStore::instance().addOutgoingFile(name, length, peer, digest, cvfName);
        co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto removing = removeQuietly(target, QStringLiteral("container removal"));
        co_await std::move(removing);
        std::rethrow_exception(failure);
    }
}

} // namespace

QCoro::Task<void> encryptFileFor(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle, QString file,
                                 EncryptFileOptions options)
{
    const QPointer<QWidget> guard(context);
    std::exception_ptr failure;
    try {
        auto sealing = sealAndStore(guard, std::move(keys), std::move(peer), std::move(chatTitle), file,
                                    std::move(options.nameOverride));
        co_await std::move(sealing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The program's own recording or capture is never left in the clear,
    // also when the user declined or the chat went away.
    if (options.deleteSource) {
        auto removing = removeQuietly(file, QStringLiteral("source removal"));
        co_await std::move(removing);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QString>> handleDroppedFile(QWidget *context, IdentityKeys keys, QString path, QString peer,
                                                      QString chatTitle)
{
    const QPointer<QWidget> guard(context);
    // A pipe or a device would block whoever reads it; a folder or a dangling
    // link is nothing to seal.
    if (!isRegularFileAt(path))
        co_return std::nullopt;
    auto probing = looksLikeCvf(path);
    const bool container = co_await std::move(probing);
    if (!guard)
        co_return std::nullopt;
    if (container) {
        auto importing = importCvf(guard, std::move(keys), path);
        co_return co_await std::move(importing);
    }
    auto sealing = encryptFileFor(guard, std::move(keys), std::move(peer), std::move(chatTitle), path);
    co_await std::move(sealing);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> attachFile(QWidget *context, IdentityKeys keys, QString peer, QString chatTitle)
{
    const QPointer<QWidget> guard(context);
    std::optional<QString> picked;
    try {
        auto picking = openFile();
        picked = co_await std::move(picking);
    } catch (...) {
        logWithTrace(QStringLiteral("pick"), std::current_exception());
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
        co_return std::nullopt;
    }
    if (!picked || !guard)
        co_return std::nullopt;
    auto handling = handleDroppedFile(guard, std::move(keys), *picked, std::move(peer), std::move(chatTitle));
    co_return co_await std::move(handling);
}

namespace {

// Outputs being written now (save targets and share files): the close
// sequence removes what a quit interrupts, partial siblings included.
struct Pending {
    QString path;
    QDateTime started;
};
QMutex g_pendingMutex;
QList<Pending> g_pendingOutputs;

class PendingOutput {
public:
    explicit PendingOutput(QString path) : m_path(std::move(path))
    {
        QMutexLocker lock(&g_pendingMutex);
        g_pendingOutputs.append({m_path, QDateTime::currentDateTimeUtc().addSecs(-1)});
    }
    ~PendingOutput()
    {
        QMutexLocker lock(&g_pendingMutex);
        g_pendingOutputs.removeIf([this](const Pending &p) { return p.path == m_path; });
    }
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

private:
    QString m_path;
};

// A private folder of its own for decrypted files on their way to the share
// sheet; it lives under the private temporary root, which the start-up
// cleaning and the wipe empty.
QString shareFolder()
{
    const QString dir = QDir(platform::privateTempRoot()).filePath(QStringLiteral("share-out"));
    platform::ensurePrivateDir(dir);
    return dir;
}

// No key slot of the container opens with the user's keys.
QCoro::Task<void> tellNotForUs(QPointer<QWidget> context)
{
    if (!context)
        co_return;
    auto telling = showIntakeErrorSheet(context, AppLocalizations::of(context).decryptFailedDetails());
    co_await std::move(telling);
}

QCoro::Task<void> decryptUnderSheet(QPointer<QWidget> context, QString container, QString target, IdentityKeys keys,
                                    qint64 total)
{
    PendingOutput pending(target);
    auto decrypting = withFileProgress(
        context,
        [&](FileProgressReport report) {
            return decryptCvf(container, target, keys, [report](double fraction) { report(fraction); });
        },
        AppLocalizations::of(context).decryptingFile(), total);
    co_await std::move(decrypting);
}

QCoro::Task<void> deliverSteps(QPointer<QWidget> context, std::optional<CvfInfo> info, IdentityKeys keys,
                               QString container, bool share)
{
    if (!info) {
        auto reading = readCvfInfo(container, keys);
        info = co_await std::move(reading);
    }
    if (!context)
        co_return;
    if (share) {
        // Reserved 0600 before anything is written, never over a file that is there.
        const QString target = QDir(shareFolder()).filePath(ChatStore::newId() + QStringLiteral(".out"));
        const int fd = platform::createExclusiveFile(target);
        if (fd < 0)
            throw platform::FileSystemException(QStringLiteral("Cannot create file"), target);
        ::close(fd);
        std::exception_ptr failure;
        try {
            auto decrypting = decryptUnderSheet(context, container, target, keys, info->size);
            co_await std::move(decrypting);
            if (context) {
                ShareContent content;
                content.files.append(ShareFile{target, QStringLiteral("application/octet-stream")});
                content.fileNameOverrides.append(platform::sanitizeFileName(info->name));
                auto sharing = systemShare(context, std::move(content));
                co_await std::move(sharing);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        QFile::remove(target);
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }

    // The name comes from the sender: as a path it could lead the panel
    // anywhere, so only one safe segment of it is suggested.
    auto asking = getSaveLocation(platform::sanitizeFileName(info->name));
    const std::optional<QString> chosen = co_await std::move(asking);
    if (!chosen || !context)
        co_return;
    auto decrypting = decryptUnderSheet(context, container, *chosen, keys, info->size);
    co_await std::move(decrypting);
    if (context)
        facetkit::showAppToast(context, AppLocalizations::of(context).backupSaved(*chosen));
}

} // namespace

QStringList decryptedOutputsInProgress()
{
    QMutexLocker lock(&g_pendingMutex);
    QStringList paths;
    for (const Pending &pending : g_pendingOutputs)
        paths.append(pending.path);
    return paths;
}

void removeDecryptedOutputsInProgress()
{
    QList<Pending> outputs;
    {
        QMutexLocker lock(&g_pendingMutex);
        outputs = g_pendingOutputs;
    }
    if (outputs.isEmpty())
        return;
    QString privateRoot;
    try {
        privateRoot = platform::privateTempRoot() + QLatin1Char('/');
    } catch (...) {
        logWithTrace(QStringLiteral("private folder"), std::current_exception());
    }
    for (const Pending &pending : outputs) {
        // The container reader writes beside the target under a hidden name
        // and renames it over the target only when every piece verified; a
        // part made since this output began is this output's.
        const QDir dir = QFileInfo(pending.path).absoluteDir();
        const QFileInfoList parts = dir.entryInfoList({QStringLiteral(".cvf-part-*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &part : parts) {
            if (part.ownerId() == ::getuid() && part.lastModified().toUTC() >= pending.started)
                QFile::remove(part.absoluteFilePath());
        }
        // A share file is the program's own; a save target is the user's
        // (an earlier file there stays as it was).
        if (!privateRoot.isEmpty() && pending.path.startsWith(privateRoot))
            QFile::remove(pending.path);
    }
}

QCoro::Task<void> deliverDecrypted(QWidget *context, std::optional<CvfInfo> info, IdentityKeys keys,
                                   QString container, bool share)
{
    const QPointer<QWidget> guard(context);
    std::exception_ptr failure;
    bool foreign = false;
    try {
        auto delivering = deliverSteps(guard, std::move(info), std::move(keys), std::move(container), share);
        co_await std::move(delivering);
    } catch (const AuthenticationFailure &) {
        foreign = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (foreign) {
        auto telling = tellNotForUs(guard);
        co_await std::move(telling);
        co_return;
    }
    if (failure) {
        logWithTrace(QStringLiteral("decrypt"), failure);
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).fileSaveFailed());
    }
}

QCoro::Task<std::optional<QString>> importCvf(QWidget *context, IdentityKeys keys, QString path)
{
    const QPointer<QWidget> guard(context);
    std::optional<CvfInfo> info;
    bool foreign = false;
    std::exception_ptr failure;
    try {
        auto reading = readCvfInfo(path, keys);
        info = co_await std::move(reading);
    } catch (const AuthenticationFailure &) {
        foreign = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (foreign) {
        auto telling = tellNotForUs(guard);
        co_await std::move(telling);
        co_return std::nullopt;
    }
    if (failure) {
        logWithTrace(QStringLiteral("cvf read"), failure);
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;

    std::optional<ChatIntakeResult> result;
    try {
        auto taking = intakeIncomingCvf(*info, keys.address(), path);
        result = co_await std::move(taking);
    } catch (const SenderBlockedException &) {
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).blockedSenderRejected());
        co_return std::nullopt;
    } catch (const UnknownSenderException &) {
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).unknownSenderRejected());
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;

    auto building = intakeMetaRows(guard, keys, info->to, info->sender, info->sentAt);
    QList<IntakeRow> rows = co_await std::move(building);
    if (!guard)
        co_return std::nullopt;
    const AppLocalizations &l10n = AppLocalizations::of(guard);
    // The name and note as they are, direction controls shown: the sheet is
    // where the person decides whether to decrypt.
    rows.append({l10n.cvfImportFileName(), platform::withBidiControlsShown(info->name)});
    rows.append({l10n.cvfImportSize(), formatFileSize(info->size)});
    const QString note = info->note.value_or(QString()).trimmed();
    if (!note.isEmpty())
        rows.append({l10n.cvfImportNote(), platform::withBidiControlsShown(note)});
    auto shown = showIntakeSheet(guard, l10n.goToMessageAction(), rows, l10n.cvfDecryptAction(), l10n.cvfImportTitle());
    const std::optional<bool> choice = co_await std::move(shown);
    if (choice == true) {
        ChatHighlight::request(result->messageId, result->peer);
        co_return result->peer;
    }
    if (choice == false && guard) {
        // The dropped file itself: for a repeat the archive holds the
        // earlier copy, which may since have been removed.
        auto delivering = deliverDecrypted(guard, info, std::move(keys), path);
        co_await std::move(delivering);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> storedCvfFile(QWidget *context, QString peer, ChatMessage message,
                                                  bool toastIfMissing)
{
    const QPointer<QWidget> guard(context);
    if (!message.cvfName)
        co_return std::nullopt;
    std::optional<QString> file;
    try {
        auto resolving = ArchiveStore::instance().resolveCvf(peer, *message.cvfName);
        const QString path = co_await std::move(resolving);
        if (QFileInfo(path).isFile())
            file = path;
    } catch (const platform::ArgumentError &) {
        // A name from a stored message that is not one safe segment names
        // nothing on this device.
    }
    if (!file && toastIfMissing && guard)
        facetkit::showAppToast(guard, AppLocalizations::of(guard).fileMissingOnDevice());
    co_return file;
}

QCoro::Task<void> revealCvf(QWidget *context, ChatMessage message, QString peer)
{
    const QPointer<QWidget> guard(context);
    auto finding = storedCvfFile(context, peer, message);
    const std::optional<QString> file = co_await std::move(finding);
    if (!file || !guard)
        co_return;
    try {
        auto revealing = revealInFileManager(*file, true);
        co_await std::move(revealing);
    } catch (...) {
        logWithTrace(QStringLiteral("reveal cvf"), std::current_exception());
        if (guard)
            facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
    }
}

namespace {

// The stored container of a file message through deliverDecrypted.
QCoro::Task<void> deliverStored(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer, bool share)
{
    const QPointer<QWidget> guard(context);
    auto finding = storedCvfFile(context, peer, message);
    const std::optional<QString> file = co_await std::move(finding);
    if (!file || !guard)
        co_return;
    auto delivering = deliverDecrypted(guard, std::nullopt, std::move(keys), *file, share);
    co_await std::move(delivering);
}

} // namespace

QCoro::Task<void> saveDecryptedFile(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer)
{
    return deliverStored(context, std::move(keys), std::move(message), std::move(peer), false);
}

QCoro::Task<void> shareDecryptedFile(QWidget *context, IdentityKeys keys, ChatMessage message, QString peer)
{
    return deliverStored(context, std::move(keys), std::move(message), std::move(peer), true);
}

QCoro::Task<void> routeDroppedFilesOutsideChat(QWidget *context, IdentityKeys keys, OpenChatCallback openChat,
                                               QStringList paths)
{
    const QPointer<QWidget> guard(context);
    // A folder, a pipe or a path gone since the drop is passed over, so one
    // stray item costs the rest of the batch nothing; it is told once.
    QStringList regular;
    for (const QString &path : paths) {
        if (isRegularFileAt(path))
            regular.append(path);
    }
    if (regular.size() < paths.size() && guard)
        facetkit::showAppToast(guard, AppLocalizations::of(guard).fileOpenFailed());
    QStringList kept;
    for (const QString &path : regular) {
        if (!guard)
            co_return;
        auto probing = looksLikeCvf(path);
        const bool container = co_await std::move(probing);
        if (!guard)
            co_return;
        if (!container) {
            kept.append(path);
            continue;
        }
        auto importing = importCvf(guard, keys, path);
        const std::optional<QString> peer = co_await std::move(importing);
        if (peer && guard && openChat) {
            auto opening = openChat(*peer);
            co_await std::move(opening);
        }
    }
    if (kept.isEmpty() || !guard)
        co_return;
    auto picking = showChatRecipientPicker(guard, keys);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked || !guard)
        co_return;
    auto loading = SecureStore::instance().loadContacts();
    const QList<Contact> contacts = co_await std::move(loading);
    if (!guard)
        co_return;
    const QString title = chatTitle(guard, contacts, keys.address(), *picked);
    if (openChat) {
        auto opening = openChat(*picked);
        co_await std::move(opening);
    }
    for (const QString &file : kept) {
        if (!guard)
            co_return;
        auto sealing = encryptFileFor(guard, keys, *picked, title, file);
        co_await std::move(sealing);
    }
}

} // namespace corvane
