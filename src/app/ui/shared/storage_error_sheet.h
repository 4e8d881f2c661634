#pragma once

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>

namespace corvane {

// The information sheet of a value that could not be stored, naming the
// storage's error (never a secret: the errors of the keychain and the
// preference file carry none). Completes when the user has closed it.
QCoro::Task<void> showStorageAccessError(QWidget *context, std::exception_ptr error);

} // namespace corvane
