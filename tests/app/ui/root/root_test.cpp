// The application root: the start-up gate, the settings it applies and
// stores, the theme toggle key and the Escape chain.
#include "app/app_entry.h"
#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/text_scale.h"
#include "app/l10n/locale_scope.h"
#include "app/services/vault_test_support.h"
#include "app/ui/root/corvane_app.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/root/theme_crossfade.h"
#include "platform/core/clock.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/system_appearance.h"
#include "platform/ui/text_scale.h"
#include "ui_state_guard.h"

#include <QDir>
#include <QFuture>
#include <QLabel>
#include <QPromise>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvane;
using platform::ui::Brightness;
using platform::ui::KeyEvent;
using platform::ui::KeyPhase;
using testing_support::waitUntil;

namespace {

// The name serves as both text and object name, so a test can tell which page the gate chose from
// objectName() alone. The label has no parent; whoever receives it from a factory takes it over.
QLabel *labelled(const QString &name)
{
    auto *label = new QLabel(name);
    label->setObjectName(name);
    return label;
}

// Fixture that runs a real CorvaneApp over the vault test's preferences and keychain, with the
// pages behind the gate replaced by named labels. Tests prepare the stored state first, then call
// start() and read the result through gateOutcome().
class RootTest : public vault_test::VaultTest {
protected:
    void SetUp() override
    {
        VaultTest::SetUp();
        // Without animations a route change has no transition to sit through before a test can
        // look at the new page.
        platform::ui::Navigator::setAnimationsEnabled(false);
        // Pinned to light, so that what the system mode gives does not depend on the desktop the
        // tests run on.
        platform::ui::SystemAppearance::instance().setDarkForTesting(false);
        facetkit::setWelcomePageFactory([] { return labelled(QStringLiteral("welcome")); });
        setLockPageFactory([] { return labelled(QStringLiteral("lock")); });
        setPinSetupPageFactory([] { return labelled(QStringLiteral("pinSetup")); });
        setMainShellPageFactory([] { return labelled(QStringLiteral("mainShell")); });
    }
    void TearDown() override
    {
        // The root goes first, while the factories and Escape steps it may call are still set. The
        // base fixture is taken down last, because the root works on its stores.
        root.reset();
        facetkit::setWelcomePageFactory({});
        setLockPageFactory({});
        setPinSetupPageFactory({});
        setMainShellPageFactory({});
        // The Escape test registers lambdas that refer to its own local variables. Left in place,
        // they would let a later test call into a stack frame that is gone.
        for (EscapeStep step : {EscapeStep::LockScreen, EscapeStep::ListSelection, EscapeStep::ChatTextSelection})
            setEscapeStep(step, {});
        VaultTest::TearDown();
    }

    CorvaneApp &start()
    {
        // The new root is built before the assignment destroys an old one, so a test that starts
        // more than once must reset root in between or two roots overlap for a moment.
        root = std::make_unique<CorvaneApp>();
        root->resize(420, 780);
        root->show();
        return *root;
    }

    // The first page of the gate's flow, once the gate has decided.
    QWidget *gateOutcome()
    {
        // Stays null if the wait runs out, which is why callers assert on the result before they
        // use it.
        QWidget *shown = nullptr;
        waitUntil([&] {
            const auto hosts = root->findChildren<facetkit::AuthFlowHost *>();
            // The error is looked for before the flow, so a failed gate is reported even if a flow
            // host exists as well.
            QWidget *error = root->findChild<QWidget *>(QStringLiteral("startupGateError"));
            if (error) {
                shown = error;
                return true;
            }
            // A host can be there before its navigator has a route, so both are checked before the
            // route's content is read.
            if (hosts.isEmpty() || !hosts.first()->navigator()->currentRoute())
                return false;
            shown = hosts.first()->navigator()->currentRoute()->content();
            return true;
        });
        return shown;
    }

