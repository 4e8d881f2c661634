#pragma once

#include "app/crypto/address_text.h"
#include "app/models/contact.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvane {

// Shows an address that is not yet a contact on the address card, with one
// button, Add to contacts (Enter presses it too). Completes with the added
// contact, or with nothing when the sheet was closed without adding.
QCoro::Task<std::optional<Contact>> showContactPreviewSheet(QWidget *context, ParsedAddress parsed);

// The preview's content (for tests and pictures); it closes the route it
// is on with the added contact.
QWidget *buildContactPreviewSheet(const ParsedAddress &parsed);

// Stores a new contact (not a favourite) for `address`. Without a name it
// first asks for one ("Contact name"); a dismissed prompt, or a calling
// screen gone meanwhile, stores nothing and gives nothing.
QCoro::Task<std::optional<Contact>> addContactWithNamePrompt(QWidget *context, QString address,
                                                             std::optional<QString> name = std::nullopt);

} // namespace corvane
