#pragma once

// The decrypted copies of file messages that the chat previews and plays:
// made in the media preview cache from the message's stored container, and
// held there while something shows them.
//
// `owner` is the QObject that asked (a bubble, a viewer): once it is gone
// after a wait, nothing more is decrypted for it.

#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace corvane {

// The debug line of a failure: "[component] <step> failed: <error>", a line
// break and the trace.
void logMediaFailure(const QString &component, const QString &step, const std::exception_ptr &error);

// The fraction of a decryption done (0..1).
using MediaProgress = std::function<void(double)>;

// The name of a message's preview file: its file name with "/" and "\"
// made "_", "file" without one.
QString mediaPreviewName(const ChatMessage &message);

// The decrypted file of `message` in the preview cache, holding one more
// reference on the message id that the caller gives back with
// MediaPreviewCache::release. A file still held or left on disk with the
// message's size is reused (progress 1 at once); else the stored container
// is decrypted. Nothing when the container is not on this device or
// `owner` went away; AuthenticationFailure when it is not for these keys.
QCoro::Task<std::optional<QString>> ensureMediaPreviewFile(QObject *owner, IdentityKeys keys, ChatMessage message,
                                                           MediaProgress onProgress, QString peer);

// Decrypts the stored container of `message` into `dest`. Nothing when it is
// not on this device or `owner` went away; failures reach the caller (all
// but AuthenticationFailure are logged).
QCoro::Task<std::optional<QString>> decryptToDest(QObject *owner, IdentityKeys keys, ChatMessage message,
                                                  MediaProgress onProgress, QString dest, QString peer);

// The bytes of an image message, kept in memory by the cache (its decrypted
// file is deleted at once). Nothing when the container is missing, the
// owner went away, or the file is empty or over the cache's limit.
QCoro::Task<std::optional<QByteArray>> ensureMediaPreviewImage(QObject *owner, IdentityKeys keys,
                                                               ChatMessage message, MediaProgress onProgress,
                                                               QString peer);

} // namespace corvane
