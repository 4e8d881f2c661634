#pragma once

#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

namespace corvane {

// Forgets addresses entirely: their contacts, chats, archive folders and
// avatars. A repeated address counts once. Stops at the first failing step;
// what it deleted before stays deleted. The blocked list is left alone.
QCoro::Task<void> purgePeers(QStringList addresses);

} // namespace corvane
