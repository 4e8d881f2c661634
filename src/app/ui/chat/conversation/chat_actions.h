#pragma once

// The chat menu and the two confirmations behind it, shared by a chat's
// header and the chats list's row of Notes.

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace corvane {

// The chat menu, a popup at the pointer: Text size (only with
// `onTextScale`), Clear history and, except in Notes, Block and Delete.
// `onGone` runs once the chat no longer exists (blocked or deleted); the
// caller checks there that its screen is still alive.
QCoro::Task<void> showChatMenu(QWidget *context, bool isNotes, std::function<void()> onGone, QString peer,
                               std::function<void()> onTextScale = {});

// Asks, then forgets the peer entirely (contact, chat, archive, avatar) and
// runs `onGone`. A cancel changes nothing; a failing purge reaches the
// caller and `onGone` does not run.
QCoro::Task<void> confirmDeleteChat(QWidget *context, QString peer, std::function<void()> onGone);

// Asks, then deletes the conversation's messages; the chat stays listed.
QCoro::Task<void> confirmClearHistory(QWidget *context, QString peer);

} // namespace corvane
