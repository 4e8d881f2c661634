#pragma once

#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// The overflow menu of the shell's bars (the shell, the chats list beside its
// chat, the settings): Contacts and, when `onDelete` is given, a divider and
// a red Delete. Each entry closes the menu, then runs. Shown as a popup at
// the pointer; completes when the menu has closed.
QCoro::Task<void> showShellOverflowMenu(QWidget *context, std::function<void()> onContacts,
                                        std::function<void()> onDelete = {});

} // namespace corvane
