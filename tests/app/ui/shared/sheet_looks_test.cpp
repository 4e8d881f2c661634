// The sheets people meet most, measured in the scripts whose letters stand
// taller than Latin (Arabic, Persian, Bengali) at the largest text scale:
// they hold their content without scrolling or overlap. With CORVANE_SHOTS
// set to a folder the test also saves pictures of each sheet in English,
// Arabic and Bengali at 1.4, light and dark:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='SheetLooks.*'
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_rows.h"
#include "app/generated/app_localizations.h"
#include "app/services/vault_test_support.h"
#include "app/ui/profile/delete_account.h"
#include "app/ui/profile/profile_screen.h"
#include "app/ui/settings/settings_rules.h"
#include "app/ui/settings/settings_section_screen.h"
#include "app/ui/shared/share_service.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"
#include "shared_test_support.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace corvane;
using shared_test::Window;
using testing_support::waitUntil;

namespace {

IdentityKeys someKeys()
{
    // Filler with a different byte in each part, in the lengths 32, 32, 64 and 32, so two parts
    // that got swapped would not look alike. No part is derived from another.
    return IdentityKeys(QByteArray(32, '\1'), QByteArray(32, '\2'), QByteArray(64, '\3'), QByteArray(32, '\4'));
}

struct Look {
    platform::ui::Brightness brightness;
    const char *locale;
};

// Each test opens its own window with open(), shows a sheet over the window's page and closes it
// with closeTop(), after which the sheet's task can be run to its end.
class SheetLooks : public vault_test::VaultTest {
protected:
    void TearDown() override
    {
        // The theme is one object for the whole process, so a test that left it dark would hand
        // dark colours to the tests after it.
        platform::ui::Theme::instance().setBrightness(platform::ui::Brightness::light);
        VaultTest::TearDown();
    }

    // A window of `width` in `locale` at text scale `scale`.
    std::unique_ptr<Window> open(const char *locale, double scale, int width = 800, int height = 700)
    {
        auto w = std::make_unique<Window>(QString::fromLatin1(locale));
        // Window sets the locale but not the layout direction, so it is set here: "ar" and "fa"
        // give right to left, "en" and "bn" left to right.
        w->window->setLayoutDirection(QLocale(QString::fromLatin1(locale)).textDirection());
        platform::ui::TextScale::setFactor(w->window.get(), scale);
        w->window->resize(width, height);
        // The new direction, scale and size have to reach the layout before a sheet is opened on
        // it and measured.
        Window::settle();
        return w;
    }

    // Shows a single-choice sheet of the settings from the page.
    static std::optional<QCoro::Task<std::optional<QString>>> choice(Window &w, bool languages)
    {
        // The task starts running at the call, so the sheet is already on its way up when the
        // caller gets the task. The caller keeps it, closes the sheet and then runs it for the
        // answer.
        const AppLocalizations &l10n = AppLocalizations::of(w.page);
        return showChoiceDialog(w.page, languages ? QString() : QStringLiteral("dark"),
                                languages ? languageChoices(w.page) : themeChoices(w.page),
                                languages ? l10n.language() : l10n.themeLabel());
    }

    static void closeTop(Window &w)
    {
        // Popping the route dismisses the sheet without a choice. The settling afterwards also
        // carries out deferred deletions, so the closed sheet is out of the way before the next
        // one opens.
        w.root->maybePop();
        Window::settle();
    }
};

// How far a row's first drawn letter stands from the row's start edge (the
// right edge in a right-to-left interface), found in the row's picture.
int inkFromStart(QWidget *row)
{
    // The picture is in device pixels while the result is in layout pixels: at a ratio of 2, ink
    // found at step 32 gives 16.
    const QImage image = row->grab().toImage();
    const bool rtl = row->layoutDirection() == Qt::RightToLeft;
    // The top pixel at the start edge is taken as the background, so nothing of the row's content
    // may be drawn there.
    const QRgb background = image.pixel(rtl ? image.width() - 1 : 0, 0);
    for (int step = 0; step < image.width(); ++step) {
        // The columns are walked from the start edge inwards. In a right-to-left row 300 pixels
        // wide, step 0 looks at x 299 and step 12 at x 287.
        const int x = rtl ? image.width() - 1 - step : step;
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != background)
                return qRound(step / image.devicePixelRatio());
        }
    }
    // The row is blank: no pixel differs from the background.
    return -1;
}

