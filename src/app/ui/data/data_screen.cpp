/*
 * Shows what the archive holds and how its backup stands, and runs saving, restoring, sharing and
 * choosing the backup file. The page draws from one m_state: reload() gathers it from the stores
 * and flags, and rebuild() makes all rows and buttons anew from it, so an action changes the state
 * or what is stored and then calls one of the two. The actions are coroutines that may outlive the
 * page, so they check a QPointer after waiting, before they touch it again. create(),
 * importAction() and pickBackupFile() also hold the busy flag while they run.
 */
#include "app/ui/data/data_screen.h"

#include "app/facetkit/badge.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/follow_language.h"
#include "app/l10n/locale_code.h"
#include "app/services/app_flags.h"
#include "app/services/auto_backup.h"
#include "app/ui/backup/backup_transfer.h"
#include "app/ui/data/data_screen_hooks.h"
#include "app/ui/shared/file_size.h"
#include "app/ui/data/data_style.h"
#include "app/ui/shared/file_dialogs.h"
#include "app/ui/shared/shared_actions.h"
#include "app/ui/shared/sheet_answers.h"
#include "platform/core/errors.h"
#include "platform/core/exception_trace.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/fill_background.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

namespace {

// The sheets answer with a plain int, so these values are cast to int for the buttons and compared
// or cast back by whoever opened the sheet. A sheet closed without a choice gives no value at all.
enum class AutoBackupSheetChoice { cloud, local };
enum class ChangesSheetChoice { enableAuto, saveNow };
enum class TargetMenuChoice { change, restore, share, reveal };

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is passed along because ICU's buffer need not end in a zero. QString copies the
    // text, so the ICU string may go afterwards.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

void toast(QWidget *context, const QString &text)
{
    if (context)
        facetkit::showAppToast(context, text);
}

// A step that failed, in the log and to the user as a file that could not
// be opened.
void tellOpenFailed(QWidget *context, const QString &step, std::exception_ptr failure)
{
    platform::logFailureTraced(step, failure);
    if (context)
        toast(context, AppLocalizations::of(context).fileOpenFailed());
}

// The copy as a local file, handed to `use` while the screen lives; a
// failure is told as a file that could not be opened.
QCoro::Task<void> withLocalCopy(QPointer<DataScreen> self, BackupCopy copy, QString step,
                                std::function<QCoro::Task<void>(QString file)> use)
{
    std::exception_ptr failure;
    try {
        // `use` is a parameter and so lives in this coroutine's frame until the end. That matters
        // because the callers pass lambdas that are coroutines themselves: they read their
        // captures from the closure, which has to outlast them.
        auto materializing = BackupStore::materialize(copy);
        const QString file = co_await std::move(materializing);
        if (!self)
            co_return;
        auto acting = use(file);
        co_await std::move(acting);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the screen has gone, the null pointer makes tellOpenFailed() write the log and leave out
    // the toast.
    if (failure)
        tellOpenFailed(self, step, failure);
}

// The screen whose actions the backup chord runs: the newest one made. A
// screen that goes empties the hooks whoever set them last.
void fillHooks(DataScreen *screen)
{
    // The hooks outlive any one screen, so they hold it weakly and do nothing once it has gone.
    // They need no check of the page's state, since create() and importAction() turn down a call
    // that comes at the wrong time.
    QPointer<DataScreen> guard(screen);
    DataScreenHooks::saveHook() = [guard] {
        if (guard)
            platform::spawn(guard->create(), QStringLiteral("[DataScreen] save"));
    };
    DataScreenHooks::importHook() = [guard] {
        if (guard)
            platform::spawn(guard->importAction(), QStringLiteral("[DataScreen] import"));
    };
}

// A two-button choice sheet: a title, a message, a filled and an outlined
// button; Enter answers `enterAnswer`, Escape nothing.
template <typename T>
QWidget *buildChoiceSheet(const QString &title, const QString &message, QList<std::tuple<QString, QString, T, bool>> buttons,
                          T enterAnswer)
{
    // The handle is made before the sheet because each button's action needs something to close,
    // and the sheet can only be built around finished buttons.
    const SheetHandle ref = makeSheetHandle();
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QLabel *titleLabel = facetkit::sheetLabel(title, facetkit::TextRole::titleLarge, 600,
                                              facetkit::ColorSpec{platform::ui::ColorRole::onSurface});
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    QLabel *text = facetkit::sheetLabel(message, facetkit::TextRole::bodyMedium, -1,
                                        facetkit::ColorSpec{platform::ui::ColorRole::onSurfaceVariant});
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // The list may also hold a single button, as showChangesSheet() passes it while autosave is
    // on. The cast gives both branches the common base type.
    for (const auto &[objectName, label, answer, filled] : buttons) {
        facetkit::ActionButton *button = filled ? static_cast<facetkit::ActionButton *>(new facetkit::PrimaryButton(label))
                                                : new facetkit::SecondaryButton(label);
        button->setObjectName(objectName);
        button->setAction(closeSheetWith(ref, answer));
        column->addWidget(button);
    }
    return answeringSheet(ref, enterAnswer, new facetkit::AppBottomSheetBody(content));
}

// A row's tap: runs the screen's action while the screen lives.
std::function<void()> spawnAction(QPointer<DataScreen> self, QCoro::Task<void> (DataScreen::*action)(),
                                  const char *what)
{
    // `what` is kept as a bare pointer and read at the time of the tap, so callers must pass a
    // string literal. The screen is held weakly because a tap may still arrive while the page is
    // being torn down.
    return [self, action, what] {
        if (self)
            platform::spawn((self->*action)(), QStringLiteral("[DataScreen] ") + QString::fromLatin1(what));
    };
}

QWidget *valueRow(const QString &title, const QString &value, const char *objectName)
{
    facetkit::SettingsListRowOptions options;
    options.title = title;
    options.value = value;
    auto *row = new facetkit::SettingsListRow(options);
    row->setObjectName(QString::fromLatin1(objectName));
    return row;
}

} // namespace

DataScreen::DataScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dataScreen"));
    const facetkit::DataScreenStyle &style = facetkit::st::dataScreen();
    auto *inner = new QWidget;
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(style.padding);
    m_column->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("dataScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new facetkit::ContentWidthLimiter(inner, style.maxWidth));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // The colours are asked for on each call, since the same style gives other values after a
    // theme change. Each nested widget is filled on its own, down to the column inside the width
    // limiter.
    const auto applyColors = [this, scroll, inner] {
        const QColor background = facetkit::st::dataScreen().background.color();
        platform::ui::fillBackground(this, background);
        platform::ui::fillBackground(scroll->viewport(), background);
        platform::ui::fillBackground(scroll->widget(), background);
        platform::ui::fillBackground(inner, background);
    };
    applyColors();
    // A new theme needs both steps: the backgrounds belong to widgets that stay, while the rows
    // and buttons are made again by rebuild().
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this, applyColors] {
        applyColors();
        rebuild();
    });
    // Each change of the backup revision starts a reload, even while another is running. The
    // ticket taken in reload() sorts out which one counts.
    connect(&AppFlags::backupRevision(), &platform::Revision::changed, this,
            [this] { platform::spawn(reload(), QStringLiteral("[DataScreen] reload")); });
    followLanguage(this, [this] { rebuild(); });
    fillHooks(this);
    // The page is drawn at once from the initial state, and the reload, which has to wait for the
    // stores, fills in the real values later.
    rebuild();
    platform::spawn(reload(), QStringLiteral("[DataScreen] reload"));
}

