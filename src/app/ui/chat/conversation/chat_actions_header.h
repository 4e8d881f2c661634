#pragma once

// What the chat header's controls do: the title previews the peer, the
// strip adds the peer to the contacts, the more button opens the chat menu.

#include <QPointer>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

class ChatScreen;

// Notes: the own profile card, whose send action closes it and runs
// `focusComposer`. A contact: the contact's card (its Send message focuses
// the composer). Anyone else: the address preview without a name.
QCoro::Task<void> previewPeer(QPointer<ChatScreen> screen, std::function<void()> focusComposer);

// Asks for a name and stores the peer as a contact; the header follows
// through the contacts revision.
QCoro::Task<void> addPeerToContacts(QPointer<ChatScreen> screen);

// The chat menu of `screen` (the chat actions' menu for its peer), Text size
// included. A chat that is gone closes: the pane's close action, then the
// page's pop.
QCoro::Task<void> showChatMenu(QPointer<ChatScreen> screen);

// What runs once the chat of `screen` no longer exists.
std::function<void()> closeGoneChat(QPointer<ChatScreen> screen);

} // namespace corvane
