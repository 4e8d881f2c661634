/*
 * Opens sheets, confirmations and popup menus in a real window and checks the form each takes,
 * where it lies, who gets clicks, keys and focus, and what its task answers. In the fixture a root
 * navigator holds one page with a button; open() starts a sheet from a widget, keeps its task and
 * returns the newest route, which formOf() then names from its content and its navigator. Plain
 * content opened from inside a card lands in that card's CenteredSheetHost, while a menu goes to
 * the root navigator. Simulated input ends in settle(), so posted events and deferred deletes have
 * run before a test looks.
 */
#include "app/facetkit/popup_menu.h"
#include "app/facetkit/sheet_surface.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/style_sheets.h"
#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace facetkit;
using namespace platform::ui;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// A window whose root navigator shows one page with a button.
class SheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switch is static and TransitionsRunAndLeaveNothingBehind turns it on, so it is set
        // again before each test. With animations off, the few event turns in settle() are enough
        // to bring a sheet to its final state.
        Navigator::setAnimationsEnabled(false);
        LastPointerPosition::install();
        // Popups hang from the last recorded press. One left over from an earlier test would move
        // them, and would break the tests that expect no press yet.
        LastPointerPosition::reset();
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new Navigator;
        // The layout gives root to the window, so the raw pointers root and pageButton are valid
        // only until TearDown() resets the window.
        layout->addWidget(root);
        auto *page = new QWidget;
        auto *pageLayout = new QVBoxLayout(page);
        pageButton = new QPushButton(QStringLiteral("More"));
        pageLayout->addWidget(pageButton, 0, Qt::AlignRight | Qt::AlignTop);
        pageLayout->addStretch(1);
        root->pushRoute(new Route(RouteKind::page, page));
        window->resize(800, 700);
        window->show();
        window->activateWindow();
        // Qt reports a focus widget only in an active window, and key() and the focus checks
        // depend on it. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        // The window and its routes go first, while the tasks are still held. Events posted by
        // that teardown run next, and only then are the tasks dropped.
        window.reset();
        QCoreApplication::processEvents();
        tasks.clear();
    }

    void resizeTo(int width, int height = 700)
    {
        window->resize(width, height);
        QCoreApplication::processEvents();
        settle();
    }
    // Handling one event can post another, hence several turns. processEvents() leaves objects
    // alone that were given to deleteLater() at this loop level, so their deletion is sent
    // explicitly; without it, closed routes would still be found as children.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens `builder`'s widget from `context` and answers the new route.
    Route *open(QWidget *context, SheetBuilder builder, bool dismissible = true)
    {
        // The task stays in the vector so that a test can take its result later, as the popup test
        // does with tasks.back(). Builders often fill test locals by reference, so those pointers
        // may be used only after open() returns.
        tasks.push_back(showAppBottomSheet<std::any>(context, std::move(builder), dismissible));
        settle();
        return lastRoute();
    }
    // The newest route on the root navigator or on any host's.
    Route *lastRoute() const
    {
        // A sheet in a host wins over the root's current route even when the root route is newer,
        // and a later host in active() wins over an earlier one. A test that needs the top card
        // while an older card still holds a sheet must ask root directly.
        Route *top = root->currentRoute();
        for (CenteredSheetHost *host : CenteredSheetHost::active()) {
            if (host->sheetNavigator()->canPop())
                top = host->sheetNavigator()->currentRoute();
        }
        return top;
    }

    // The content's type tells a popup from a surface, and a bottom radius of 0 tells a sheet from
    // a card. The navigator adds the place: a square-bottomed surface outside the root navigator
    // gives "in host sheet". Content of another type gives "?".
    static QString formOf(Route *route, Navigator *root)
    {
        if (qobject_cast<DesktopPopupMenuScope *>(route->content()))
            return route->navigator() == root ? QStringLiteral("popup") : QStringLiteral("popup off root");
        auto *surface = qobject_cast<SheetSurface *>(route->content());
        if (!surface)
            return QStringLiteral("?");
        const QString shape = surface->surfaceStyle().bottomRadius == 0 ? QStringLiteral("sheet") : QStringLiteral("card");
        return route->navigator() == root ? shape : QStringLiteral("in host ") + shape;
    }

    // Content of a card: a field and a button that counts its clicks.
    QWidget *cardContent(QLineEdit **field = nullptr, QPushButton **button = nullptr)
    {
        auto *content = new QWidget;
        // The minimum height keeps the card tall enough for an inner sheet to have a real area to
        // cover, yet well below the 700 of the window, which the form test relies on.
        content->setMinimumHeight(300);
        auto *layout = new QVBoxLayout(content);
        auto *edit = new QLineEdit;
        auto *push = new QPushButton(QStringLiteral("Inside"));
        layout->addWidget(edit);
        layout->addWidget(push);
        layout->addStretch(1);
        // Both out parameters may be null. What they receive belongs to the content and dangles
        // once the card's route is deleted.
        if (field)
            *field = edit;
        if (button)
            *button = push;
        return content;
    }

    // Answering an AppBottomSheetMenu rather than some other widget is what makes the tests expect
    // a popup, at either side of the breakpoint. The trailing true marks the item as destructive.
    static QWidget *menu()
    {
        return new AppBottomSheetMenu(QStringLiteral("Actions"),
                                      {new AppBottomSheetMenuItem(QStringLiteral("check"), QStringLiteral("Copy"), [] {}),
                                       AppBottomSheetMenu::groupDivider(),
                                       new AppBottomSheetMenuItem(QStringLiteral("delete"), QStringLiteral("Delete"),
                                                                  [] {}, true)});
    }

    // The event goes to the native window at a mapped position, not to the widget itself, so
    // ordinary hit testing picks the receiver. A sheet or barrier lying over the widget therefore
    // takes the click. A negative x in the argument stands for the widget's centre.
    void click(QWidget *widget, QPoint at = {-1, -1}, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint local = at.x() < 0 ? widget->rect().center() : at;
        QTest::mouseClick(window->windowHandle(), button, Qt::NoModifier, widget->mapTo(window.get(), local));
        settle();
    }

    // Sends the key straight to the focus widget, or to the window when nothing has focus; a key
    // that is not accepted moves on to the parents. The target is chosen once, so the release goes
    // to the widget that got the press even if the press closed its sheet, and that widget must
    // outlive the press.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(target, &up);
        settle();
    }

    // Declared first, so it is built before the window and destroyed after the window and the
    // tasks.
    testing_support::UiStateGuard guard;
    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    QPushButton *pageButton = nullptr;
    std::vector<QCoro::Task<std::optional<std::any>>> tasks;
};

} // namespace