DataScreen::~DataScreen()
{
    DataScreenHooks::saveHook() = nullptr;
    DataScreenHooks::importHook() = nullptr;
}

// Saving makes sense when something has changed or when there is no copy yet. With 0 changes and a
// copy in place the answer is no; with 0 changes and no copy it is yes. While busy it is always
// no, so create() has to ask before it sets the flag.
bool DataScreen::canSave() const
{
    return !m_state.busy && (m_state.changes > 0 || !m_state.copy);
}

// Writes a date and time in the order and with the separators of the app's language, which may
// differ from the system's. If ICU has no data for it, Qt's short format in the default locale
// takes over.
QString DataScreen::formatDate(const QDateTime &time, const QString &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray id = l10n::formatLocaleId(localeName);
    const icu::Locale locale(id.constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
    // yMMMdHm names only the parts wanted: year, short month, day, hours from 0 to 23 and minutes.
    // The generator arranges them for the locale, with the month first in American English and the
    // day first in German. ICU calls do nothing once the status holds an error, so the single
    // check further down covers this step too.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMMdHm"), status);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
    icu::UnicodeString out;
    // The value counts milliseconds from the epoch in UTC, and the formatter converts it to the
    // default time zone itself. Only the Qt fallbacks need toLocalTime().
    format.format(UDate(time.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

// Groups the digits as the language does, so 1234567 reads 1,234,567 in English. If ICU fails, the
// plain digits are shown.
QString DataScreen::formatCount(qint64 count, const QString &localeName)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray id = l10n::formatLocaleId(localeName);
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale(id.constData()), status));
    if (U_FAILURE(status))
        return QString::number(count);
    icu::UnicodeString out;
    format->format(int64_t(count), out);
    return fromIcu(out);
}

void DataScreen::setBusy(bool busy)
{
    // Setting the same value again would rebuild the whole page for nothing. A real change has to
    // rebuild, because the buttons get or lose their actions only when they are made.
    if (m_state.busy == busy)
        return;
    m_state.busy = busy;
    rebuild();
}

QCoro::Task<void> DataScreen::reload()
{
    // Everything is collected in locals and written to m_state in one go at the end. The page
    // therefore never shows half of an old state and half of a new one, and nothing of the screen
    // is touched while waiting.
    QPointer<DataScreen> self(this);
    // Reloads may overlap and finish in any order. If the second starts before the first is done,
    // the first finds at the end that its ticket is no longer the latest and drops its result.
    const quint64 generation = m_reload.next();
    const qint64 changes = AppFlags::backupChangeCount();
    auto copying = BackupStore::targetInfo();
    std::optional<BackupCopy> copy = co_await std::move(copying);
    const bool custom = BackupStore::hasCustomDir();
    const QString name = copy ? copy->name : BackupStore::targetDisplayName();
    auto revealing = BackupStore::revealTarget();
    std::optional<QString> reveal = co_await std::move(revealing);
    ArchiveStats stats;
    try {
        auto counting = ArchiveStore::instance().stats();
        stats = co_await std::move(counting);
    } catch (...) {
        // Counts that cannot be read are no reason to lose the rest: the reload goes on with
        // default stats, and the backup section is still brought up to date.
        platform::logFailure(QStringLiteral("[DataScreen] stats"), std::current_exception());
    }
    const bool autosave = AppFlags::autoBackupEnabled();
    const bool failed = AppFlags::autoBackupError();
    if (!self || !self->m_reload.isLatest(generation))
        co_return;
    State &state = self->m_state;
    state.changes = changes;
    state.copy = std::move(copy);
    state.customTarget = custom;
    state.targetName = name;
    state.revealFolder = std::move(reveal);
    state.stats = stats;
    state.autosave = autosave;
    state.autosaveFailed = failed;
    self->rebuild();
}

void DataScreen::rebuild()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addInformationSection(column);
    addBackupSection(column);

    // The new content takes the old one's place in the column, and the stretch that pushes it to
    // the top is added only the first time. The old content is hidden at once but deleted later,
    // because this call often comes from the tap of a row or button inside it, which must survive
    // its own handler.
    if (m_content) {
        m_column->replaceWidget(m_content, content);
        m_content->hide();
        m_content->deleteLater();
    } else {
        m_column->addWidget(content);
        m_column->addStretch(1);
    }
    m_content = content;
}

