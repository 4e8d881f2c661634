#pragma once

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvane {

// The question before something is deleted, blocked or wiped: `title`,
// `message` (none when empty), Cancel and a red `confirmLabel`. Answers
// true when confirmed, false when cancelled, nothing when dismissed.
QCoro::Task<std::optional<bool>> confirmDestructive(QWidget *context, QString title, QString message,
                                                    QString confirmLabel);

} // namespace corvane
