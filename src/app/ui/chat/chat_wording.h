#pragma once

#include "app/models/chat_message.h"
#include "app/models/contact.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

class QWidget;

namespace corvane {

class AppLocalizations;

// An address of at most 16 characters as it is; a longer one as its first
// 7 characters, "…" and its last 5.
QString shortAddress(const QString &address);

// How a conversation or a person is named everywhere in the chat screens:
// "Notes" for the own address, else the first contact of that address whose
// name is not blank (the name as stored), else the shortened address.
// Addresses are compared as stored.
QString chatTitle(const AppLocalizations &l10n, const QList<Contact> &contacts, const QString &ownAddress,
                  const QString &peer);
QString chatTitle(const QWidget *context, const QList<Contact> &contacts, const QString &ownAddress,
                  const QString &peer);

// The label of a day separator: "Today", "Yesterday" or dd.MM.yyyy in
// ASCII digits. "Yesterday" is the day whose local midnight lies exactly
// 24 hours before today's, so the day after a clock change shows its date.
// `now` is the clock's time.
QString chatDayLabel(const AppLocalizations &l10n, const QDateTime &time, const QDateTime &now);
QString chatDayLabel(const QWidget *context, const QDateTime &time);

// The abbreviated weekday name of `date` in `locale` (the date pattern
// "EEE"), whatever the system's own locale is.
QString abbreviatedWeekday(const QLocale &locale, const QDate &date);

// The time of a chat's last message in the list: HH:mm today, the
// abbreviated weekday (interface language) earlier in the current week
// (weeks start on Monday), else dd.MM.yy. Digits are always ASCII.
QString formatChatListTime(const QDateTime &time, const QDateTime &now, const QLocale &locale);
// With the clock's time and the interface locale.
QString formatChatListTime(const QDateTime &time);

} // namespace corvane
