// Pictures of the contacts screens for a person to look at: light and dark,
// text scale 1.0 and 1.4, English, Arabic and Bengali, narrow and wide.
// Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='ContactsPictures.*'
#include "app/crypto/address_text.h"
#include "app/ui/blocking/blocking.h"
#include "app/ui/contacts/address_share_text.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/ui/contacts/contact_card_sheet.h"
#include "app/ui/contacts/contact_preview_sheet.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/ui/contacts/contact_search_screen.h"
#include "app/ui/contacts/contacts_screen.h"
#include "app/facetkit/sheets.h"
#include "contacts_test_support.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QDir>
#include "app/ui/picture_looks.h"

#include <gtest/gtest.h>

using namespace corvane;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

using ContactsPictures = contacts_test::Fixture;

// Saves six pictures for each pair of width and look: contacts, card, preview, own, blocked and
// search. Before each one a widget or a loaded state is waited for, so a screen that fails to open
// stops the test instead of leaving a wrong picture.
TEST_F(ContactsPictures, EveryScreen)
{
    // An unset variable and an empty one both read as an empty string, and both skip the test, so
    // an ordinary run writes no files.
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    // Creates missing parent folders too and is content with a folder that is already there.
    QDir().mkpath(out);
    // One letter repeated 64 times gives a different address per letter and the same one in each
    // run, so pictures from two runs can be compared.
    const auto address = [](char seed) { return identityKeysFromSeed(QByteArray(64, seed)).address(); };
    // Stored once for all passes. The names cover what can upset a row: a favourite, no name at
    // all, an ampersand, a letter that grows in upper case, an emoji with a text too long for the
    // row, and Arabic and Bengali script.
    runSync(SecureStore::instance().saveContacts({
        {QStringLiteral("Alice Wonder"), address('a'), true},
        {QStringLiteral("Bob"), address('b'), false},
        {QStringLiteral("Zoë & Ann"), address('c'), false},
        {QString(), address('d'), false},
        {QStringLiteral("ßeta"), address('e'), false},
        {QStringLiteral("😀 Party people with a very long name that does not fit"), address('f'), false},
        {QStringLiteral("مريم"), address('g'), false},
        {QStringLiteral("রবি"), address('h'), false},
    }));
    // Two blocked addresses, neither of them a contact, so that the blocked sheet has rows to
    // show.
    runSync(SecureStore::instance().setAddressBlocked(address('x'), true));
    runSync(SecureStore::instance().setAddressBlocked(address('y'), true));
    // The narrow and the wide window, each going through all looks.
    for (const int width : {420, 1000}) {
        for (const pictures::Look &look : pictures::looks()) {
            // The look and the size are set before the page is made, so the page is built under
            // them and not changed afterwards.
            pictures::apply(look, *locale, window.get());
            resizeWindow(width, 760);
            // Part of each file name. It carries both the look and the width, without which a
            // later pass would overwrite the pictures of an earlier one.
            const QString tag = pictures::tag(look, width);
            const auto shot = [&](const QString &name) {
                // The condition never holds, so this simply lets the event loop run for 250 ms and
                // gives animations and late layout time to finish before the grab.
                waitUntil([] { return false; }, 250);
                // An expectation and not an assertion: a picture that can't be saved is reported
                // and the others are still made.
                EXPECT_TRUE(window->grab().save(QDir(out).filePath(name + QStringLiteral("-") + tag + QStringLiteral(".png"))));
            };
            // Clears what the pass before left open, from the top down. The waits below for a
            // single route hold only if the new page starts on an empty navigator.
            while (navigator->routes().size() > 0)
                navigator->removeRoute(navigator->routes().last());
            auto *page = new ContactsPopup(ContactsPageFields{keys});
            showPage(page);
            // Without this wait the picture could show the list before its contacts have arrived.
            ASSERT_TRUE(waitUntil([&] { return page->list() && page->list()->contacts(); }));
            shot(QStringLiteral("contacts"));

            // Spawned and not awaited, so the test can go on and take the picture while the sheet
            // is open. The pop further down closes it.
            platform::spawn(showContactCardSheet(page, {QStringLiteral("Zoë & Ann"), address('c'), false}),
                            QStringLiteral("[Test] card"));
            ASSERT_TRUE(inTop(QStringLiteral("contactCardSheet")));
            shot(QStringLiteral("card"));
            top()->pop();
            // Back to the page alone before the next sheet opens, so that no picture catches two
            // of them.
            waitUntil([&] { return navigator->routes().size() == 1; });

            // No name is given and this address is not among the stored contacts, so the card
            // appears as for a stranger.
            platform::spawn(showContactPreviewSheet(page, {std::nullopt, address('p')}), QStringLiteral("[Test] preview"));
            ASSERT_TRUE(inTop(QStringLiteral("contactPreviewSheet")));
            shot(QStringLiteral("preview"));
            top()->pop();
            waitUntil([&] { return navigator->routes().size() == 1; });

            const QString own = keys.address();
            // The layout is filled by hand here. The builder captures own by value, so it doesn't
            // depend on when it is called.
            platform::spawn(facetkit::showAppBottomSheet<bool>(page,
                                                               [own](QWidget *context) -> QWidget * {
                                                                   ContactSheetLayout::Fields fields;
                                                                   fields.title = QStringLiteral("Me");
                                                                   fields.qrText = formatAddressQr(own);
                                                                   fields.shareText = addressShareText(
                                                                       context, true, fields.qrText);
                                                                   fields.address = own;
                                                                   // Marks the card as the user's own; the badge waited
                                                                   // for below belongs to this kind of card.
                                                                   fields.isOwn = true;
                                                                   return new ContactSheetLayout(fields);
                                                               }),
                            QStringLiteral("[Test] own"));
            ASSERT_TRUE(inTop(QStringLiteral("meBadge")));
            shot(QStringLiteral("own"));
            top()->pop();
            waitUntil([&] { return navigator->routes().size() == 1; });

            platform::spawn(showBlockedAddressesSheet(page), QStringLiteral("[Test] blocked"));
            ASSERT_TRUE(inTop(QStringLiteral("blockedList")));
            shot(QStringLiteral("blocked"));
            top()->pop();
            waitUntil([&] { return navigator->routes().size() == 1; });

            // The search comes last because nothing here closes it; the next pass clears it with
            // the other routes.
            page->openSearch();
            ASSERT_TRUE(waitUntil([&] { return page->search() && page->search()->isLoaded(); }));
            // A blank query would list everyone, so one letter is typed to get a picture of
            // filtered matches.
            QTest::keyClicks(page->search()->searchEdit(), QStringLiteral("a"));
            shot(QStringLiteral("search"));
        }
    }
}

} // namespace
