/*
 * Renders the chats screen over fake chats and saves window grabs as PNG files, with no check on
 * how they look. Nested loops go through language, brightness, text scale and width, building a
 * new window and screen for each combination. The list is always saved; at normal scale the same
 * screen is then driven through an open chat, the filtered picker and, when wide, the search. Each
 * step starts from the state the one before it left, so their order matters.
 */
#include "app/facetkit/text_scale.h"
#include "app/generated/app_localizations.h"
#include "app/ui/chat/chat_search_screen.h"
#include "app/ui/chat/chats_screen.h"
#include "app/ui/shared/list_selection_controller.h"
#include "chats_test_support.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

// Pictures for a person to look at; skipped unless CORVANE_SHOTS_DIR names
// a folder.
class ChatsScreenLook : public chats_test::ScreenFixture {};

TEST_F(ChatsScreenLook, SavesPictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS_DIR");
    if (out.isEmpty())
        GTEST_SKIP();
    QDir().mkpath(out);
    // Used as the address of the first chat, which makes it the user's chat with themselves.
    const QString own = chats_test::ownKeys().address();
    const QDateTime now = QDateTime::currentDateTime();
    chats_test::FakeChatSource source;
    const QString ann = QStringLiteral("cv1pl3k9x8w7v6u5t4s3r2q1p0o9n8m7l6k5j4h3g2f1");
    // The rows differ on purpose: times from a minute to 40 days back and one with none, an empty
    // text, text with Markdown marks, and final counts of 0, 3 and 250.
    source.data.chats = {
        corvane::ChatSummary{own, QStringLiteral("Remember: buy milk"), now.addSecs(-3600), true, 0},
        corvane::ChatSummary{ann, QStringLiteral("**Lunch** tomorrow at `12`? I found a place near the station"),
                             now.addSecs(-60), false, 3},
        corvane::ChatSummary{QStringLiteral("cv1qzy7s4lq7l8m3x0u9k2c6e0pzd4s7h3n5v8r2q6t9w4"),
                             QStringLiteral("The report is attached; see section 3"), now.addDays(-1), true, 0},
        corvane::ChatSummary{QStringLiteral("cv1mm2k9x8w7v6u5t4s3r2q1p0o9n8m7l6k5j4h3g2zz"), QStringLiteral("ok"),
                             now.addDays(-40), false, 250},
        corvane::ChatSummary{QStringLiteral("cv1nn2k9x8w7v6u5t4s3r2q1p0o9n8m7l6k5j4h3g2yy"), QString(), std::nullopt,
                             false, 0},
    };
    // Only two of the chats have a contact, so the list shows named and unnamed rows side by side.
    source.data.contacts = {{QStringLiteral("Ann Lee"), ann, false},
                            {QStringLiteral("Mariam"), QStringLiteral("cv1mm2k9x8w7v6u5t4s3r2q1p0o9n8m7l6k5j4h3g2zz"),
                             false}};

    // Events are pumped first so that pending layout and painting are done before the grab. The
    // window is looked up at each call, so the one lambda serves every window the loops create.
    const auto save = [&](const QString &name) {
        testing_support::pumpEvents(150);
        window->grab().save(QStringLiteral("%1/%2.png").arg(out, name));
    };
    for (const char *lang : {"en_US", "ar_EG"}) {
        // Ends the old scope before the next one is built. Assigning alone would construct the new
        // scope first and destroy the old one after it.
        locale.reset();
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QString::fromLatin1(lang)));
        for (auto brightness : {platform::ui::Brightness::light, platform::ui::Brightness::dark}) {
            platform::ui::Theme::instance().setBrightness(brightness);
            for (double scale : {1.0, 1.4}) {
                for (int width : {1280, 500}) {
                    window = std::make_unique<QWidget>();
                    navigator = new platform::ui::Navigator(window.get());
                    resizeWindow(width, 720);
                    facetkit::applyInterfaceTextScale(window.get(), scale);
                    // The screen is given pointers to these locals, so they have to outlive it.
                    // That is why the window is reset at the end of the loop body, while they
                    // still exist.
                    platform::Observable<bool> active{true};
                    corvane::PendingText open, share, paste;
                    corvane::ListSelectionController selection;
                    corvane::ChatsScreenFields fields{chats_test::ownKeys(), &active, &open, &share, &paste,
                                                      &selection, {}};
                    auto *screen = new corvane::ChatsScreen(fields);
                    showPage(screen);
                    // Gives stems such as "en_light_1.0_1280", so no two combinations write to the
                    // same file.
                    const QString stem = QStringLiteral("%1_%2_%3_%4")
                                             .arg(QString::fromLatin1(lang).left(2),
                                                  brightness == platform::ui::Brightness::dark ? "dark" : "light")
                                             .arg(scale, 0, 'f', 1)
                                             .arg(width);
                    save(QStringLiteral("list_") + stem);
                    // The larger scale gets the list picture only. That makes 16 list pictures, 8
                    // each of the open chat and the picker, and 4 of the search.
                    if (scale == 1.0) {
                        open.set(ann);
                        save(QStringLiteral("open_") + stem);
                        // In the narrow window the open chat is popped off the navigator before
                        // the picker is asked for; at 1280 nothing is popped.
                        if (width == 500)
                            navigator->pop();
                        testing_support::pumpEvents(100);
                        // The picker, filtered.
                        share.set(QStringLiteral("shared"));
                        testing_support::pumpEvents(300);
                        // Typing goes to whatever line edit has the focus. If there is none, the
                        // picture is still taken, just without a filter.
                        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                            QTest::keyClicks(edit, "a");
                        save(QStringLiteral("picker_") + stem);
                        // Dismisses the picker so that the search below starts from the screen
                        // itself.
                        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                        testing_support::pumpEvents(100);
                        if (width == 1280) {
                            // The button is found by its translated accessible name, so the same
                            // lookup works in Arabic. Hidden buttons of that name are passed over,
                            // and only the first visible one is clicked.
                            const QString search = corvane::AppLocalizations::of(screen).search();
                            for (QAbstractButton *b : screen->findChildren<QAbstractButton *>()) {
                                if (b->accessibleName() == search && b->isVisible()) {
                                    b->click();
                                    break;
                                }
                            }
                            testing_support::pumpEvents(300);
                            if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                                QTest::keyClicks(edit, "e");
                            // Pressed after the query is typed, so the picture also shows the
                            // effect of moving down by keyboard.
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                            save(QStringLiteral("search_") + stem);
                        }
                    }
                    window.reset();
                }
            }
        }
    }
}
