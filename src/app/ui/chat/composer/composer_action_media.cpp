/*
 * Brings photos, videos, voice recordings and picked files from the composer into a chat and
 * explains what went wrong when that fails. The attach menu starts the work as separate tasks;
 * both camera entries run through one path that waits for a captured file, names it by local time
 * and has it encrypted for the peer. Voice recordings end in the same encryption call. The chat
 * screen is held by a guarded pointer, because it can close during a wait, and a capture or
 * recording that comes back to a closed screen is deleted. Refused access leads to a sheet, other
 * failures to a toast.
 */
#include "app/ui/chat/composer/composer_action_media.h"

#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/macos_camera_capture.h"
#include "app/ui/chat/intake/chat_files.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/shared/screen_bar.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/clock.h"
#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QDebug>
#include <QFile>

namespace corvane {

namespace {

// Pads each part after the year to two digits, so names with the same prefix sort by time: 7
// March, 09:05:02 ends in 0307_090502. The values are plain digits, so no inserted text can be
// taken for a marker by the next arg().
QString stamp(const QDateTime &localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // arg() of a number writes ASCII digits in every locale.
    return QStringLiteral("%1%2%3_%4%5%6")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QDateTime localNow()
{
    // Asks the platform clock, the one the timers use, and converts because file names carry local
    // time.
    return platform::Clock::instance().now().toLocalTime();
}

QString titleOf(const ChatScreen &screen)
{
    return chatTitle(&screen, screen.contacts(), screen.ownAddress(), screen.peer());
}

// Any of these spellings counts as a refusal and leads to the access sheet; other codes end in the
// general toast.
bool isCameraPermissionCode(const QString &code)
{
    return code == QLatin1String("permission_denied") || code == QLatin1String("camera_access_denied")
           || code == QLatin1String("cameraPermission");
}

// The access sheet of the camera or the microphone. Where the desktop has
// no privacy pane to open it only explains, with Close.
QCoro::Task<void> showAccessSheet(QWidget *context, QString title, QString message, QString pane)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    facetkit::ConfirmSheetOptions options;
    options.title = std::move(title);
    options.message = std::move(message);
    const bool canOpen = systemSettingsPanesAvailable();
    const QString closeLabel = l10n.close();
    const QString openLabel = l10n.openSystemSettings();
    // Captures copies, so the builder does not depend on the localizations object or on the
    // context.
    auto builder = [closeLabel, openLabel, options, canOpen](QWidget *) -> QWidget * {
        QWidget *sheet = facetkit::buildConfirmSheet(closeLabel, openLabel, options);
        sheet->setObjectName(QStringLiteral("accessSheet"));
        if (!canOpen) {
            // Found by its object name, so that name must stay in step with the confirm sheet.
            if (auto *open = sheet->findChild<QWidget *>(QStringLiteral("confirmButton")))
                open->hide();
        }
        return sheet;
    };
    auto showing = facetkit::showAppBottomSheet<bool>(context, builder);
    const std::optional<bool> answer = co_await std::move(showing);
    // A sheet closed without an answer gives nothing, which is not equal to true, so only the
    // button opens the settings.
    if (answer == true && canOpen)
        openSystemAppSettings(pane);
}

QCoro::Task<void> sendCapturedFile(QPointer<ChatScreen> screen, QString file, QString prefix)
{
    if (!screen) {
        QFile::remove(file);
        co_return;
    }
    EncryptFileOptions options;
    // The capture is an unencrypted file made just for this message, so encryptFileFor is told to
    // delete it.
    options.deleteSource = true;
    options.nameOverride = capturedFileName(prefix, localNow(), file);
    auto sealing = encryptFileFor(screen, screen->keys(), screen->peer(), titleOf(*screen), file, options);
    co_await std::move(sealing);
}

QCoro::Task<void> capture(QPointer<ChatScreen> screen, bool video)
{
    auto picking = pickFromCamera(screen.data(), video);
    const std::optional<QString> file = co_await std::move(picking);
    // Also the case after a failure, which pickFromCamera has already shown to the user.
    if (!file)
        co_return;
    if (!screen) {
        QFile::remove(*file); // a capture of ours that no chat will send
        co_return;
    }
    auto sending = sendCapturedFile(screen, *file, video ? QStringLiteral("video") : QStringLiteral("photo"));
    co_await std::move(sending);
}

} // namespace

QString capturedFileName(const QString &prefix, const QDateTime &localTime, const QString &capturedPath)
{
    // Only the last path segment is searched, so a dot in a folder name is not taken for an
    // extension. "/a.b/clip.1.mov" gives ".mov" with its dot, and "/a.b/clip" gives none.
    const QString segment = capturedPath.section(QLatin1Char('/'), -1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : segment.mid(dot);
    return prefix + QLatin1Char('_') + stamp(localTime) + extension;
}

QString voiceFileName(const QDateTime &localTime)
{
    // The extension is fixed; unlike capturedFileName, this does not look at the recorded file's
    // path.
    return QStringLiteral("voice_") + stamp(localTime) + QStringLiteral(".m4a");
}

// Decides whether the access sheet offers its settings button or only explains.
bool systemSettingsPanesAvailable()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

QCoro::Task<void> showAttachMenu(QPointer<ChatScreen> screen, std::function<void()> insertTable)
{
    if (!screen)
        co_return;
    auto builder = [screen, insertTable](QWidget *) -> QWidget * {
        const AppLocalizations &l10n = AppLocalizations::of(screen);
        QList<QWidget *> items;
        // Each entry spawns its work as a task of its own, so a capture or file pick can outlast
        // the menu and this coroutine. The actions hold the guarded pointer, not the screen
        // itself.
        items.append(closingMenuEntry(QStringLiteral("photo_camera_outlined"), l10n.takePhoto(), "attachTakePhoto",
                                      [screen] {
                                          platform::spawn(capturePhoto(screen), QStringLiteral("[Chat] capture photo"));
                                      }));
        items.append(closingMenuEntry(QStringLiteral("videocam"), l10n.recordVideo(), "attachRecordVideo",
                                      [screen] {
                                          platform::spawn(captureVideo(screen), QStringLiteral("[Chat] capture video"));
                                      }));
        items.append(closingMenuEntry(QStringLiteral("attach_file"), l10n.selectFile(), "attachFile", [screen] {
            platform::spawn(pickAndAttachFile(screen), QStringLiteral("[Chat] attach"));
        }));
        items.append(closingMenuEntry(QStringLiteral("table_chart"), l10n.formatTable(), "attachTable", [insertTable] {
            // Calling an empty std::function would throw, so the entry does nothing without a
            // handler.
            if (insertTable)
                insertTable();
        }));
        auto *menu = new facetkit::AppBottomSheetMenu(l10n.attachMenuTitle(), items);
        menu->setObjectName(QStringLiteral("attachMenu"));
        return menu;
    };
    auto showing = facetkit::showAppBottomSheet<bool>(screen, builder);
    // The answer is ignored, because the entries have acted on their own.
    co_await std::move(showing);
}

QCoro::Task<void> pickAndAttachFile(QPointer<ChatScreen> screen)
{
    if (!screen)
        co_return;
    // Copied before the wait, since the screen may be gone when the answer is compared with it.
    const QString peer = screen->peer();
    auto attaching = attachFile(screen, screen->keys(), peer, titleOf(*screen));
    const std::optional<QString> other = co_await std::move(attaching);
    // Goes on only when the answer names a different chat. The screen is tested before its fields
    // are read, as it may have closed during the wait.
    if (!other || *other == peer || !screen || !screen->fields().onOpenChat)
        co_return;
    auto opening = screen->fields().onOpenChat(*other, std::nullopt);
    co_await std::move(opening);
}

QCoro::Task<void> capturePhoto(QPointer<ChatScreen> screen)
{
    // Not a coroutine itself: it hands back the task of the shared path, where false means photo
    // and true video.
    return capture(std::move(screen), false);
}

QCoro::Task<void> captureVideo(QPointer<ChatScreen> screen)
{
    return capture(std::move(screen), true);
}

QCoro::Task<std::optional<QString>> pickFromCamera(QPointer<QWidget> context, bool video)
{
    const QString what = video ? QStringLiteral("video") : QStringLiteral("photo");
    // The handlers below only note what happened, because co_await is not allowed inside a catch
    // block; the sheet is shown after them.
    std::optional<QString> permissionCode;
    bool failed = false;
    try {
        auto capturing = video ? MacosCameraCapture::captureVideo() : MacosCameraCapture::capturePhoto();
        co_return co_await std::move(capturing);
    } catch (const platform::PlatformException &error) {
        qDebug().noquote() << QStringLiteral("[Chat] capture ") + what + QStringLiteral(" failed: ") + error.message();
        failed = true;
        if (isCameraPermissionCode(error.code()))
            permissionCode = error.code();
    } catch (...) {
        // An absent camera (no handler on the channel) lands here too.
        qDebug().noquote() << QStringLiteral("[Chat] capture ") + what + QStringLiteral(" failed: ")
                                  + platform::describe(std::current_exception());
        failed = true;
    }
    // The failure has been logged by now; without a context there is nowhere to show it.
    if (!failed || !context)
        co_return std::nullopt;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // A refusal gets the sheet in place of the toast, as the user can change it in the settings.
    if (permissionCode) {
        auto asking = showAccessSheet(context, l10n.cameraAccessTitle(), l10n.cameraAccessMessage(),
                                      QStringLiteral("Privacy_Camera"));
        co_await std::move(asking);
        co_return std::nullopt;
    }
    facetkit::showAppToast(context, l10n.fileOpenFailed());
    co_return std::nullopt;
}

QCoro::Task<void> sendVoice(QPointer<ChatScreen> screen, RecordingResult result)
{
    if (!screen) {
        // The user's voice in clear: nothing else would ever clean it up.
        QFile::remove(result.file);
        co_return;
    }
    EncryptFileOptions options;
    // The recording is unencrypted, so its source file is to be deleted here too.
    options.deleteSource = true;
    options.nameOverride = voiceFileName(localNow());
    auto sealing = encryptFileFor(screen, screen->keys(), screen->peer(), titleOf(*screen), result.file, options);
    co_await std::move(sealing);
}

void showVoiceError(QWidget *context, const VoiceRecorderError &error)
{
    // The chat may have closed before the recorder reported the error.
    if (!context)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    if (error.kind() == VoiceRecorderErrorKind::permissionDenied) {
        // Spawned because this function is not a coroutine and cannot wait for the sheet to close.
        platform::spawn(showAccessSheet(context, l10n.microphoneAccessTitle(), l10n.microphoneAccessMessage(),
                                        QStringLiteral("Privacy_Microphone")),
                        QStringLiteral("[Chat] microphone sheet"));
        return;
    }
    // Nothing was recorded, so nothing failed to send: say what is missing.
    facetkit::showAppToast(context, error.noInputDevice() ? l10n.microphoneUnavailable() : l10n.voiceSendFailed());
}

} // namespace corvane