TEST_F(SheetLooks, ChoiceSheetsHoldTheirOptionsAtTheLargestScaleInEveryScript)
{
    for (const char *locale : {"en", "ar", "fa", "bn"}) {
        for (const bool languages : {false, true}) {
            SCOPED_TRACE(std::string(locale) + (languages ? " languages" : " theme"));
            // The window is 1200 tall in place of the default 700, to give the ten language rows
            // room at 1.4. A scroll range above 0 then tells of the sheet and not of a short
            // window.
            auto w = open(locale, 1.4, 800, 1200);
            auto shown = choice(*w, languages);
            Window::settle();
            auto *sheet = w->find(QStringLiteral("choiceSheet"));
            ASSERT_TRUE(sheet);
            auto *scroll = sheet->findChild<QScrollArea *>(QStringLiteral("choiceScroll"));
            ASSERT_TRUE(scroll);
            const QList<QAbstractButton *> rows = sheet->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"));
            // A language or theme added to the choices changes these counts. The check also stops
            // the test before rows.first() is called on an empty list.
            ASSERT_EQ(rows.size(), languages ? 10 : 3);
            // The window has the room: nothing scrolls, every option shows whole.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
            for (QAbstractButton *row : rows) {
                auto *label = row->findChild<QLabel *>();
                ASSERT_TRUE(label);
                // heightForWidth is the height the text needs at the width the label really got,
                // so a lower label would cut its letters or its last line.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << row->text().toStdString();
            }
            // The title keeps its own line above the first option.
            auto *title = sheet->findChild<QLabel *>(QStringLiteral("choiceTitle"));
            ASSERT_TRUE(title);
            // The title's bottom and the first row's top are both mapped to the window, since
            // positions in different parents cannot be compared. Touching is allowed, overlapping
            // is not.
            EXPECT_LE(title->mapTo(w->window.get(), QPoint(0, title->height())).y(),
                      rows.first()->mapTo(w->window.get(), QPoint(0, 0)).y());
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
            // One column: every option starts where the first does, whatever
            // its own script.
            if (languages) {
                const int start = inkFromStart(rows.first());
                for (QAbstractButton *row : rows)
                    EXPECT_NEAR(inkFromStart(row), start, 2) << row->text().toStdString();
            }
            closeTop(*w);
            // A dismissed sheet answers with no value, which is different from answering with the
            // current choice. The task is moved out here and must not be used again.
            EXPECT_EQ(testing_support::runSync(std::move(*shown)), std::nullopt);
        }
    }
}

TEST_F(SheetLooks, EveryScrollBarIsTheThinHandleWithoutArrows)
{
    // The style goes on the whole application, so it is installed before the sheet is built and
    // removed at the end of the test.
    facetkit::installThinScrollBars(*qApp);
    // At 300 high the language list cannot fit, which gives the bar the range that the handle
    // checks need.
    auto w = open("ar", 1.4, 600, 300);
    auto shown = choice(*w, true);
    Window::settle();
    auto *scroll = w->find<QScrollArea>(QStringLiteral("choiceScroll"));
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // The margin counts on both sides of the handle: a handle of 4 with a margin of 2 would make a
    // bar 8 wide.
    const int thin = facetkit::st::edgeFadedScroll().handleWidth + 2 * facetkit::st::edgeFadedScroll().handleMargin;
    EXPECT_EQ(bar->sizeHint().width(), thin);
    // The handle stands where the list is: at the top, then at the bottom.
    QStyleOptionSlider option;
    // QScrollBar keeps its own initStyleOption protected, so the option is filled by hand. The
    // style computes the rectangles from these values, and a field left out would move the handle.
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->value();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.upsideDown = bar->invertedAppearance();
    // The option is captured by reference, so each call measures the handle at the position the
    // option holds at that moment.
    const auto handle = [&] { return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar); };
    EXPECT_LE(handle().top(), 2);
    // No arrow buttons take room at either end.
    EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).height(), 0);
    bar->setValue(bar->maximum());
    // Moving the bar does not change the option, so the new value has to be copied into it before
    // the handle is measured again.
    option.sliderPosition = option.sliderValue = bar->value();
    // QRect::bottom() is the last row inside the rectangle. In a bar 200 high that is at most 199,
    // and the handle must reach 197 or lower, the same 2 pixels of play as at the top.
    EXPECT_GE(handle().bottom(), bar->height() - 3);
    // The bar sits at the content's edge: the left one in a right-to-left sheet.
    EXPECT_LT(bar->mapTo(scroll, QPoint(0, 0)).x(), scroll->width() / 2);
    closeTop(*w);
    EXPECT_EQ(testing_support::runSync(std::move(*shown)), std::nullopt);
    facetkit::uninstallThinScrollBars();
}

