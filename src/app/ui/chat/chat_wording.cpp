/*
 * Turns addresses, contacts and times into the short texts of the chat screens. The overloads with
 * fewer arguments fetch the localizations, the clock or the interface locale and pass them to the
 * full forms, which take these as arguments but still read the system's time zone through
 * toLocalTime().
 */
#include "app/ui/chat/chat_wording.h"

#include "app/generated/app_localizations.h"
#include "app/l10n/ascii_digits.h"
#include "app/l10n/locale_scope.h"
#include "platform/core/clock.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace corvane {

namespace {

// Adds at most one zero: 7 gives "07", while 123 would stay "123". The callers pass 0 to 99.
void appendTwoDigits(QString &out, int value)
{
    if (value < 10)
        out += QLatin1Char('0');
    out += l10n::AsciiDigits(value).view();
}

// d.m.y with day and month padded to two digits; the year as given.
QString dottedDate(int day, int month, int year, bool twoDigitYear)
{
    QString out;
    out.reserve(10);
    appendTwoDigits(out, day);
    out += QLatin1Char('.');
    appendTwoDigits(out, month);
    out += QLatin1Char('.');
    // The second modulo keeps the result within 0 to 99 for negative years too: 2024 gives 24, and
    // -5 gives 95.
    if (twoDigitYear)
        appendTwoDigits(out, ((year % 100) + 100) % 100);
    else
        out += l10n::AsciiDigits(year).view();
    return out;
}

QDateTime localMidnight(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

QDateTime clockNow()
{
    return platform::Clock::instance().now().toLocalTime();
}

QLocale interfaceLocale()
{
    if (LocaleScope *scope = LocaleScope::current())
        return scope->locale();
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

QString shortAddress(const QString &address)
{
    // The cut form has 7 + 1 + 5 = 13 characters, so it is shorter than any address that gets cut.
    if (address.size() <= 16)
        return address;
    return address.left(7) + QChar(0x2026) + address.right(5);
}

QString chatTitle(const AppLocalizations &l10n, const QList<Contact> &contacts, const QString &ownAddress,
                  const QString &peer)
{
    // Checked before the contacts, so a contact saved under the own address cannot rename Notes.
    if (peer == ownAddress)
        return l10n.notesChatTitle();
    for (const Contact &contact : contacts) {
        if (contact.address == peer && !contact.name.trimmed().isEmpty())
            return contact.name;
    }
    return shortAddress(peer);
}

QString chatTitle(const QWidget *context, const QList<Contact> &contacts, const QString &ownAddress,
                  const QString &peer)
{
    return chatTitle(AppLocalizations::of(context), contacts, ownAddress, peer);
}

QString chatDayLabel(const AppLocalizations &l10n, const QDateTime &time, const QDateTime &now)
{
    // The day is the local one: 22:30 UTC in a zone two hours ahead counts as 00:30 of the next
    // day.
    const QDate day = time.toLocalTime().date();
    const QDateTime dayStart = localMidnight(day);
    const QDateTime todayStart = localMidnight(now.toLocalTime().date());
    if (todayStart == dayStart)
        return l10n.today();
    // addSecs counts elapsed time. After a 23-hour day, today's midnight less 24 hours is 23:00
    // two days back, which matches no midnight.
    if (todayStart.addSecs(-24 * 60 * 60) == dayStart)
        return l10n.yesterday();
    return dottedDate(day.day(), day.month(), day.year(), false);
}

QString chatDayLabel(const QWidget *context, const QDateTime &time)
{
    return chatDayLabel(AppLocalizations::of(context), time, clockNow());
}

QString abbreviatedWeekday(const QLocale &locale, const QDate &date)
{
    // One formatter per locale and thread; the list formats a time per row.
    thread_local std::map<QString, std::unique_ptr<icu::SimpleDateFormat>> formats;
    const QString name = locale.name();
    auto found = formats.find(name);
    if (found == formats.end()) {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray id = name.toLatin1();
        auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEE"),
                                                              icu::Locale(id.constData()), status);
        // A failed formatter is not stored, so the next call tries again; this one gives an empty
        // name.
        if (U_FAILURE(status))
            return QString();
        // The date is formatted at noon in UTC, so the zone of the process
        // never moves it to another day.
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
        found = formats.emplace(name, std::move(format)).first;
    }
    const QDateTime noon(date, QTime(12, 0), Qt::UTC);
    icu::UnicodeString out;
    found->second->format(UDate(noon.toMSecsSinceEpoch()), out);
    // The ICU buffer need not end in a zero, so the length is passed; QString copies the
    // characters before `out` goes away.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString formatChatListTime(const QDateTime &time, const QDateTime &now, const QLocale &locale)
{
    const QDateTime local = time.toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    if (day == today) {
        QString out;
        appendTwoDigits(out, local.time().hour());
        out += QLatin1Char(':');
        appendTwoDigits(out, local.time().minute());
        return out;
    }
    // dayOfWeek() is 1 on Monday, so a Wednesday (3) goes back two days. On a Monday the range
    // below is empty, and Sunday shows its date, as does a day after today.
    const QDate weekStart = today.addDays(-(today.dayOfWeek() - 1));
    if (day >= weekStart && day < today)
        return abbreviatedWeekday(locale, day);
    return dottedDate(day.day(), day.month(), day.year(), true);
}

QString formatChatListTime(const QDateTime &time)
{
    return formatChatListTime(time, clockNow(), interfaceLocale());
}

} // namespace corvane
