/*
 * Table-driven checks of the chat wording helpers: shortened addresses, chat titles, day labels
 * and the time shown in the chats list. Expected strings depend on process-wide state, so the
 * tests first pin what they need, be it a time zone, an interface locale, the system locales or
 * the clock, and only then build their dates and call the helpers. Scope objects hold the zone and
 * interface locale for a test or a loop pass, while the last test puts the clock and system
 * locales back by hand.
 */
#include "app/l10n/locale_scope.h"
#include "app/ui/chat/chat_wording.h"
#include "platform/core/clock.h"
#include "app/ui/chat/time_zone_scope.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

using corvane::AppLocalizations;
using corvane::Contact;
using corvane::LocaleScope;
using testing_support::TimeZoneScope;

namespace {

// The date and time are read in the zone in force at the call, so a test that needs a fixed zone
// must create its TimeZoneScope before building its cases. The hour defaults to noon, well away
// from either midnight.
QDateTime local(int y, int mo, int d, int h = 12, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// All lower case, which lets the title test use toUpper() to get an address that differs in case
// alone.
const QString kOwn = QStringLiteral("cv1ownownownownownownownownownownownownownownownownownownown");
const QString kPeer = QStringLiteral("cv1qpzry9x8gf2tvdw0s3jn54khce6mua7lqpzry9x8gf2tvdw0s3jn54kh");

} // namespace

// Sixteen characters is the longest address left whole. At 17 the first 7 and last 5 are kept
// around one ellipsis, so "abcdefghijklmnopq" loses "hijkl" and comes out 13 characters long.
TEST(ChatStyle, ShortAddressKeepsSixteenAndCutsLonger)
{
    const struct {
        QString address;
        QString expected;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("abcdefghijklmnop"), QStringLiteral("abcdefghijklmnop")},          // 16
        {QStringLiteral("abcdefghijklmnopq"), QStringLiteral("abcdefg\u2026mnopq")},       // 17
        {kPeer, QStringLiteral("cv1qpzr\u2026n54kh")},
    };
    for (const auto &c : cases) {
        const QString shortened = corvane::shortAddress(c.address);
        EXPECT_EQ(shortened, c.expected) << c.address.toStdString();
        // Checked apart from the expected string, so a wrong table entry of another length is
        // caught too.
        if (c.address.size() > 16) {
            EXPECT_EQ(shortened.size(), 13);
        }
    }
}

