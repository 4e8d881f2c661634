#pragma once

#include <QList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace corvane {

// The bar buttons of the shell's screens, in this order: search (only when
// `onSearch` is given), scan a QR code, and the overflow button. A button
// whose action is empty is shown disabled: its screen does not exist yet.
QList<QWidget *> screenBarActions(QWidget *context, std::function<void()> onMore, std::function<void()> onScan,
                                  std::optional<std::function<void()>> onSearch = std::nullopt);

// An entry of an action menu that closes its menu first, then runs its
// action (what every entry of the contacts' menus does).
QWidget *closingMenuEntry(const QString &icon, const QString &label, const char *objectName,
                          std::function<void()> action, bool destructive = false);

// The overflow menu of the shell's bars (the shell, the chats list beside its
// chat, the settings): Contacts and, when `onDelete` is given, a divider and
// a red Delete. Each entry closes the menu, then runs. Shown as a popup at
// the pointer; completes when the menu has closed.
QCoro::Task<void> showShellOverflowMenu(QWidget *context, std::function<void()> onContacts,
                                        std::function<void()> onDelete = {});

} // namespace corvane