TEST_F(SheetLooks, TheLogOutSheetSpacesItsButtonsAndNoTipCoversIt)
{
    for (const char *locale : {"ar", "bn"}) {
        SCOPED_TRACE(locale);
        auto w = open(locale, 1.4);
        auto *profile = new ProfileDetailsContent(someKeys(), false, true, {});
        // The layout gives the content to the page, so it goes away with the window and needs no
        // delete here.
        w->page->layout()->addWidget(profile);
        Window::settle();
        auto *chip = w->find<QAbstractButton>(QStringLiteral("profileLogOut"));
        ASSERT_TRUE(chip);
        // The chip's tip is up when it is clicked.
        QToolTip::showText(chip->mapToGlobal(QPoint(0, chip->height())), QStringLiteral("tip"), chip);
        // Without a tip on screen first, finding none after the click would prove nothing.
        ASSERT_TRUE(QToolTip::isVisible());
        chip->click();
        ASSERT_TRUE(waitUntil([&] { return w->find(QStringLiteral("logOutSheet")) != nullptr; }));
        EXPECT_FALSE(QToolTip::isVisible());
        auto *backup = w->find(QStringLiteral("logOutBackup"));
        auto *wipe = w->find(QStringLiteral("logOutWipe"));
        ASSERT_TRUE(backup && wipe);
        // The gap runs from the lower edge of the first button to the upper edge of the second.
        // With the first at y 300 and 48 high, the second must start at 360 or below; overlapping
        // buttons give a negative gap.
        EXPECT_GE(wipe->mapTo(w->window.get(), QPoint(0, 0)).y()
                      - backup->mapTo(w->window.get(), QPoint(0, backup->height())).y(),
                  12);
        closeTop(*w);
    }
}

TEST_F(SheetLooks, Pictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    facetkit::installThinScrollBars(*qApp);
    // English, Arabic and Bengali come in both brightnesses and Persian in dark alone. These seven
    // looks with five sheets each make 35 pictures.
    const Look looks[] = {{platform::ui::Brightness::light, "en"}, {platform::ui::Brightness::dark, "en"},
                          {platform::ui::Brightness::light, "ar"}, {platform::ui::Brightness::dark, "ar"},
                          {platform::ui::Brightness::light, "bn"}, {platform::ui::Brightness::dark, "bn"},
                          {platform::ui::Brightness::dark, "fa"}};
    for (const Look &look : looks) {
        platform::ui::Theme::instance().setBrightness(look.brightness);
        // For dark Arabic the tag is "dark-1.4-ar", and the theme sheet is saved as
        // "theme-sheet-dark-1.4-ar.png".
        const QString tag = QStringLiteral("%1-1.4-%2")
                                .arg(look.brightness == platform::ui::Brightness::dark ? QStringLiteral("dark")
                                                                                        : QStringLiteral("light"))
                                .arg(QString::fromLatin1(look.locale));
        auto w = open(look.locale, 1.4, 520, 700);
        const auto shot = [&](const QString &name) {
            // The condition is never met, so this is a pause of 150 ms in which the sheet can be
            // laid out and painted before the grab.
            testing_support::waitUntil([] { return false; }, 150);
            EXPECT_TRUE(w->window->grab().save(QDir(out).filePath(name + QLatin1Char('-') + tag + QStringLiteral(".png"))));
        };
        {
            auto shown = choice(*w, false);
            shot(QStringLiteral("theme-sheet"));
            closeTop(*w);
            // The answer is of no interest here, but the task is run to its end before the next
            // sheet opens.
            testing_support::runSync(std::move(*shown));
        }
        {
            auto shown = choice(*w, true);
            shot(QStringLiteral("language-sheet"));
            closeTop(*w);
            testing_support::runSync(std::move(*shown));
        }
        {
            auto shown = confirmDeleteAccount(w->page);
            shot(QStringLiteral("delete-profile"));
            closeTop(*w);
            testing_support::runSync(std::move(shown));
        }
        {
            // The sheet object is declared before the task of its own share() call, so it outlives
            // that task.
            LinuxShareSheet sheet;
            auto shown = sheet.share({w->page, {.text = QStringLiteral("armor")}, {}});
            shot(QStringLiteral("share-sheet"));
            closeTop(*w);
            testing_support::runSync(std::move(shown));
        }
        // The profile goes on the page after the other four sheets, which are therefore pictured
        // over an empty page.
        auto *profile = new ProfileDetailsContent(someKeys(), false, true, {});
        w->page->layout()->addWidget(profile);
        Window::settle();
        w->find<QAbstractButton>(QStringLiteral("profileLogOut"))->click();
        waitUntil([&] { return w->find(QStringLiteral("logOutSheet")) != nullptr; });
        shot(QStringLiteral("log-out"));
        // This sheet was opened by the chip's click, so there is no task to collect after closing
        // it.
        closeTop(*w);
    }
    facetkit::uninstallThinScrollBars();
}

} // namespace