TEST(ChatStyle, ChatTitleNamesNotesContactsAndShortenedAddresses)
{
    LocaleScope scope(QLocale(QStringLiteral("en_US")));
    const AppLocalizations &l10n = scope.localizations();
    // The own address wins over any contact. Otherwise the first contact with exactly this address
    // and a name that isn't blank gives the title, untrimmed, and without one the shortened
    // address stands in. An upper-case copy of the address is no match.
    const struct {
        const char *what;
        QList<Contact> contacts;
        QString peer;
        QString expected;
    } cases[] = {
        {"own address, even when a contact holds it", {{QStringLiteral("Me"), kOwn, false}}, kOwn,
         QStringLiteral("Notes")},
        {"name kept as stored", {{QStringLiteral("  Ann "), kPeer, false}}, kPeer, QStringLiteral("  Ann ")},
        {"blank name passed over", {{QStringLiteral("   "), kPeer, false}}, kPeer, corvane::shortAddress(kPeer)},
        {"second contact of the address named",
         {{QString(), kPeer, false}, {QStringLiteral("Bo"), kPeer, true}},
         kPeer,
         QStringLiteral("Bo")},
        {"nobody", {{QStringLiteral("Cy"), kOwn, false}}, kPeer, corvane::shortAddress(kPeer)},
        {"compared as stored", {{QStringLiteral("Dee"), kPeer.toUpper(), false}}, kPeer,
         corvane::shortAddress(kPeer)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(corvane::chatTitle(l10n, c.contacts, kOwn, c.peer), c.expected) << c.what;
}

TEST(ChatStyle, DayLabelsAcrossDaysAndAClockChange)
{
    // Berlin changes its clocks, which the two long and short days below rely on. It is also an
    // hour ahead of UTC in early March, so 23:30 UTC on the 11th is already 00:30 on the 12th
    // there, hence "Today".
    TimeZoneScope zone("Europe/Berlin");
    LocaleScope scope(QLocale(QStringLiteral("en_US")));
    const AppLocalizations &l10n = scope.localizations();
    // Days count, not elapsed hours: 00:01 seen at 23:59 is still "Today". A later day gets its
    // date, just like an older one.
    const struct {
        QDateTime time;
        QDateTime now;
        QString expected;
    } cases[] = {
        {local(2025, 3, 12, 0, 1), local(2025, 3, 12, 23, 59), QStringLiteral("Today")},
        {local(2025, 3, 11, 21, 30), local(2025, 3, 12, 8), QStringLiteral("Yesterday")},
        {local(2025, 3, 10, 23, 59), local(2025, 3, 12, 8), QStringLiteral("10.03.2025")},
        {local(2025, 1, 9), local(2025, 3, 12), QStringLiteral("09.01.2025")},
        {local(2025, 3, 13), local(2025, 3, 12), QStringLiteral("13.03.2025")},
        // Summer time began on 30 March: that day had 23 hours, so its
        // midnight lies 23, not 24, hours before the next one.
        {local(2025, 3, 30, 18), local(2025, 3, 31, 9), QStringLiteral("30.03.2025")},
        // Winter time came back on 26 October: a 25-hour day.
        {local(2025, 10, 26, 18), local(2025, 10, 27, 9), QStringLiteral("26.10.2025")},
        // The UTC instant is converted to local time first.
        {QDateTime(QDate(2025, 3, 11), QTime(23, 30), Qt::UTC), local(2025, 3, 12, 8), QStringLiteral("Today")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(corvane::chatDayLabel(l10n, c.time, c.now), c.expected) << c.time.toString().toStdString();
}

TEST(ChatStyle, ListTimeIsClockWeekdayOrDate)
{
    TimeZoneScope zone("Europe/Berlin");
    const QLocale en(QStringLiteral("en_US"));
    // 12 March 2025 is a Wednesday and the 10th a Monday. The week is taken to start on Monday
    // even under en_US: the 9th, a Sunday, is only a day before that Monday but belongs to the
    // week before, so it gets a date and no weekday.
    const QDateTime wednesday = local(2025, 3, 12, 15);
    const QDateTime monday = local(2025, 3, 10, 10);
    const struct {
        const char *what;
        QDateTime time;
        QDateTime now;
        QString expected;
    } cases[] = {
        {"today", local(2025, 3, 12, 9, 5), wednesday, QStringLiteral("09:05")},
        {"today at midnight", local(2025, 3, 12, 0, 0), wednesday, QStringLiteral("00:00")},
        {"this week's Monday on a Wednesday", local(2025, 3, 10, 8), wednesday, QStringLiteral("Mon")},
        {"last Sunday on a Monday", local(2025, 3, 9, 22), monday, QStringLiteral("09.03.25")},
        {"a later day", local(2025, 3, 13, 8), wednesday, QStringLiteral("13.03.25")},
        {"2005", local(2005, 7, 1, 8), wednesday, QStringLiteral("01.07.05")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(corvane::formatChatListTime(c.time, c.now, en), c.expected) << c.what;
}

TEST(ChatStyle, WeekdayFollowsTheInterfaceLanguageNotTheSystem)
{
    // The system speaks German, to Qt and to ICU alike.
    const QLocale systemQt = QLocale();
    const icu::Locale systemIcu = icu::Locale::getDefault();
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    TimeZoneScope zone("Europe/Berlin");
    // Seen on Wednesday 12 March 2025, a message of Monday the 10th.
    platform::FakeClock clock(local(2025, 3, 12, 9).toMSecsSinceEpoch());
    // The one-argument formatChatListTime below is given no current time, so the fake clock
    // supplies it. The clock lives on this stack and is installed by address, so it must be
    // uninstalled before the test returns.
    platform::Clock::setInstance(&clock);
    const QDateTime monday = local(2025, 3, 10, 9);
    // Read once from ICU 72 and checked by eye.
    const struct {
        const char *locale;
        QString expected;
    } cases[] = {
        {"en_US", QStringLiteral("Mon")},
        {"ru_RU", QStringLiteral("пн")},
        {"es_ES", QStringLiteral("lun")},
        {"fr_FR", QStringLiteral("lun.")},
        {"pt_BR", QStringLiteral("seg.")},
        {"tr_TR", QStringLiteral("Pzt")},
        {"ar_EG", QStringLiteral("الاثنين")},
        {"fa_IR", QStringLiteral("دوشنبه")},
        {"bn_BD", QStringLiteral("সোম")},
    };
    for (const auto &c : cases) {
        // A fresh scope for each row, ended before the next begins. The first check passes no
        // locale and so depends on this scope, the second hands its locale over. A German "Mo" in
        // either would show that the system language leaked in.
        LocaleScope scope{QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(corvane::formatChatListTime(monday), c.expected) << c.locale;
        EXPECT_EQ(corvane::abbreviatedWeekday(scope.locale(), monday.date()), c.expected) << c.locale;
    }
    // The loop uses EXPECT, which doesn't return on failure, so these restoring lines are reached
    // even when a row is wrong.
    platform::Clock::setInstance(nullptr);
    icu::Locale::setDefault(systemIcu, status);
    QLocale::setDefault(systemQt);
}
