#pragma once

#include "app/crypto/identity_keys.h"
#include "app/models/contact.h"
#include "app/services/cvf_intake.h"
#include "app/ui/contacts/contacts_source.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace corvane {

class AppLocalizations;

// One line of an intake sheet: a label and its value.
struct IntakeRow {
    QString label;
    QString value;
    friend bool operator==(const IntakeRow &, const IntakeRow &) = default;
};

// "dd.MM.yyyy, HH:mm" (the separator between date and time as given) of
// `sentAt` in `zone`, in ASCII digits whatever the
// language; the year unpadded.
QString intakeDateText(const QDateTime &sentAt, const QTimeZone &zone, QStringView separator = u", ");

// From, To (only with recipients) and Date. The own address reads "You";
// anyone else is named as the chats name them.
QList<IntakeRow> intakeMetaRows(const AppLocalizations &l10n, const QList<Contact> &contacts,
                                const QString &ownAddress, const std::optional<QStringList> &recipients,
                                const QString &sender, const QDateTime &sentAt, const QTimeZone &zone);

// The same over the stored contacts (or `contacts`), in the local time
// zone; empty when `context` went away while they loaded. A failure to read
// the contacts reaches the caller.
QCoro::Task<QList<IntakeRow>> intakeMetaRows(QWidget *context, IdentityKeys keys,
                                             std::optional<QStringList> recipients, QString sender,
                                             QDateTime sentAt, ContactsSource contacts = {});

// What the Message row shows of a message: its text as the bubble reads
// it, without the markdown markers, on one line. Only a bounded start of a
// huge message is read.
QString intakeMessagePreview(const QString &text);

// `text` cut to what `lines` lines of `width` show in `font`, the last line
// ending in an ellipsis when something was left out. Only a bounded start
// of the text is ever laid out, so a huge message costs no more than a
// short one.
QString elideToLines(const QString &text, const QFont &font, int width, int lines);

// The content of the intake sheet (a widget the sheet shows).
QWidget *buildIntakeSheet(QWidget *context, const QString &firstLabel, const QList<IntakeRow> &rows,
                          const QString &secondLabel, const QString &title);

// Shows the intake sheet: true for the first button (or Enter), false for
// the second, nothing when it was closed another way.
QCoro::Task<std::optional<bool>> showIntakeSheet(QWidget *context, QString firstLabel, QList<IntakeRow> rows,
                                                 QString secondLabel, QString title);

// The information sheet of an intake that failed: the message, the error
// icon in red and the close button; completes when it closes.
QCoro::Task<void> showIntakeErrorSheet(QWidget *context, QString message);

// Where the envelope intake reads from; empty members use the stores.
struct EnvelopeImportSources {
    std::function<QCoro::Task<EnvelopeIntake>(QString text, IdentityKeys keys)> intake;
    ContactsSource contacts;
};

// Takes in the envelope in `text` and shows what arrived. Refusals and
// failures of the intake are told to the user (a toast for a refused
// sender, an information sheet else), unless `fromAutoScan`, which keeps
// the whole operation silent and also skips an envelope stored before.
// Answers the peer when the user chose to go to the message (a request is
// then left for that peer's chat screen); nothing otherwise. Failures after
// the message was stored (the contacts, the sheet) reach the caller.
QCoro::Task<std::optional<QString>> importEnvelope(QWidget *context, QString text, IdentityKeys keys,
                                                   bool fromAutoScan = false, EnvelopeImportSources sources = {});

} // namespace corvane
