#pragma once

#include "app/models/contact.h"

#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvane {

// Shows a stored contact on the address card, with the favourite star and
// the actions Send message, Edit name, Share and Delete: a centred card in
// a wide window, else a bottom sheet. Completes with the contact as last
// shown when the user chose Send message, and with nothing on any other
// close, a deletion included. Changes made on the card are stored at once;
// the card never reads the store again.
QCoro::Task<std::optional<Contact>> showContactCardSheet(QWidget *context, Contact contact);

// The card's content (for tests and pictures); it closes the route it is on.
QWidget *buildContactCardSheet(const Contact &contact);

} // namespace corvane