// What the archive holds, the data folder and the restore button.
void DataScreen::addInformationSection(QVBoxLayout *column)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::DataScreenStyle &style = facetkit::st::dataScreen();
    const QString locale = l10n.localeName();
    QPointer<DataScreen> self(this);

    QList<QWidget *> infoRows;
    infoRows << valueRow(l10n.infoChats(), formatCount(m_state.stats.chats, locale), "dataChats");
    infoRows << valueRow(l10n.infoMessages(), formatCount(m_state.stats.messages, locale), "dataMessages");
    infoRows << valueRow(l10n.infoFiles(), formatCount(m_state.stats.files, locale), "dataFiles");
    {
        facetkit::SettingsListRowOptions options;
        options.title = l10n.openDataFolder();
        options.leadingIcon = QStringLiteral("folder_open");
        options.showChevron = true;
        options.onTap = spawnAction(self, &DataScreen::openDataFolder, "open data folder");
        auto *row = new facetkit::SettingsListRow(options);
        row->setObjectName(QStringLiteral("dataOpenFolder"));
        infoRows << row;
    }
    column->addWidget(facetkit::settingsListSection(l10n.infoSection(), infoRows));
    column->addSpacing(style.buttonGap);
    auto *restore = new facetkit::PrimaryButton(l10n.restoreFromBackup());
    restore->setObjectName(QStringLiteral("dataRestore"));
    // While the page is busy the button is made without an action. The lambda reads its capture
    // only before it waits: importAction() sets the busy flag, which rebuilds the page and removes
    // this very button while the action is still running.
    if (!m_state.busy)
        restore->setAsyncAction([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->importAction();
        });
    column->addWidget(restore);
    column->addSpacing(style.sectionGap);
}