    // Declared ahead of root: members are destroyed in reverse order, so the guard outlives the
    // root.
    testing_support::UiStateGuard uiState;
    std::unique_ptr<CorvaneApp> root;
};

// Walks the three start states through one fixture, so each pass has to clear what the one before
// it stored.
TEST_F(RootTest, TheGateStartsTheFlowThatFitsTheProfile)
{
    struct Case {
        const char *name;
        bool onboarded;
        bool pin;
        QString page;
    };
    // The onboarded flag is what separates a new installation from the rest; the PIN then decides
    // between the lock page and PIN set-up.
    const Case cases[] = {
        {"a new installation", false, false, QStringLiteral("welcome")},
        {"a profile with a PIN", true, true, QStringLiteral("lock")},
        {"a profile without a PIN", true, false, QStringLiteral("pinSetup")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Flag, keychain and store instance are all cleared. The last case has no PIN but follows
        // one that saved 1234; if that PIN survived, the gate would show the lock page instead of
        // pinSetup.
        prefs->remove(QStringLiteral("onboarded"));
        vault_test::run(keychain->backend.removeAll());
        SecureStore::resetInstance();
        if (c.onboarded)
            AppFlags::setOnboarded();
        if (c.pin)
            vault_test::run(store().savePin(QStringLiteral("1234")));
        start();
        QWidget *page = gateOutcome();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), c.page);
        EXPECT_EQ(rootNavigator(), root->navigator());
        // Destroyed here and not by the next start(), so that the old and new roots never coexist
        // and the check after the loop sees no root at all.
        root.reset();
    }
    // The global navigator pointer has to be cleared along with its root, or callers would be left
    // with a dangling one.
    EXPECT_EQ(rootNavigator(), nullptr);
}

TEST_F(RootTest, AFailingStoreLeavesItsErrorOnTheGate)
{
    // The flag is read as a boolean, so a string under its key makes the read fail and the gate
    // ends in its error state rather than in a flow.
    prefs->setString(QStringLiteral("onboarded"), QStringLiteral("not a flag"));
    start();
    QWidget *shown = gateOutcome();
    ASSERT_NE(shown, nullptr);
    auto *text = shown->findChild<QLabel *>(QStringLiteral("startupGateErrorText"));
    ASSERT_NE(text, nullptr);
    // QLabel guesses the format by default and would render markup found in an error message.
    // Plain text shows the message as it is.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(),
              QStringLiteral("Storage access error: Preference \"onboarded\" holds a value of another type"));
}

TEST_F(RootTest, AMissingFactoryShowsTheStandIn)
{
    // An empty function replaces the stub from SetUp. An onboarded profile with a PIN leads to the
    // lock page, so this is the factory the gate finds missing.
    setLockPageFactory({});
    AppFlags::setOnboarded();
    vault_test::run(store().savePin(QStringLiteral("1234")));
    start();
    QWidget *page = gateOutcome();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("standInPage"));
    ASSERT_NE(page->findChild<QLabel *>(), nullptr);
    EXPECT_EQ(page->findChild<QLabel *>()->text(), QStringLiteral("Corvane"));
}

TEST_F(RootTest, ShowMainShellReplacesTheWholeStack)
{
    start();
    QWidget *page = gateOutcome();
    ASSERT_NE(page, nullptr);
    // The page only serves as the place in the widget tree from which the call is made; the stack
    // that changes is the root navigator's.
    showMainShell(page);
    // The count shows that nothing was left beneath the shell, and the name check after it that
    // the one remaining route is the shell and not the gate.
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));
    EXPECT_EQ(root->navigator()->currentRoute()->content()->objectName(), QStringLiteral("mainShell"));
}

