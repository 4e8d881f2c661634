/*
 * Checks the text of the update sheet, the date it prints and what closing it leaves behind. The
 * date cases call the formatter directly under several time zones, and the sheet cases open the
 * real sheet through show(), press something and wait with done() for the task to end. Stored
 * state is read after that point, except in the download case, which also records it while the
 * link opens.
 */
#include "app/ui/offers/update_offer_details.h"

#include "app/services/update_check.h"
#include "offers_test_support.h"
#include "app/ui/chat/time_zone_scope.h"

using corvane::UpdateCheck;
using corvane::UpdateInfo;

namespace {

// The day is taken as written, without conversion. 23:30 at -05:00 is 04:30 on 10 September in
// UTC, and 00:10 at +14:00 is 10:10 on 8 September, yet both must print 9 September.
TEST(ReleaseDate, IsTheCalendarDayWrittenWhateverTheZone)
{
    const QString september = QStringLiteral("September 9, 2026");
    struct Case {
        const char *locale;
        const char *date;
        QString shown;
    } cases[] = {
        {"en", "2026-09-09", september},
        {"en", "2026-09-09T23:30:00-05:00", september},
        {"en", "2026-09-09T00:10:00+14:00", september},
        {"en", "2026-09-09T12:00:00Z", september},
        {"ru", "2026-09-09T23:30:00-05:00", QStringLiteral("9 сентября 2026\u202Fг.")},
        // The catalogs' digits in every language: ASCII, as the values they insert.
        {"ar", "2026-09-09T23:30:00-05:00", QStringLiteral("9 سبتمبر 2026")},
        {"bn", "2026-09-09T23:30:00-05:00", QStringLiteral("9 সেপ্টেম্বর, 2026")},
        // Not a date: shown as received.
        {"en", "early autumn", QStringLiteral("early autumn")},
        {"en", "2026-13-40", QStringLiteral("2026-13-40")},
        {"en", "2026-09-09Tnoon", QStringLiteral("2026-09-09Tnoon")},
        {"en", "", QString()},
    };
    // Zones on both sides of UTC, so a conversion to local time would move the day in at least one
    // of them. Three zones and eleven cases give 33 checks.
    for (const char *zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"}) {
        testing_support::TimeZoneScope scope(zone);
        for (const Case &c : cases) {
            // Names the zone, language and input in a failure, as all cases share one check.
            SCOPED_TRACE(std::string(zone) + " " + c.locale + " " + c.date);
            EXPECT_EQ(corvane::formatReleaseDate(QString::fromUtf8(c.date), QLocale(QString::fromLatin1(c.locale))),
                      c.shown);
        }
    }
}

class UpdateOfferTest : public offers_test::OffersTest {
protected:
    // Build 61 is the number the dismissal must store later on. Without arguments there is neither
    // a date nor a note.
    static UpdateInfo update(std::optional<QString> date = std::nullopt, QStringList notes = {})
    {
        return UpdateInfo{QStringLiteral("2.3.0"), 61, QUrl(QStringLiteral("https://corvane.app/download")), notes,
                          date};
    }
    // Returns once the confirm button exists, so the caller can click at once.
    void show(const UpdateInfo &info)
    {
        auto showing = corvane::showUpdateOfferSheet(page(), info);
        pending.emplace(std::move(showing));
        ASSERT_NE(waitFor(QStringLiteral("confirmButton")), nullptr);
    }
    // False when no sheet was opened or its task hasn't ended within the limit.
    bool done()
    {
        return testing_support::waitUntil([this] { return pending && pending->isReady(); }, 3000);
    }
    std::optional<QCoro::Task<void>> pending;
};

TEST_F(UpdateOfferTest, ShowsTheVersionDateAndNotesAsPlainText)
{
    show(update(QStringLiteral("2026-09-09"), {QStringLiteral("<b>Faster</b> sending"), QStringLiteral("Fixes")}));
    EXPECT_EQ(sheetMessage(), QStringLiteral("New version available: 2.3.0 (61)"));
    auto *released = waitFor<QLabel>(QStringLiteral("updateReleased"));
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(released->text(), QStringLiteral("Released September 9, 2026"));
    QStringList notes;
    // The tags must appear as typed: notes are plain text, so markup in them is not rendered.
    for (QLabel *note : window->window->findChildren<QLabel *>(QStringLiteral("updateNote"))) {
        EXPECT_EQ(note->textFormat(), Qt::PlainText);
        notes << note->text();
    }
    EXPECT_EQ(notes, (QStringList{QStringLiteral("<b>Faster</b> sending"), QStringLiteral("Fixes")}));
    click(QStringLiteral("cancelButton"));
    EXPECT_TRUE(done());
}

TEST_F(UpdateOfferTest, WithoutDateAndNotesOnlyTheMessageAndButtons)
{
    show(update());
    EXPECT_FALSE(shown(QStringLiteral("updateOfferDetails")));
    EXPECT_NE(window->find(QStringLiteral("cancelButton")), nullptr);
    key(Qt::Key_Escape);
    EXPECT_TRUE(done());
}

TEST_F(UpdateOfferTest, EveryWayOfClosingStoresTheDismissal)
{
    offers_test::WebSink web;
    // The click at (5, 5) goes to the route around the sheet, near its corner and away from the
    // buttons.
    const std::function<void()> closers[] = {
        [this] { key(Qt::Key_Escape); },
        [this] { click(QStringLiteral("cancelButton")); },
        [this] {
            // A click outside the sheet.
            QTest::mouseClick(platform::ui::Route::of(window->find(QStringLiteral("confirmButton"))), Qt::LeftButton,
                              {}, QPoint(5, 5));
        },
    };
    for (const auto &close : closers) {
        // Back to zero each time, or the 61 stored by the previous way of closing would satisfy
        // the check.
        UpdateCheck::dismissedBuild().set(0);
        show(update());
        close();
        ASSERT_TRUE(done());
        EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 61);
        pending.reset();
    }
    // None of the three ways may open the download page.
    EXPECT_TRUE(web.opened.isEmpty());
}

class UpdateOfferInRussian : public UpdateOfferTest {
protected:
    QString locale() const override { return QStringLiteral("ru"); }
};

TEST_F(UpdateOfferInRussian, DownloadOpensTheLocalPageAfterTheDismissalIsStored)
{
    offers_test::WebSink web;
    std::optional<qint64> dismissedWhenOpened;
    // Called while the link is being opened, so it catches the stored value at that moment. An
    // empty optional afterwards would mean that nothing was opened.
    web.onOpen = [&](const QUrl &) { dismissedWhenOpened = UpdateCheck::dismissedBuild().value(); };
    show(update());
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(done());
    ASSERT_EQ(web.opened.size(), 1);
    // The update names /download; the Russian interface leads to /ru/download.
    EXPECT_EQ(web.opened[0].path(), QStringLiteral("/ru/download"));
    EXPECT_EQ(dismissedWhenOpened, 61);
}

} // namespace