// The backup file, its state and settings, and the save button.
void DataScreen::addBackupSection(QVBoxLayout *column)
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::DataScreenStyle &style = facetkit::st::dataScreen();
    const QString locale = l10n.localeName();
    QPointer<DataScreen> self(this);

    QList<QWidget *> backupRows;
    // An error left over from earlier autosaves is of no interest once autosave is off, so both
    // flags must be set for this row to appear.
    if (m_state.autosave && m_state.autosaveFailed) {
        facetkit::SettingsListRowOptions options;
        options.title = l10n.autoBackupFailed();
        options.leadingIcon = QStringLiteral("error_outline");
        options.destructive = true;
        options.showChevron = true;
        options.onTap = spawnAction(self, &DataScreen::openTargetMenu, "target menu");
        auto *row = new facetkit::SettingsListRow(options);
        row->setObjectName(QStringLiteral("dataAutosaveFailed"));
        backupRows << row;
    }
    backupRows << backupTargetRow();
    backupRows << valueRow(l10n.backupFileModified(),
                           m_state.copy ? formatDate(m_state.copy->modified, locale) : l10n.backupNever(),
                           "dataModified");
    if (m_state.copy)
        backupRows << valueRow(l10n.backupFileSize(), fileSizeRun(m_state.copy->size), "dataSize");
    // The badge takes an int while the count has 64 bits, so a larger count is capped at INT_MAX
    // instead of wrapping round to a negative number.
    if (m_state.changes > 0) {
        facetkit::SettingsListRowOptions options;
        options.title = l10n.backupChangesSince();
        options.trailing = new facetkit::BadgeCapsule(int(std::min<qint64>(m_state.changes, INT_MAX)),
                                                      facetkit::ColorSpec{platform::ui::ColorRole::surface});
        options.showChevron = true;
        options.onTap = spawnAction(self, &DataScreen::showChangesSheet, "changes sheet");
        auto *row = new facetkit::SettingsListRow(options);
        row->setObjectName(QStringLiteral("dataChanges"));
        backupRows << row;
    }
    if (m_state.customTarget) {
        facetkit::SettingsListRowOptions options;
        options.title = l10n.backupTargetUseDefault();
        options.showChevron = true;
        options.onTap = spawnAction(self, &DataScreen::useDefaultTarget, "default target");
        auto *row = new facetkit::SettingsListRow(options);
        row->setObjectName(QStringLiteral("dataUseDefault"));
        backupRows << row;
    }
    backupRows << autosaveRow();
    column->addWidget(facetkit::settingsListSection(l10n.backupSection(), backupRows));
    column->addSpacing(style.buttonGap);
    auto *save = new facetkit::PrimaryButton(l10n.backupSaveAction());
    save->setObjectName(QStringLiteral("dataSave"));
    save->setToolTip(QStringLiteral("Ctrl+S"));
    // canSave() is asked here for the button and again in create(), because the save hook and the
    // changes sheet reach create() without passing this button.
    if (canSave())
        save->setAsyncAction([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->create();
        });
    column->addWidget(save);

    // The hint is for someone who has no backup and has chosen no place for one. With a chosen
    // place but no copy, the target row already says that the file is missing.
    if (!m_state.copy && !m_state.customTarget) {
        column->addSpacing(style.sectionGap);
        QLabel *hint = facetkit::sheetLabel(l10n.backupEmpty(), style.hintRole, -1, style.hint);
        hint->setObjectName(QStringLiteral("dataEmptyHint"));
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
    }
}

