#pragma once

// Bringing a backup in (the encrypted .cvb container, an archive zip, the
// older JSON form) and writing one out, with the two offers that follow
// them: keeping autosave on a restored file in a cloud folder, and hiding
// the Data tab once autosave is on.

#include "app/models/chat_message.h"
#include "app/models/contact.h"
#include "platform/core/json.h"

#include <QDate>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace corvane {

// How an import treats settings that weaken the profile's protection (a
// lower wipe threshold, a longer relock delay): they are applied only once
// the owner is confirmed. During onboarding no PIN exists yet and the owner
// has just typed the seed phrase, so there the import counts as confirmed.
enum class OwnerCheck { ask, confirmed };

// How the import asks for the owner (confirmOwner); tests put a fake in,
// nullptr restores it.
using OwnerConfirmation = std::function<QCoro::Task<bool>(QWidget *context, QString reason)>;
void setImportOwnerConfirmation(OwnerConfirmation confirm);

// Imports a backup; without `source` the open dialog asks for one. True
// only when something was imported. Reports its own failures in sheets and
// toasts; afterwards it may offer autosave to the restored file.
QCoro::Task<bool> importBackup(QWidget *context, std::optional<QString> source = std::nullopt,
                               OwnerCheck ownerCheck = OwnerCheck::ask);
// The data screen's restore: on this platform the open dialog.
QCoro::Task<bool> importBackupWithSourceChoice(QWidget *context);
QCoro::Task<bool> importBackupContainer(QWidget *context, QString file, OwnerCheck ownerCheck = OwnerCheck::ask);
QCoro::Task<bool> importBackupZip(QWidget *context, QString file, OwnerCheck ownerCheck = OwnerCheck::ask);
// Whether the file's first two bytes are "PK".
QCoro::Task<bool> looksLikeBackupZip(QString file);

// The older JSON form, parsed. Contacts in file order; chats by lower-case
// address.
struct Cv1Backup {
    QList<Contact> contacts;
    std::map<QString, QList<ChatMessage>> chats;
    std::optional<platform::Json> settings;
};
// FormatException "not a corvane backup file" for a wrong top level, type or
// contacts array; an invalid address fails the whole parse too.
Cv1Backup parseCv1Backup(const QString &text);

// An information sheet with `message` and one Continue button (Enter
// presses it). True only when Continue was pressed.
QCoro::Task<bool> showBackupProceedSheet(QWidget *context, QString message);

// Writes a one-off backup to a file the user picks. True when written.
QCoro::Task<bool> exportBackup(QWidget *context);
// The name sealed inside an export: the local date, "2026-03-07".
QString exportFileName(const QDate &day);
// The path with exactly one trailing ".cvb" (its letter case kept).
QString ensureCvbExtension(const QString &path);
// Whether a folder of the path (not its last segment) is a cloud-synced
// one.
bool isCloudFolderPath(const QString &path);
// After a restore from `file`: when it is a .cvb in a cloud folder and
// nothing else is set up, offers to keep autosaving to it.
QCoro::Task<void> maybeOfferCloudBackupTarget(QWidget *context, QString file);
// Once autosave is on: offers, once ever, to hide the Data tab.
QCoro::Task<void> maybeOfferHideDataTab(QWidget *context);

} // namespace corvane