// A card whose page is as black as the dimmed dark window behind it still
// shows where it ends: a hairline in the divider colour runs along its edge
// in the dark theme, and only there (a bottom sheet has none).
TEST(SheetSurfaceEdge, ADarkCardShowsAHairlineEdge)
{
    // Theme::instance() is shared by the whole program, and this test has no fixture to hold a
    // guard, so it keeps its own while it switches the brightness.
    const testing_support::UiStateGuard restore;
    for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
        Theme::instance().setBrightness(brightness);
        for (const bool floating : {true, false}) {
            SheetSurfaceStyle style = st::sheetCard();
            // The blur is the only difference between the two styles in this loop: without a
            // shadow the surface counts as a bottom sheet, which must have no hairline.
            if (!floating)
                style.shadowBlur = 0;
            SheetSurface surface(style);
            auto *page = new QWidget;
            page->setAutoFillBackground(true);
            QPalette black = page->palette();
            black.setColor(QPalette::Window, Qt::black);
            page->setPalette(black);
            surface.setChild(page);
            surface.resize(300, 300);
            QImage image(surface.size(), QImage::Format_ARGB32_Premultiplied);
            // Page and backdrop are both pure black, so any lighter pixel at the edge can come
            // only from the hairline.
            image.fill(Qt::black);
            // DrawChildren without DrawWindowBackground keeps the widget's own window background
            // from being painted over the black fill.
            surface.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            const QRect card = surface.surfaceRect();
            // The middle of the left edge is sampled because it lies away from the rounded
            // corners. Black has a grey value of 0, so the threshold of 30 below leaves room for a
            // faint line without accepting plain black.
            const QColor edge = image.pixelColor(card.left(), card.center().y());
            const bool shown = brightness == Brightness::dark && floating;
            EXPECT_EQ(qGray(edge.rgb()) > 30, shown) << int(brightness) << floating << edge.name().toStdString();
        }
    }
}

