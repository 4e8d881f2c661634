#pragma once

// Adding contacts: the add menu, the clipboard and QR roads, and the common
// preview step with its checks (the own address, an existing contact).

#include "app/crypto/address_text.h"
#include "app/crypto/identity_keys.h"
#include "app/models/contact.h"

#include <QList>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace corvane {

using ContactAdded = std::function<void(const Contact &contact)>;
using EnvelopeImported = std::function<void(const QString &peer)>;

// The add menu, titled "Add contact": Paste from clipboard, Scan QR (where
// scanning is supported) and Import from file. Each entry closes the menu
// and starts its flow from `context`; completes when the menu closes.
QCoro::Task<void> showAddContactMenu(QWidget *context, IdentityKeys keys, EnvelopeImported onEnvelopeImported,
                                     ContactAdded onContactAdded);

// The clipboard road: a sealed message goes to the envelope intake (and
// `onEnvelopeImported` with its peer when the user goes to it); half of one
// shows the not-a-secret-message sheet; any other text is previewed when it
// holds an address, else the clipboardNoAddress toast. The text never
// reaches the log.
QCoro::Task<void> addContactFromClipboard(QWidget *context, IdentityKeys keys, EnvelopeImported onEnvelopeImported,
                                          ContactAdded onContactAdded);

// The QR road: a login code starts the companion login; an address is
// previewed; anything else gives the qrNoAddress toast. Closing the scanner
// does nothing.
QCoro::Task<void> addContactFromQr(QWidget *context, IdentityKeys keys, ContactAdded onAdded);

// The common preview step: the own address and an existing contact get a
// toast; anything else the preview sheet. Once added, the contact's chat
// exists (listed at once) and `onAdded` runs while `context` is shown.
QCoro::Task<void> previewParsedAddress(QWidget *context, IdentityKeys keys, ContactAdded onAdded,
                                       ParsedAddress parsed);

} // namespace corvane