TEST_F(RootTest, StoredSettingsAreAppliedAtStart)
{
    // Written before start(), because the root has to pick them up from storage by itself.
    AppFlags::setThemeModeKey(QStringLiteral("dark"));
    AppFlags::setTextScale(1.2);
    AppFlags::setLocaleCode(QStringLiteral("ar"));
    start();
    // Loading finishes some time after the constructor, so the test waits for one loaded value
    // before it checks the others.
    ASSERT_TRUE(waitUntil([&] { return root->settings()->themeMode() == ThemeMode::dark; }));
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::dark);
    EXPECT_DOUBLE_EQ(platform::ui::TextScale::factorAt(root->window()), 1.2);
    EXPECT_EQ(LocaleScope::current()->locale().language(), QLocale::Arabic);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // The gate's page finds the settings through its place in the widget tree, and must reach the
    // root's own object, not a copy.
    EXPECT_EQ(CorvaneSettingsScope::maybeOf(gateOutcome()), root->settings());

    // A change applies at once and is stored; a stored 1.0 removes the factor.
    root->settings()->setTextScale(1.0);
    root->settings()->setLocaleCode(std::nullopt);
    // System mode resolves to light here because SetUp pinned the desktop to light.
    root->settings()->setThemeMode(ThemeMode::system);
    EXPECT_DOUBLE_EQ(platform::ui::TextScale::factorAt(root->window()), 1.0);
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::light);
    // Storing is not finished when the setters return. The theme mode was set last, so the test
    // waits for its stored value and then reads the other two.
    ASSERT_TRUE(waitUntil([] { return AppFlags::themeModeKey() == QLatin1String("system"); }));
    EXPECT_DOUBLE_EQ(AppFlags::textScale(), 1.0);
    EXPECT_EQ(AppFlags::localeCode(), std::nullopt);
    root.reset();
    // The layout direction belongs to the application and outlives the root, so a right-to-left
    // setting left behind would reach the next test.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(RootTest, TheSystemModeFollowsTheDesktop)
{
    start();
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::light);
    // No wait follows: the theme has to change within the call that reports the desktop's change.
    platform::ui::SystemAppearance::instance().setDarkForTesting(true);
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::dark);
    // The desktop is still dark at this point, so a light result shows that an explicit mode
    // overrides it.
    root->settings()->setThemeMode(ThemeMode::light);
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::light);
    platform::ui::SystemAppearance::instance().setDarkForTesting(false);
}

TEST(ThemeMode, StoredKeysAndTheirModes)
{
    // Keys match exactly, case included: "Dark" is not "dark" and falls back to the system mode,
    // as does a null string.
    const std::pair<QString, ThemeMode> cases[] = {
        {QStringLiteral("dark"), ThemeMode::dark},   {QStringLiteral("light"), ThemeMode::light},
        {QStringLiteral("system"), ThemeMode::system}, {QStringLiteral("Dark"), ThemeMode::system},
        {QString(), ThemeMode::system},
    };
    for (const auto &[key, mode] : cases)
        EXPECT_EQ(themeModeFromKey(key), mode) << key.toStdString();
    // Each mode must survive being written and read back, or a stored choice would change at the
    // next start.
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
        EXPECT_EQ(themeModeFromKey(themeModeKey(mode)), mode);
}