TEST_F(SheetsTest, TheFormFollowsTheContentTheWindowAndThePlace)
{
    struct Case {
        const char *what;
        int width;
        bool fromCard;
        bool isMenu;
        const char *form;
    };
    // The breakpoint is 600: that width still gives a card and 599 a sheet. Menus are popups on
    // both sides of it and also from inside a card. Plain content from inside a card takes the
    // sheet shape in the host even when the window is 800 wide.
    const Case cases[] = {
        {"plain content, wide", 600, false, false, "card"},
        {"plain content, narrow", 599, false, false, "sheet"},
        {"menu, narrow window", 599, false, true, "popup"},
        {"menu from inside a card", 800, true, true, "popup"},
        {"plain content from inside a card", 800, true, false, "in host sheet"},
        {"plain content from inside a narrow sheet", 599, true, false, "in host sheet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resizeTo(c.width);
        QWidget *from = pageButton;
        Route *card = nullptr;
        if (c.fromCard) {
            QPushButton *inside = nullptr;
            card = open(pageButton, [&](QWidget *) { return cardContent(nullptr, &inside); });
            from = inside;
        }
        Route *route = open(from, [&](QWidget *) { return c.isMenu ? menu() : new QLabel(QStringLiteral("Body")); });
        EXPECT_EQ(formOf(route, root), QString::fromLatin1(c.form));
        if (QString::fromLatin1(c.form).startsWith(QStringLiteral("in host"))) {
            // It covers the card it came from, not the window.
            CenteredSheetHost *host = CenteredSheetHost::of(from);
            // The inner route must have the host's exact place and size. Being lower than the
            // window shows that it did not fall back to covering everything.
            ASSERT_NE(host, nullptr);
            EXPECT_EQ(route->navigator(), host->sheetNavigator());
            EXPECT_EQ(route->mapTo(window.get(), QPoint(0, 0)), host->mapTo(window.get(), QPoint(0, 0)));
            EXPECT_EQ(route->size(), host->size());
            EXPECT_LT(route->height(), window->height());
        }
        if (c.isMenu) {
            auto *shown = route->content()->findChild<AppBottomSheetMenu *>();
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->inPopup());
            EXPECT_FALSE(shown->titleShown());
        }
        // The inner route goes before the card, because a route in the card's host lives inside
        // the card and would die with it. The next case then starts from the bare page.
        route->pop();
        if (card)
            card->pop();
        settle();
    }
}

TEST_F(SheetsTest, CardAndSheetKeepTheirPlaceAndSize)
{
    resizeTo(800, 700);
    Route *card = open(pageButton, [](QWidget *) { return new QLabel(QStringLiteral("Body")); });
    auto *surface = qobject_cast<SheetSurface *>(card->content());
    ASSERT_NE(surface, nullptr);
    // 480 wide, centred; no handle and a 12 inset at the top.
    EXPECT_EQ(surface->surfaceRect().width(), 480);
    // Centred in the 800 wide window: (800 - 480) / 2 = 160.
    EXPECT_EQ(surface->mapTo(window.get(), surface->surfaceRect().topLeft()).x(), 160);
    auto *handle = surface->findChild<AppBottomSheetHandle *>();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->handleShown());
    EXPECT_EQ(surface->findChild<CenteredSheetHost *>()->topInset(), 12);

    // The surface and handle found above are used again after the resize, so the open card must
    // change its form in place; building a new sheet would leave these pointers behind.
    resizeTo(599, 700);
    // Full width at the bottom, with the handle.
    const QRect inWindow(surface->mapTo(window.get(), surface->surfaceRect().topLeft()), surface->surfaceRect().size());
    EXPECT_EQ(inWindow.width(), 599);
    // QRect::bottom() is the last row inside the rectangle, so 699 means the sheet touches the
    // lower edge of a 700 high window.
    EXPECT_EQ(inWindow.bottom(), 699);
    EXPECT_TRUE(handle->handleShown());
    EXPECT_EQ(handle->barRect().size(), QSize(32, 4));
    EXPECT_EQ(surface->findChild<CenteredSheetHost *>()->topInset(), 0);
}

TEST_F(SheetsTest, CrossingTheBreakpointKeepsTextInnerSheetAndFocus)
{
    // The narrowest width that still gives a card, so a single pixel less crosses the breakpoint.
    resizeTo(600);
    QLineEdit *field = nullptr;
    QPushButton *inside = nullptr;
    Route *card = open(pageButton, [&](QWidget *) { return cardContent(&field, &inside); });
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("half typ"));
    QLineEdit *innerField = nullptr;
    Route *inner = open(inside, [&](QWidget *) {
        innerField = new QLineEdit;
        return innerField;
    });
    innerField->setFocus();
    QTest::keyClicks(innerField, QStringLiteral("inner"));
    ASSERT_TRUE(waitUntil([&] { return innerField->hasFocus(); }));
    ASSERT_EQ(formOf(card, root), QStringLiteral("card"));

    // The first turn makes the card a sheet and the second makes it a card again, so both
    // directions are covered. Rebuilding the content would lose the typed text, and reparenting or
    // hiding the focused field would drop its focus.
    for (int width : {599, 600}) {
        resizeTo(width);
        EXPECT_EQ(formOf(card, root), width >= 600 ? QStringLiteral("card") : QStringLiteral("sheet"));
        EXPECT_EQ(field->text(), QStringLiteral("half typ"));
        EXPECT_EQ(innerField->text(), QStringLiteral("inner"));
        EXPECT_TRUE(inner->isActive());
        EXPECT_TRUE(card->isAncestorOf(inner));
        EXPECT_TRUE(innerField->hasFocus());
    }
}

