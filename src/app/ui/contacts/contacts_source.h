#pragma once

#include "app/models/contact.h"

#include <QList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// Where a screen reads the stored contacts; tests hand in their own. An
// empty one is the keychain store.
using ContactsSource = std::function<QCoro::Task<QList<Contact>>()>;

} // namespace corvane