// Where the backup goes, or that the chosen file is gone.
QWidget *DataScreen::backupTargetRow()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const bool missing = m_state.customTarget && !m_state.copy;
    QString subtitle;
    // The order matters, from the surest answer to the vaguest. A chosen target without a copy is
    // reported as missing; otherwise the copy's own path wins. With neither, the folder and name
    // are joined, so /backups and a.cvb give /backups/a.cvb. A content: address is an Android
    // document URI, not a folder path to which a name could be added, so then the name stands
    // alone. Only the missing text, being a sentence, is left without the direction marks below.
    if (missing)
        subtitle = l10n.backupTargetMissing();
    else if (m_state.copy && m_state.copy->file)
        subtitle = *m_state.copy->file;
    else if (!m_state.revealFolder || m_state.revealFolder->startsWith(QStringLiteral("content:")))
        subtitle = m_state.targetName;
    else
        subtitle = *m_state.revealFolder + QLatin1Char('/') + m_state.targetName;
    facetkit::SettingsListRowOptions options;
    options.title = l10n.backupFileName();
    // A path reads left to right in every language.
    options.subtitle = missing ? subtitle : QChar(0x2066) + subtitle + QChar(0x2069);
    // A chosen target with no folder to show gets the cloud icon; every other case is drawn as a
    // file.
    options.leadingIcon = m_state.customTarget && !m_state.revealFolder ? QStringLiteral("cloud")
                                                                         : QStringLiteral("description");
    options.destructive = missing;
    options.showChevron = true;
    options.onTap = spawnAction(QPointer<DataScreen>(this), &DataScreen::openTargetMenu, "target menu");
    auto *row = new facetkit::SettingsListRow(options);
    row->setObjectName(QStringLiteral("dataTarget"));
    return row;
}

QWidget *DataScreen::autosaveRow()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QPointer<DataScreen> self(this);
    const bool on = m_state.autosave;
    // The switch shows what is stored: turning autosave on may first ask
    // where to keep the copies, and until that is answered it is off.
    auto holder = std::make_shared<QPointer<facetkit::SettingsSwitch>>();
    // The callback has to reach the switch it is handed to, which does not exist yet at this
    // point. It goes through a shared holder that is filled right after the switch is made, and
    // the QPointer inside owns nothing. The switch is first put back to the stored value, and only
    // toggleAutoBackup() brings the new one, by way of a rebuild.
    auto *toggle = new facetkit::SettingsSwitch(on, [self, holder, on](bool value) {
        if (*holder)
            (*holder)->setValue(on);
        if (self)
            platform::spawn(self->toggleAutoBackup(value), QStringLiteral("[DataScreen] autosave"));
    });
    *holder = toggle;
    toggle->setObjectName(QStringLiteral("dataAutosaveSwitch"));
    facetkit::SettingsListRowOptions options;
    options.title = l10n.autoBackupTitle();
    options.trailing = toggle;
    // A tap on the row counts as flipping the switch, so it asks for the opposite of the value the
    // row was built with.
    options.onTap = [self, on] {
        if (self)
            platform::spawn(self->toggleAutoBackup(!on), QStringLiteral("[DataScreen] autosave"));
    };
    auto *row = new facetkit::SettingsListRow(options);
    row->setObjectName(QStringLiteral("dataAutosave"));
    return row;
}