TEST(ThemeToggle, KeysAndTheModesTheyGive)
{
    struct KeyCase {
        int key;
        Qt::KeyboardModifiers modifiers;
        KeyPhase phase;
        bool inText;
        bool toggles;
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The modifiers must be exactly Control and Shift, so adding Alt or Meta rules the key out.
    // Only the down phase counts; if repeats did too, a held key would keep flipping the theme.
    const KeyCase keys[] = {
        {Qt::Key_Z, ctrlShift, KeyPhase::down, false, true},
        {Qt::Key_Z, ctrlShift, KeyPhase::down, true, false}, // Redo in a text field
        {Qt::Key_Z, ctrlShift, KeyPhase::repeat, false, false},
        {Qt::Key_Z, ctrlShift, KeyPhase::up, false, false},
        {Qt::Key_Z, Qt::ControlModifier, KeyPhase::down, false, false},
        {Qt::Key_Z, ctrlShift | Qt::AltModifier, KeyPhase::down, false, false},
        {Qt::Key_Z, ctrlShift | Qt::MetaModifier, KeyPhase::down, false, false},
        {Qt::Key_Y, ctrlShift, KeyPhase::down, false, false},
    };
    for (const KeyCase &k : keys) {
        const KeyEvent event{k.phase, k.key, k.modifiers, QString()};
        EXPECT_EQ(isThemeToggleKey(event, k.inText), k.toggles)
            << "key " << k.key << " modifiers " << int(k.modifiers) << " in text " << k.inText;
    }

    // The second argument says whether the desktop is dark and matters only in system mode. System
    // on a dark desktop shows dark, so it toggles to light; an explicit light toggles to dark
    // whatever the desktop is.
    EXPECT_EQ(toggledThemeMode(ThemeMode::system, true), ThemeMode::light);
    EXPECT_EQ(toggledThemeMode(ThemeMode::light, true), ThemeMode::dark);
    EXPECT_EQ(toggledThemeMode(ThemeMode::system, false), ThemeMode::dark);
    EXPECT_EQ(toggledThemeMode(ThemeMode::dark, false), ThemeMode::light);
}

TEST_F(RootTest, ControlShiftZTogglesTheThemeButIsRedoInALineEdit)
{
    start();
    // Keyboard focus needs an active window, and the toggle depends on whether the focus is in a
    // text field.
    QApplication::setActiveWindow(root.get());
    root->setFocus();
    QTest::keyClick(root.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(root->settings()->themeMode(), ThemeMode::dark);
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::dark);

    auto *field = new QLineEdit(root.get());
    field->show();
    field->setFocus();
    // Inserting "ab" and undoing it leaves the field empty with one step to redo, so a redo is
    // visible as the text coming back.
    field->insert(QStringLiteral("ab"));
    field->undo();
    ASSERT_EQ(field->text(), QString());
    // The same key press must now go to the field: the mode stays dark and "ab" returns.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(root->settings()->themeMode(), ThemeMode::dark);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
}

// A theme change fades the old look out over 200 ms; input ends the fade at
// once, and a change that also rescales the text shows none.
TEST_F(RootTest, AThemeChangeFadesTheOldLookOut)
{
    // Installed before the root is built, so the fade runs on time that moves only when the test
    // advances it.
    platform::FakeClock clock{1'000'000};
    platform::Clock::setInstance(&clock);
    start();
    // Lets start-up settle, so that a fade found later comes from the toggle.
    testing_support::pumpEvents(20);
    // Searches afresh on each call and skips hidden fades, since a finished one may still be a
    // child of the root or may already be deleted.
    const auto shownFade = [&]() -> ThemeCrossfade * {
        for (ThemeCrossfade *fade : root->findChildren<ThemeCrossfade *>()) {
            if (fade->isVisible())
                return fade;
        }
        return nullptr;
    };
    ASSERT_EQ(shownFade(), nullptr);

    root->toggleThemeBrightness();
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::dark);
    ASSERT_NE(shownFade(), nullptr);
    EXPECT_EQ(shownFade()->geometry(), root->rect());
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_NE(shownFade(), nullptr);
    // 100 of 200 ms is half way, so the old look should be at about 0.5; the tolerance accepts 0.4
    // to 0.6.
    EXPECT_NEAR(shownFade()->opacity(), 0.5, 0.1);
    // With CORVANE_SHOTS set, the middle of the fade for a look.
    if (const QString shots = qEnvironmentVariable("CORVANE_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        root->grab().save(QDir(shots).filePath(QStringLiteral("theme_fade_100ms.png")));
    }
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(shownFade(), nullptr);

    root->toggleThemeBrightness();
    ASSERT_NE(shownFade(), nullptr);
    testing_support::pumpEvents(5);
    // The clock has not moved since the toggle, so only the click can have ended this fade. The
    // theme itself stays changed.
    QTest::mouseClick(root.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(shownFade(), nullptr);
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::light);

    // Going from light to dark would fade on its own; the text scale of 1.3 in the same load is
    // what suppresses it.
    root->settings()->load({.themeMode = ThemeMode::dark, .textScale = 1.3});
    EXPECT_EQ(platform::ui::Theme::instance().brightness(), Brightness::dark);
    EXPECT_EQ(shownFade(), nullptr);

    // The clock is a local variable. The root and its deferred deletions must be finished before
    // the clock is uninstalled and goes out of scope.
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::Clock::setInstance(nullptr);
}

TEST_F(RootTest, ChatsTakeTheInterfaceScaleWhenTheirOwnIsFirstSwitchedOn)
{
    struct Case {
        double chatScale;
        bool wasOn;
        double expected;
    };
    // With the interface at 1.15, a chat scale still at 1.0 takes over 1.15 when switched on,
    // while 1.3 counts as chosen and stays. If the switch was on already, even 1.0 is a choice and
    // is kept.
    const Case cases[] = {{1.0, false, 1.15}, {1.3, false, 1.3}, {1.0, true, 1.0}};
    for (const Case &c : cases) {
        CorvaneSettingsScope scope;
        scope.load({ThemeMode::system, std::nullopt, 1.15, c.chatScale, c.wasOn});
        // While the switch is off, chats follow the interface scale whatever their own value is,
        // so the 1.3 case also reads 1.15 here.
        EXPECT_DOUBLE_EQ(scope.effectiveChatTextScale(), c.wasOn ? c.chatScale : 1.15);
        scope.setChatTextScaleOn(true);
        EXPECT_DOUBLE_EQ(scope.chatTextScale(), c.expected);
        EXPECT_DOUBLE_EQ(scope.effectiveChatTextScale(), c.expected);
        ASSERT_TRUE(waitUntil([] { return AppFlags::chatTextScaleOn(); }));
        if (!c.wasOn && c.chatScale == 1.0) {
            EXPECT_DOUBLE_EQ(AppFlags::chatTextScale(), 1.15);
        }
        // Without this the next pass would find the flag already stored, and its wait would
        // succeed before anything was written.
        prefs->remove(QStringLiteral("chat_text_scale_on"));
        prefs->remove(QStringLiteral("chat_text_scale"));
    }
}

TEST_F(RootTest, EscapeRunsTheFirstStepThatActs)
{
    // Records which steps were asked and in what order, whether or not they acted.
    QStringList ran;
    bool lockVisible = false;
    bool listSelecting = true;
    setEscapeStep(EscapeStep::LockScreen, [&] {
        ran << QStringLiteral("lock");
        return lockVisible;
    });
    setEscapeStep(EscapeStep::ListSelection, [&] {
        ran << QStringLiteral("list");
        // Returns true once and false from then on, as a selection that Escape clears.
        return std::exchange(listSelecting, false);
    });
    setEscapeStep(EscapeStep::ChatTextSelection, [&] {
        ran << QStringLiteral("chat");
        return false;
    });
    start();
    // Called only for its wait: the gate has to settle before keys are sent.
    gateOutcome();
    root->setFocus();

    // The lock step declines and the list step acts, so the chain ends there and the chat step is
    // not asked.
    QTest::keyClick(root.get(), Qt::Key_Escape);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("lock"), QStringLiteral("list")}));

    // Nothing else acts: the root navigator pops its top page.
    ran.clear();
    auto *page = new platform::ui::Route(platform::ui::RouteKind::page, labelled(QStringLiteral("pushed")));
    root->navigator()->pushRoute(page);
    // The list selection is used up by now, so all three steps decline and the pop is what makes
    // the chain return true.
    EXPECT_TRUE(runEscapeChain(root->navigator()));
    EXPECT_EQ(ran, (QStringList{QStringLiteral("lock"), QStringLiteral("list"), QStringLiteral("chat")}));
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->routes().size() == 1; }));

    // While a lock screen shows, Escape does nothing at all.
    ran.clear();
    // The lock step now claims the key, yet the chain reports false. The list step is ready to act
    // but is not even asked.
    lockVisible = true;
    listSelecting = true;
    EXPECT_FALSE(runEscapeChain(root->navigator()));
    EXPECT_EQ(ran, QStringList{QStringLiteral("lock")});
}

