#pragma once

// What a chat sends besides text: a picked file, a camera capture and a
// voice message, each sealed into a container for the peer; and how camera
// and microphone problems reach the user.

#include "app/services/audio_recorder_service.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvane {

class ChatScreen;

// The name a capture is sent under: `prefix` + "_" + yyyyMMdd + "_" +
// HHmmss of `localTime` + the extension of the captured file's last path
// segment (from its last "." on, case kept; none without a dot). Digits
// are ASCII whatever the language.
QString capturedFileName(const QString &prefix, const QDateTime &localTime, const QString &capturedPath);
// "voice_" + yyyyMMdd + "_" + HHmmss + ".m4a".
QString voiceFileName(const QDateTime &localTime);

// The attach menu, a popup at the pointer: Take photo, Record video, File
// and Table (`insertTable`).
QCoro::Task<void> showAttachMenu(QPointer<ChatScreen> screen, std::function<void()> insertTable);

// The open panel, then the file sealed for the chat or, for a container,
// taken in; a container filed under another chat opens that chat.
QCoro::Task<void> pickAndAttachFile(QPointer<ChatScreen> screen);

// The host's capture window, then the capture sent under its dated name.
QCoro::Task<void> capturePhoto(QPointer<ChatScreen> screen);
QCoro::Task<void> captureVideo(QPointer<ChatScreen> screen);

// The captured file, or nothing when the user cancelled or the camera
// failed (told to the user: the access sheet or "Failed to open the file").
QCoro::Task<std::optional<QString>> pickFromCamera(QPointer<QWidget> context, bool video);

// Seals a finished recording for the chat. A recording whose chat is gone
// is deleted, never left behind in clear.
QCoro::Task<void> sendVoice(QPointer<ChatScreen> screen, RecordingResult result);

// A refused microphone: the access sheet; any other failure: the toast
// "Failed to send voice message".
void showVoiceError(QWidget *context, const VoiceRecorderError &error);

// Whether this desktop has privacy panes that "Open Settings" can open.
bool systemSettingsPanesAvailable();

} // namespace corvane