TEST_F(SheetsTest, ClicksReachTheCardOnlyWhileNoSheetIsOpenInIt)
{
    QPushButton *inside = nullptr;
    open(pageButton, [&](QWidget *) { return cardContent(nullptr, &inside); });
    QSignalSpy clicks(inside, &QPushButton::clicked);
    CenteredSheetHost *host = CenteredSheetHost::of(inside);

    click(inside);
    EXPECT_EQ(clicks.count(), 1);

    // Opened as not dismissible, so the click that follows cannot close it. The count then stays
    // at 1 only because the inner sheet's route keeps the click from the button underneath.
    Route *inner = open(inside, [](QWidget *) { return new QLabel(QStringLiteral("Inner")); }, false);
    ASSERT_TRUE(waitUntil([&] { return host->sheetOpen(); }));
    click(inside);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(inner->isActive()); // not dismissible: the click changed nothing

    inner->pop();
    // The card takes clicks again only once the host reports no open sheet, so the test waits for
    // that instead of counting on pop() to finish at once.
    ASSERT_TRUE(waitUntil([&] { return !host->sheetOpen(); }));
    click(inside);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(SheetsTest, EscapeClosesTheInnerSheetThenTheCard)
{
    QLineEdit *field = nullptr;
    QPushButton *inside = nullptr;
    Route *card = open(pageButton, [&](QWidget *) { return cardContent(&field, &inside); });
    field->setFocus();
    Route *inner = open(inside, [](QWidget *) { return new QLineEdit; });
    ASSERT_TRUE(inner->isActive());

    // The key goes to whatever has focus, so the test also depends on focus being inside the inner
    // sheet now and reaching the card afterwards. If one press were handled by both routes, the
    // card would already be inactive after the first.
    key(Qt::Key_Escape);
    EXPECT_FALSE(inner->isActive());
    EXPECT_TRUE(card->isActive());
    key(Qt::Key_Escape);
    EXPECT_FALSE(card->isActive());
}

TEST_F(SheetsTest, MaybePopClosesTheNewestHostsSheetEvenInAnOlderHost)
{
    QPushButton *inOlder = nullptr;
    // Uses showCenteredSheetDialog() directly, so the older card does not depend on the choice of
    // form that open() goes through.
    tasks.push_back(
        showCenteredSheetDialog<std::any>(pageButton, [&](QWidget *) { return cardContent(nullptr, &inOlder); }));
    settle();
    Route *inner = open(inOlder, [](QWidget *) { return new QLabel(QStringLiteral("Inner")); });
    ASSERT_EQ(inner->navigator(), CenteredSheetHost::of(inOlder)->sheetNavigator());
    open(pageButton, [](QWidget *) { return new QLabel(QStringLiteral("Newer card")); });
    // lastRoute() would still answer the inner sheet here, because the older host has one open, so
    // the newer card is taken from the root navigator.
    Route *newer = root->currentRoute();
    ASSERT_EQ(formOf(newer, root), QStringLiteral("card"));
    ASSERT_GE(CenteredSheetHost::active().size(), 2);

    // The newest host has no sheet of its own, so the search must go on to the older one. Only
    // that inner sheet closes; the cards on the root navigator stay.
    EXPECT_TRUE(maybePopCenteredCardSheet());
    EXPECT_FALSE(inner->isActive());
    EXPECT_TRUE(newer->isActive());
    settle();
    // With no sheet left in either host the call answers false and leaves the cards alone, so both
    // are popped by hand below.
    EXPECT_FALSE(maybePopCenteredCardSheet());
    root->pop();
    root->pop();
    settle();
}

TEST_F(SheetsTest, ConfirmationResults)
{
    enum class Act { confirm, enter, keypadEnter, cancel, escape, barrier };
    struct Case {
        const char *what;
        Act act;
        bool escDismisses;
        bool dismissible;
        // Three outcomes: true for confirmed, false for refused, and no value for a sheet
        // dismissed without an answer. Escape normally refuses and gives no value only with
        // escDismisses, while a click outside gives no value in either case tested.
        std::optional<bool> result;
    };
    const Case cases[] = {
        {"confirm button", Act::confirm, false, true, true},
        {"Enter", Act::enter, false, true, true},
        {"keypad Enter", Act::keypadEnter, false, true, true},
        {"cancel button", Act::cancel, false, true, false},
        {"Escape", Act::escape, false, true, false},
        {"Escape that dismisses", Act::escape, true, true, std::nullopt},
        {"click outside", Act::barrier, false, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfirmSheetOptions options;
        options.title = QStringLiteral("Delete?");
        options.escDismisses = c.escDismisses;
        options.isDismissible = c.dismissible;
        auto task = showAppConfirmBottomSheet(pageButton, QStringLiteral("Cancel"), QStringLiteral("Delete"), options);
        settle();
        Route *route = root->currentRoute();
        switch (c.act) {
        case Act::confirm: click(route->findChild<QWidget *>(QStringLiteral("confirmButton"))); break;
        case Act::cancel: click(route->findChild<QWidget *>(QStringLiteral("cancelButton"))); break;
        case Act::enter: key(Qt::Key_Return); break;
        case Act::keypadEnter: key(Qt::Key_Enter, Qt::KeypadModifier); break;
        case Act::escape: key(Qt::Key_Escape); break;
        // The route fills the window and the 480 wide card starts at x = 160 in the default 800,
        // so (5, 5) is well outside the card.
        case Act::barrier: click(route, QPoint(5, 5)); break;
        }
        // The task is awaited only after the input has been sent; awaiting it earlier would block,
        // since nothing would close the sheet.
        EXPECT_EQ(runSync(std::move(task)), c.result);
    }

    // Not dismissible: a click outside leaves it open.
    ConfirmSheetOptions fixed;
    fixed.isDismissible = false;
    auto task = showAppConfirmBottomSheet(pageButton, QStringLiteral("Cancel"), QStringLiteral("OK"), fixed);
    settle();
    Route *route = root->currentRoute();
    click(route, QPoint(5, 5));
    EXPECT_TRUE(route->isActive());
    click(route->findChild<QWidget *>(QStringLiteral("cancelButton")));
    EXPECT_EQ(runSync(std::move(task)), std::optional<bool>(false));
}

TEST_F(SheetsTest, ConfirmationLeavesOutWhatIsEmptyAndShowsCallerTextAsIs)
{
    struct Case {
        const char *what;
        QString title;
        QString message;
        int messageTop; // within the column, -1: no message
    };
    const Case cases[] = {
        {"no title", QString(), QStringLiteral("<b>x</b>"), 0},
        {"no message", QStringLiteral("<i>Title</i>"), QString(), -1},
        {"neither", QString(), QString(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfirmSheetOptions options;
        options.title = c.title;
        options.message = c.message;
        // Built without a route or a parent, so the unique_ptr owns it and the layout is measured
        // free of any surface around it.
        std::unique_ptr<QWidget> sheet(buildConfirmSheet(QStringLiteral("No"), QStringLiteral("Yes"), options));
        // heightForWidth() is not positive for a widget whose height does not depend on its width;
        // the size hint is used then.
        sheet->resize(480, sheet->heightForWidth(480) > 0 ? sheet->heightForWidth(480) : sheet->sizeHint().height());
        sheet->show();
        settle();
        auto *title = sheet->findChild<QLabel *>(QStringLiteral("sheetTitle"));
        auto *message = sheet->findChild<QLabel *>(QStringLiteral("sheetMessage"));
        // The lookup goes by object name, so a null result means that the label was never made.
        // One that was merely hidden would still be found, and would fail this check.
        EXPECT_EQ(title != nullptr, !c.title.isEmpty());
        EXPECT_EQ(message != nullptr, !c.message.isEmpty());
        for (QLabel *label : {title, message}) {
            if (label) {
                // Each text that is not empty contains markup. Plain format together with the '<'
                // still present shows that it is neither interpreted nor stripped.
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                EXPECT_TRUE(label->text().contains(QLatin1Char('<')));
            }
        }
        if (message) {
            // y() is relative to the label's parent, so 0 means that a missing title leaves no gap
            // above the message.
            EXPECT_EQ(message->y(), c.messageTop);
        }
        // Without title and message the buttons follow the top inset and
        // the 16 above them, nothing more.
        auto *cancel = sheet->findChild<QWidget *>(QStringLiteral("cancelButton"));
        if (!title && !message) {
            EXPECT_EQ(cancel->mapTo(sheet.get(), QPoint(0, 0)).y(), 8 + 16);
        }
    }
}

TEST_F(SheetsTest, ALongDetailStopsAt85PercentAndFadesWhereTextLiesBeyond)
{
    resizeTo(599, 600);
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("frame %1: 0123456789abcdef0123456789abcdef0123456789abcdef").arg(i);
    InfoSheetOptions options;
    options.detail = lines.join(QLatin1Char('\n'));
    auto task = showInfoBottomSheet(pageButton, QStringLiteral("Close"), QStringLiteral("Failed"), options);
    settle();
    Route *route = root->currentRoute();
    auto *surface = qobject_cast<SheetSurface *>(route->content());
    ASSERT_NE(surface, nullptr);
    // 85% of the 600 high window is 510, and 200 lines need far more than that, so the sheet stops
    // exactly at its limit.
    EXPECT_EQ(surface->surfaceRect().height(), 510);
    auto *scroll = route->findChild<EdgeFadedVerticalScroll *>();
    ASSERT_NE(scroll, nullptr);
    // Fades follow the scroll position: at the start text lies only below, and at the maximum only
    // above. They are waited for because they may be updated after the layout has settled.
    ASSERT_TRUE(waitUntil([&] { return scroll->fadesBottom(); }));
    EXPECT_FALSE(scroll->fadesTop());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return scroll->fadesTop(); }));
    EXPECT_FALSE(scroll->fadesBottom());
    key(Qt::Key_Escape);
    runSync(std::move(task));

    // A short detail neither fills the sheet nor fades.
    options.detail = QStringLiteral("code 7");
    auto shortTask = showInfoBottomSheet(pageButton, QStringLiteral("Close"), QStringLiteral("Failed"), options);
    settle();
    // The first sheet is gone, so route, surface and scroll must all be looked up again before
    // they are used.
    route = root->currentRoute();
    surface = qobject_cast<SheetSurface *>(route->content());
    EXPECT_LT(surface->surfaceRect().height(), 400);
    scroll = route->findChild<EdgeFadedVerticalScroll *>();
    settle();
    // Text that fits leaves nothing to fade at either end, so no mask at all may be set.
    EXPECT_FALSE(scroll->isMasked());
    key(Qt::Key_Return);
    runSync(std::move(shortTask));
}

TEST(PopupPlacement, HangsBelowFlipsAtTheEdgesAndKeepsItsMargin)
{
    struct Case {
        const char *what;
        QRect anchor;
        QSize window;
        QSize child;
        QPoint at;
    };
    // The gap to the anchor is 2 and the margin to the window 8. First case: y = 100 + 40 + 2 =
    // 142. Near the right edge, 700 + 200 = 900 passes 792, so the right edges meet at 740 and x =
    // 540. Near the bottom, 542 + 150 = 692 passes 592, so the menu goes above: 500 - 2 - 150 =
    // 348.
    const Case cases[] = {
        {"below, start edges aligned", {100, 100, 40, 40}, {800, 600}, {200, 150}, {100, 142}},
        {"near the right edge: right edges aligned", {700, 100, 40, 40}, {800, 600}, {200, 150}, {540, 142}},
        {"near the bottom: above with a 2 gap", {100, 500, 40, 40}, {800, 600}, {200, 150}, {100, 348}},
        {"ends exactly 8 from the right edge: stays", {592, 100, 0, 0}, {800, 600}, {200, 150}, {592, 102}},
        {"ends exactly 8 from the bottom: stays", {100, 440, 0, 0}, {800, 600}, {200, 150}, {100, 442}},
        {"one past the bottom margin: above", {100, 441, 0, 0}, {800, 600}, {200, 150}, {100, 289}},
        {"tiny window: clamped to 8", {20, 20, 10, 10}, {100, 80}, {84, 64}, {8, 8}},
        {"bare point at the centre", {400, 300, 0, 0}, {800, 600}, {200, 150}, {400, 302}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The limits are inclusive: an anchor at y = 440 ends at 440 + 2 + 150 = 592, exactly 8
        // from the bottom, and stays below; at 441 it would end at 593 and flips to 441 - 2 - 150
        // = 289.
        EXPECT_EQ(popupMenuPosition(c.anchor, c.window, c.child), c.at);
    }
    // The margin of 8 counts on both sides: 100 - 16 = 84 and 80 - 16 = 64.
    EXPECT_EQ(popupMenuMaxSize({100, 80}), QSize(84, 64));
}

TEST_F(SheetsTest, PopupHangsFromTheButtonPressedTheBarePointOrTheCentre)
{
    auto popupCard = [&](Route *route) {
        auto *card = route->content()->findChild<DesktopPopupMenuCard *>();
        return QRect(card->mapTo(window.get(), card->surfaceRect().topLeft()), card->surfaceRect().size());
    };

    // Before any press: at the centre of the window.
    Route *route = open(pageButton, [](QWidget *) { return menu(); });
    QRect card = popupCard(route);
    // With no press recorded the anchor is a point without size at the window's centre, so only
    // the gap of 2 is added. For 800 x 700, QRect::center() is (399, 349) and the menu starts at
    // (399, 351).
    EXPECT_EQ(card.topLeft(), window->rect().center() + QPoint(0, 2));
    route->pop();
    settle();

    // A press on the button near the right edge: hangs from it, right edges
    // aligned, 2 below it.
    click(pageButton, QPoint(3, 3), Qt::RightButton);
    route = open(pageButton, [](QWidget *) { return menu(); });
    card = popupCard(route);
    const QRect button(pageButton->mapTo(window.get(), QPoint(0, 0)), pageButton->size());
    EXPECT_EQ(card.right(), button.right());
    // bottom() is the button's last row, so + 1 gives the first row below it and + 2 the gap.
    EXPECT_EQ(card.top(), button.bottom() + 1 + 2);
    route->pop();
    settle();

    // A press on bare page: at the point itself.
    click(root, QPoint(150, 400));
    // The context is still pageButton, yet the menu must open at the bare point: the last press
    // decides the place, not the widget that asks.
    route = open(pageButton, [](QWidget *) { return menu(); });
    card = popupCard(route);
    EXPECT_EQ(card.topLeft(), root->mapTo(window.get(), QPoint(150, 402)));

    // A click outside ends it with nothing.
    auto &task = tasks.back();
    // The reference into tasks stays valid because nothing is added to the vector before the
    // result is read.
    click(root, QPoint(700, 650));
    EXPECT_FALSE(route->isActive());
    EXPECT_FALSE(runSync(std::move(task)).has_value());
}

TEST_F(SheetsTest, DestructiveItemIsRedInBothForms)
{
    for (bool popup : {false, true}) {
        SCOPED_TRACE(popup ? "popup" : "sheet");
        auto *item = new AppBottomSheetMenuItem(QStringLiteral("delete"), QStringLiteral("Delete"), [] {}, true);
        auto *plain = new AppBottomSheetMenuItem(QStringLiteral("check"), QStringLiteral("Keep"), [] {});
        auto *shownMenu = new AppBottomSheetMenu(QStringLiteral("Title"), {item, plain});
        // The wrapper alone decides the form, with no navigator involved: the same kind of menu
        // learns from its surroundings whether it is in a popup or in a sheet. The holder owns the
        // menu and its items.
        std::unique_ptr<QWidget> holder(popup ? static_cast<QWidget *>(new DesktopPopupMenuScope(shownMenu))
                                              : static_cast<QWidget *>(new AppBottomSheetBody(shownMenu)));
        holder->resize(300, 300);
        holder->show();
        settle();
        EXPECT_EQ(item->inPopup(), popup);
        EXPECT_EQ(shownMenu->titleShown(), !popup);
        EXPECT_EQ(item->labelColor(), kitColor(KitColor::destructive));
        EXPECT_EQ(item->iconColor(), kitColor(KitColor::destructive));
        EXPECT_NE(plain->labelColor(), kitColor(KitColor::destructive));
        // Red is what is drawn.
        const QImage image = item->grab().toImage();
        // The exact colour is searched for, so one fully covered pixel is enough, while smoothed
        // edges blended with the background do not count.
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y)
            for (int x = 0; x < image.width() && !red; ++x)
                red = image.pixelColor(x, y).rgb() == kitColor(KitColor::destructive).rgb();
        EXPECT_TRUE(red);
    }
}

TEST_F(SheetsTest, EveryPressIsRecordedOnceAndSignalled)
{
    // SetUp() has already installed the recorder, so the count of 1 below also shows that a second
    // install() does not record each press twice. A press that a child ignores also travels up
    // through its parents, which must not add to the count either.
    LastPointerPosition::install();
    QSignalSpy pressed(&LastPointerPosition::instance(), &LastPointerPosition::pressed);
    EXPECT_FALSE(LastPointerPosition::global().has_value());
    click(root, QPoint(40, 300), Qt::MiddleButton);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(LastPointerPosition::inWindow(window.get()), root->mapTo(window.get(), QPoint(40, 300)));
    // The press still reached the button.
    QSignalSpy clicked(pageButton, &QPushButton::clicked);
    click(pageButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(pressed.count(), 2);
}

TEST_F(SheetsTest, TitleBarClosesAndConfirmsOnlyWithAnAction)
{
    int confirmed = 0;
    SheetTitleBar *bar = nullptr;
    Route *route = open(pageButton, [&](QWidget *) {
        bar = new SheetTitleBar(QStringLiteral("<b>Rename</b>"));
        return bar;
    });
    // Without an action the button is disabled; setOnConfirm() must enable it on the bar already
    // shown.
    EXPECT_FALSE(bar->confirmButton()->isEnabled());
    EXPECT_EQ(bar->shownTitle(), QStringLiteral("<b>Rename</b>"));
    bar->setOnConfirm([&] { ++confirmed; });
    click(bar->confirmButton());
    EXPECT_EQ(confirmed, 1);
    click(bar->closeButton());
    EXPECT_FALSE(route->isActive());
}

TEST_F(SheetsTest, TransitionsRunAndLeaveNothingBehind)
{
    Navigator::setAnimationsEnabled(true);
    Route *card = open(pageButton, [](QWidget *) { return new QLabel(QStringLiteral("Animated")); });
    // open() runs only a few event turns, so a transition that really runs is still short of its
    // end here.
    EXPECT_LT(card->animationValue(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return card->animationValue() >= 1.0; }));
    // A graphics effect left on the content would keep routing its painting through an offscreen
    // buffer after the transition has ended.
    EXPECT_EQ(card->content()->graphicsEffect(), nullptr);

    Route *popup = open(pageButton, [](QWidget *) { return menu(); });
    EXPECT_EQ(popup->transition().durationMs, 180);
    ASSERT_TRUE(popup->transition().scaleCurve.has_value());
    // OutBack runs slightly past its end value and comes back, so the popup's scale briefly goes
    // above its final size.
    EXPECT_EQ(popup->transition().scaleCurve->type(), QEasingCurve::OutBack);
    ASSERT_TRUE(waitUntil([&] { return popup->animationValue() >= 1.0; }));
    EXPECT_EQ(popup->content()->graphicsEffect(), nullptr);
    popup->pop();
    card->pop();
    ASSERT_TRUE(waitUntil([&] {
        // Popped routes are deleted later, so each check first lets deferred deletes run. Counting
        // the Route children as well as routes() catches one that left the list but is still alive
        // as a widget.
        settle();
        return root->routes().size() == 1 && root->findChildren<Route *>().size() == 1;
    }));
}

TEST_F(SheetsTest, SheetTextTakesTheScaleOfTheWindowItOpensIn)
{
    // Set on the window, not on the sheet, before anything opens: the title can reach 1.4 times
    // its role's size only by taking the factor from the window it opens in.
    TextScale::setFactor(window.get(), 1.4);
    ConfirmSheetOptions options;
    options.title = QStringLiteral("Title");
    tasks.push_back(showAppBottomSheet<std::any>(pageButton, [&](QWidget *) {
        return buildConfirmSheet(QStringLiteral("No"), QStringLiteral("Yes"), options);
    }));
    settle();
    auto *title = root->currentRoute()->findChild<QLabel *>(QStringLiteral("sheetTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->font().pixelSize(), qRound(Theme::textRole(TextRole::titleLarge).size * 1.4));
}

namespace {

TEST_F(SheetsTest, APopupGrowsWithTheScaleItsRowsTakeWhenPlaced)
{
    auto rowsFit = [&](double scale) {
        // The factor changes before the menu opens, because the card's size is settled when it is
        // placed.
        TextScale::setFactor(window.get(), scale);
        Route *route = open(pageButton, [](QWidget *) { return menu(); });
        settle();
        auto *card = route->content()->findChild<DesktopPopupMenuCard *>();
        // A card smaller than the size hint of its content would cut rows off. Both sides are read
        // at the same scale, so no fixed pixel sizes are needed.
        const bool fits = card->surfaceRect().height() >= card->content()->sizeHint().height() &&
                          card->surfaceRect().width() >= card->content()->sizeHint().width();
        route->pop();
        settle();
        return fits;
    };
    EXPECT_TRUE(rowsFit(1.0));
    // Runs in the same window after the unscaled menu, so a size kept from scale 1.0 would be too
    // small here.
    EXPECT_TRUE(rowsFit(1.4));
}

} // namespace