TEST(OpenedFileArguments, OnlyTheTwoExtensionsInAnyCase)
{
    // Only the last suffix counts, so x.cvf.txt is dropped; a bare cvb lacks the dot, while .cvb
    // passes without a name before it. Accepted arguments keep their order and spelling.
    const QStringList arguments{QStringLiteral("/a/b.CVB"), QStringLiteral("x.cvf"),  QStringLiteral("x.cvf.txt"),
                                QStringLiteral("cvb"),      QStringLiteral(".cvb"),   QStringLiteral("b.Cvf"),
                                QStringLiteral("cvf"),      QStringLiteral("--flag")};
    EXPECT_EQ(openedFileArguments(arguments),
              (QStringList{QStringLiteral("/a/b.CVB"), QStringLiteral("x.cvf"), QStringLiteral(".cvb"),
                           QStringLiteral("b.Cvf")}));
}

} // namespace

namespace {

// Pictures of the gate for a person to look at: every state in light and
// dark, at text scale 1.0 and 1.4, in English and Arabic. Run by hand:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_also_run_disabled_tests
//   --gtest_filter='RootTest.DISABLED_GatePictures'
TEST_F(RootTest, DISABLED_GatePictures)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS", QStringLiteral("/tmp/corvane-shots"));
    QDir().mkpath(out);
    // Emptied so that the pictures do not show the fixture's stub labels.
    setLockPageFactory({});
    setPinSetupPageFactory({});
    struct Look {
        const char *theme;
        double scale;
        const char *locale;
    };
    // Five looks, three states and two window sizes make 30 pictures.
    const Look looks[] = {{"light", 1.0, "en"}, {"dark", 1.0, "en"}, {"light", 1.4, "en"},
                          {"dark", 1.4, "ar"},  {"light", 1.0, "ar"}};
    const QSize sizes[] = {{420, 780}, {1100, 760}};
    for (const Look &look : looks) {
        for (const char *state : {"pending", "flow", "error"}) {
            for (const QSize &size : sizes) {
                prefs->clear();
                AppFlags::setThemeModeKey(QString::fromLatin1(look.theme));
                AppFlags::setTextScale(look.scale);
                AppFlags::setLocaleCode(QString::fromLatin1(look.locale));
                QFuture<void> gate;
                QPromise<void> open;
                // Compared through std::string, because comparing two char pointers would compare
                // addresses.
                if (state == std::string("error")) {
                    prefs->setString(QStringLiteral("onboarded"), QStringLiteral("broken"));
                } else {
                    AppFlags::setOnboarded();
                    if (state == std::string("pending")) {
                        gate = open.future();
                        // Keychain reads wait on this future, which holds the gate undecided until
                        // the promise is finished below.
                        keychain->readGate = gate;
                    }
                }
                root = std::make_unique<CorvaneApp>();
                root->resize(size);
                root->show();
                waitUntil([&] { return root->settings()->textScale() == look.scale; });
                // A pending gate has no outcome, so waiting for one would only run into the time
                // limit.
                if (state != std::string("pending"))
                    gateOutcome();
                testing_support::pumpEvents(300);
                // For example gate-error-dark-1.4-ar-420.png; the width is enough to tell the two
                // sizes apart.
                const QString name = QStringLiteral("%1/gate-%2-%3-%4-%5-%6.png")
                                         .arg(out, QString::fromLatin1(state), QString::fromLatin1(look.theme))
                                         .arg(look.scale, 0, 'f', 1)
                                         .arg(QString::fromLatin1(look.locale))
                                         .arg(size.width());
                root->grab().save(name);
                // Releases the held read before the root is destroyed. In the other two states
                // nothing waits on this promise.
                open.start();
                open.finish();
                root.reset();
                keychain->readGate.reset();
            }
        }
    }
}

} // namespace