QCoro::Task<void> DataScreen::create()
{
    if (!canSave())
        co_return;
    QPointer<DataScreen> self(this);
    // The page stays busy until the reload after the write has finished too. Until then m_state
    // still holds the old count of changes, and a second save would pass canSave().
    setBusy(true);
    std::exception_ptr failure;
    bool targetFailure = false;
    try {
        auto writing = BackupStore::createLocalCopy();
        co_await std::move(writing);
    } catch (const platform::StateError &) {
        // The failure is only noted here, because co_await is not allowed inside a handler and the
        // reload that follows has to wait. A StateError is kept apart as trouble with the target
        // itself.
        failure = std::current_exception();
        targetFailure = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(self);
    if (!failure) {
        toast(self, l10n.backupCreatedToast());
        auto reloading = self->reload();
        co_await std::move(reloading);
    } else if (targetFailure) {
        platform::logFailureTraced(QStringLiteral("[DataScreen] target write"), failure);
        // After trouble with the target the message depends on whether the user chose the place.
        // The reload then lets the target row show how things stand now; other failures leave the
        // state as it was.
        toast(self, BackupStore::hasCustomDir() ? l10n.backupTargetMissing() : l10n.fileSaveFailed());
        auto reloading = self->reload();
        co_await std::move(reloading);
    } else {
        platform::logFailureTraced(QStringLiteral("[DataScreen] create"), failure);
        toast(self, l10n.fileSaveFailed());
    }
    // The pointer is checked once more, since the page may have closed during the reload.
    if (self)
        self->setBusy(false);
}

QCoro::Task<void> DataScreen::importAction()
{
    if (m_state.busy)
        co_return;
    QPointer<DataScreen> self(this);
    setBusy(true);
    std::exception_ptr failure;
    // The reload is inside the try as well, so a failure there is told in the same way as one of
    // the import. It also runs if the import ended without a result.
    try {
        auto importing = importBackupWithSourceChoice(this);
        co_await std::move(importing);
        if (self) {
            auto reloading = self->reload();
            co_await std::move(reloading);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The page is released first, so its buttons work again by the time the message appears.
    if (self)
        self->setBusy(false);
    if (failure)
        tellOpenFailed(self, QStringLiteral("[DataScreen] import"), failure);
}

QCoro::Task<std::optional<int>> DataScreen::showAutoBackupSheet()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // The texts are fetched beforehand and copied into the builder, which then depends on neither
    // the screen nor its language. Enter gives the same answer as the filled cloud button.
    const QString title = l10n.autoBackupSheetTitle();
    const QString message = l10n.autoBackupSheetMessage();
    const QString cloud = l10n.autoBackupSheetCloud();
    const QString local = l10n.autoBackupSheetKeepLocal();
    auto showing = facetkit::showAppBottomSheet<int>(this, [=](QWidget *) {
        return buildChoiceSheet<int>(title, message,
                                     {{QStringLiteral("autoBackupCloud"), cloud, int(AutoBackupSheetChoice::cloud), true},
                                      {QStringLiteral("autoBackupLocal"), local, int(AutoBackupSheetChoice::local), false}},
                                     int(AutoBackupSheetChoice::cloud));
    });
    co_return co_await std::move(showing);
}

QCoro::Task<void> DataScreen::toggleAutoBackup(bool value)
{
    QPointer<DataScreen> self(this);
    // Only turning autosave on without a chosen place needs a question. Turning it off, or on with
    // a place already set, goes straight to the flag below, and so does the answer to keep the
    // copies local.
    if (value && !BackupStore::hasCustomDir()) {
        auto asking = showAutoBackupSheet();
        const std::optional<int> choice = co_await std::move(asking);
        if (!self || !choice) {
            if (self)
                self->rebuild(); // the switch shows the stored value again
            co_return;
        }
        // Nothing is switched on here. pickBackupFile(true) sets the flag itself through
        // finishAdopt() once a file has been taken, so closing the file dialog leaves autosave
        // off.
        if (*choice == int(AutoBackupSheetChoice::cloud)) {
            auto picking = self->pickBackupFile(true);
            co_await std::move(picking);
            co_return;
        }
    }
    // The state is changed and drawn before the flag is stored, so the switch moves at once
    // instead of waiting for a reload.
    m_state.autosave = value;
    rebuild();
    AppFlags::setAutoBackupEnabled(value);
    if (!value)
        co_return;
    // A first copy is written straight away, so that one exists before the next change comes.
    auto saving = AutoBackupService::instance().save();
    co_await std::move(saving);
    if (!self)
        co_return;
    auto offering = maybeOfferHideDataTab(self);
    co_await std::move(offering);
}

QCoro::Task<void> DataScreen::pickBackupFile(bool enableAutoBackup)
{
    if (m_state.busy)
        co_return;
    QPointer<DataScreen> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        auto picking = getSaveLocation(BackupStore::kFileName, {AcceptedTypeGroup{QStringLiteral("Corvane Backup"), {QStringLiteral("cvb")}}},
                                       m_state.revealFolder, QStringLiteral("cvb"));
        const std::optional<QString> chosen = co_await std::move(picking);
        // A closed dialog gives no path and changes nothing. If the page went away while the
        // dialog was open, the chosen file is not adopted either.
        if (chosen && self) {
            const QString path = ensureCvbExtension(*chosen);
            auto adopting = BackupStore::adoptCustomTarget(path);
            const bool ok = co_await std::move(adopting);
            if (self) {
                auto finishing = self->finishAdopt(ok, enableAutoBackup);
                co_await std::move(finishing);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        tellOpenFailed(self, QStringLiteral("[DataScreen] pick backup file"), failure);
    if (self)
        self->setBusy(false);
}

QCoro::Task<void> DataScreen::finishAdopt(bool ok, bool enableAutoBackup)
{
    QPointer<DataScreen> self(this);
    // The flag is set before the reload below, which reads it back into m_state; the other way
    // round the switch would still show off. If the target could not be adopted, the flag keeps
    // its value.
    if (ok && enableAutoBackup)
        AppFlags::setAutoBackupEnabled(true);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    toast(this, ok ? l10n.backupCreatedToast() : l10n.fileSaveFailed());
    auto reloading = reload();
    co_await std::move(reloading);
    if (ok && enableAutoBackup && self) {
        auto offering = maybeOfferHideDataTab(self);
        co_await std::move(offering);
    }
}

QCoro::Task<void> DataScreen::useDefaultTarget()
{
    // The stored choice is cleared first, so that the reload describes the default target that now
    // applies.
    AppFlags::setBackupDir(std::nullopt);
    auto reloading = reload();
    co_await std::move(reloading);
}

QCoro::Task<void> DataScreen::showChangesSheet()
{
    QPointer<DataScreen> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const QString title = l10n.backupChangesSince();
    const QString message = l10n.backupChangesSheetMessage();
    const QString enable = l10n.enableAutoBackupAction();
    const QString save = l10n.backupSaveAction();
    const bool autosave = m_state.autosave;
    auto showing = facetkit::showAppBottomSheet<int>(this, [=](QWidget *) {
        // With autosave already on there is nothing to enable, so saving is the only button and
        // also the answer to Enter. Otherwise enabling autosave is the filled button and saving
        // comes second.
        if (autosave)
            return buildChoiceSheet<int>(title, message,
                                         {{QStringLiteral("changesSave"), save, int(ChangesSheetChoice::saveNow), true}},
                                         int(ChangesSheetChoice::saveNow));
        return buildChoiceSheet<int>(title, message,
                                     {{QStringLiteral("changesEnable"), enable, int(ChangesSheetChoice::enableAuto), true},
                                      {QStringLiteral("changesSave"), save, int(ChangesSheetChoice::saveNow), false}},
                                     int(ChangesSheetChoice::enableAuto));
    });
    const std::optional<int> choice = co_await std::move(showing);
    if (!self || !choice)
        co_return;
    // Enabling goes through toggleAutoBackup(), which may open a second sheet to ask for the
    // place. Saving goes through create(), which does nothing if the changes were saved while this
    // sheet was open.
    if (*choice == int(ChangesSheetChoice::enableAuto)) {
        auto toggling = self->toggleAutoBackup(true);
        co_await std::move(toggling);
    } else {
        auto creating = self->create();
        co_await std::move(creating);
    }
}

QCoro::Task<void> DataScreen::openTargetMenu()
{
    QPointer<DataScreen> self(this);
    // The copy is taken as it is when the menu opens. Restore, share and show in folder are
    // offered only if it exists, so the cases below may use it without a check, even if a reload
    // replaces m_state.copy while the menu is open.
    const std::optional<BackupCopy> copy = m_state.copy;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QList<std::tuple<QString, QString, TargetMenuChoice, const char *>> entries;
    entries.append({QStringLiteral("edit"), l10n.backupTargetChange(), TargetMenuChoice::change, "targetChange"});
    if (copy) {
        entries.append({QStringLiteral("settings_backup_restore"), l10n.restoreBackupAction(), TargetMenuChoice::restore,
                        "targetRestore"});
        entries.append({QStringLiteral("share"), l10n.share(), TargetMenuChoice::share, "targetShare"});
        // Only a copy that is a local file has a place in the file manager.
        if (copy->file)
            entries.append({QStringLiteral("folder_open"), l10n.showInFolder(), TargetMenuChoice::reveal, "targetReveal"});
    }
    auto showing = facetkit::showAppBottomSheet<int>(this, [entries](QWidget *) -> QWidget * {
        QList<QWidget *> items;
        // The items get the handle while it is still empty. It is filled with the menu at the end,
        // before anyone can tap an item.
        const SheetHandle ref = makeSheetHandle();
        for (const auto &[icon, label, choice, objectName] : entries) {
            const int value = int(choice);
            auto *item = new facetkit::AppBottomSheetMenuItem(icon, label, closeSheetWith(ref, value));
            item->setObjectName(QString::fromLatin1(objectName));
            items.append(item);
        }
        auto *menu = new facetkit::AppBottomSheetMenu(QString(), items);
        menu->setObjectName(QStringLiteral("dataTargetMenu"));
        *ref = menu;
        return menu;
    });
    const std::optional<int> choice = co_await std::move(showing);
    if (!self || !choice)
        co_return;
    switch (TargetMenuChoice(*choice)) {
    case TargetMenuChoice::change: {
        auto picking = self->pickBackupFile(false);
        co_await std::move(picking);
        break;
    }
    case TargetMenuChoice::restore: {
        auto restoring = self->restore(*copy);
        co_await std::move(restoring);
        break;
    }
    case TargetMenuChoice::share: {
        auto sharing = self->share(*copy);
        co_await std::move(sharing);
        break;
    }
    case TargetMenuChoice::reveal: {
        std::exception_ptr failure;
        try {
            auto revealing = revealInFileManager(*copy->file, true);
            co_await std::move(revealing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            tellOpenFailed(self, QStringLiteral("[DataScreen] show in folder"), failure);
        break;
    }
    }
}

QCoro::Task<void> DataScreen::share(BackupCopy copy)
{
    QPointer<DataScreen> self(this);
    // The name is saved before `copy` is moved away in the next statement. It is sent along as an
    // override, so the receiver sees the backup's name whatever the local file is called.
    const QString name = copy.name;
    auto sharing = withLocalCopy(self, std::move(copy), QStringLiteral("[DataScreen] share"),
                                 [self, name](QString file) -> QCoro::Task<void> {
                                     ShareContent content;
                                     content.files = {ShareFile{file, QStringLiteral("application/octet-stream")}};
                                     content.fileNameOverrides = {name};
                                     auto showing = systemShare(self, content);
                                     co_await std::move(showing);
                                 });
    co_await std::move(sharing);
}

QCoro::Task<void> DataScreen::restore(BackupCopy copy)
{
    QPointer<DataScreen> self(this);
    auto restoring = withLocalCopy(self, std::move(copy), QStringLiteral("[DataScreen] restore"),
                                   [self](QString file) -> QCoro::Task<void> {
                                       auto importing = importBackup(self, file);
                                       co_await std::move(importing);
                                   });
    co_await std::move(restoring);
    // withLocalCopy() has already dealt with any failure, so the reload runs whether the restore
    // worked or not.
    if (self) {
        auto reloading = self->reload();
        co_await std::move(reloading);
    }
}

QCoro::Task<void> DataScreen::openDataFolder()
{
    QPointer<DataScreen> self(this);
    std::exception_ptr failure;
    try {
        auto rooting = ArchiveStore::instance().root();
        const QString root = co_await std::move(rooting);
        auto revealing = revealInFileManager(root, false);
        co_await std::move(revealing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both steps, finding the folder and showing it, end here when they fail. If the page has
    // closed by then, only the log is written.
    if (failure)
        tellOpenFailed(self, QStringLiteral("[DataScreen] open data folder"), failure);
}

} // namespace corvane
