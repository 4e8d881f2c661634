/*
 * Checks how a typed or pasted seed phrase is split, judged and reported, and how the import page
 * treats the clipboard around it. The first test calls seedSubmitDecision() and seedSubmitError()
 * directly, without a window. The others use a fixture that shows the page on a navigator, and act
 * on its field, its paste button and its submit(). They share the process's clipboard, so each one
 * sets the content it needs before acting, and TearDown empties it.
 */
#include "app/ui/onboarding/seed_import_screen.h"

#include "app/generated/app_localizations.h"
#include "app/l10n/locale_scope.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using corvane::SeedSubmitDecision;

// BIP-39 English test vector (trezor/python-mnemonic, vectors.json, entropy
// 7f7f…7f): a valid phrase.
const QString kPhrase = QStringLiteral("legal winner thank year wave sausage worth useful legal winner thank yellow");

TEST(SeedImport, SplittingAndTheSubmitDecision)
{
    const QChar nbsp(0x00A0);
    const QChar ideographic(0x3000);
    // Each replacement swaps one character for one, so the second index still fits after the
    // first. "legal" ends before index 5, and "legal winner" is 5 + 1 + 6 = 12 characters long.
    QString spaced = kPhrase;
    spaced.replace(5, 1, nbsp);          // after "legal"
    spaced.replace(12, 1, ideographic); // after "winner"
    QString tabbed = kPhrase;
    tabbed.replace(QLatin1Char(' '), QLatin1Char('\t'));
    // The number of words is judged first: 11 or 13 words give wrongCount even though all of them
    // are list words. With 12 words, an unknown word and a wrong checksum both give the checksum
    // kind. The count is the number of words found, whatever the verdict.
    const struct {
        const char *name;
        QString text;
        SeedSubmitDecision::Kind kind;
        int count;
    } cases[] = {
        {"plain", kPhrase, SeedSubmitDecision::Kind::derive, 12},
        {"commas", QString(kPhrase).replace(QLatin1Char(' '), QStringLiteral(", ")), SeedSubmitDecision::Kind::derive, 12},
        {"tabs", tabbed, SeedSubmitDecision::Kind::derive, 12},
        {"lines", QString(kPhrase).replace(QLatin1Char(' '), QLatin1Char('\n')), SeedSubmitDecision::Kind::derive, 12},
        {"no-break and ideographic", spaced, SeedSubmitDecision::Kind::derive, 12},
        {"capitals and blanks", QStringLiteral("  ") + kPhrase.toUpper() + QStringLiteral(" \n"),
         SeedSubmitDecision::Kind::derive, 12},
        {"empty", QString(), SeedSubmitDecision::Kind::wrongCount, 0},
        {"eleven", kPhrase.section(QLatin1Char(' '), 0, 10), SeedSubmitDecision::Kind::wrongCount, 11},
        {"thirteen", kPhrase + QStringLiteral(" legal"), SeedSubmitDecision::Kind::wrongCount, 13},
        {"not a list word", QString(kPhrase).replace(QStringLiteral("yellow"), QStringLiteral("yellowx")),
         SeedSubmitDecision::Kind::checksum, 12},
        {"wrong checksum", QString(kPhrase).replace(QStringLiteral("yellow"), QStringLiteral("winner")),
         SeedSubmitDecision::Kind::checksum, 12},
    };
    for (const auto &c : cases) {
        const SeedSubmitDecision decision = corvane::seedSubmitDecision(c.text);
        EXPECT_EQ(decision.kind, c.kind) << c.name;
        EXPECT_EQ(decision.count, c.count) << c.name;
        // Only an accepted phrase has its words compared. Joined by single spaces they must equal
        // kPhrase, which shows that separators, capitals and outer blanks are gone.
        if (c.kind == SeedSubmitDecision::Kind::derive)
            EXPECT_EQ(decision.words.join(QLatin1Char(' ')), kPhrase) << c.name;
    }

    // Under a Turkish interface a capital I still becomes i.
    corvane::LocaleScope turkish(QLocale(QStringLiteral("tr_TR")));
    QLocale::setDefault(QLocale(QStringLiteral("tr_TR")));
    EXPECT_EQ(corvane::seedSubmitDecision(kPhrase.toUpper()).kind, SeedSubmitDecision::Kind::derive);
    QLocale::setDefault(QLocale::c());

    // The catalog is asked for by language, so the message is English although the Turkish scope
    // is still in force.
    const auto en = corvane::lookupAppLocalizations(QStringLiteral("en"));
    EXPECT_EQ(corvane::seedSubmitError(corvane::seedSubmitDecision(QStringLiteral("a b")), *en),
              QStringLiteral("12 words required, entered: 2"));
}

class SeedImportScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ui::Navigator::setAnimationsEnabled(false);
        locale = std::make_unique<corvane::LocaleScope>(QLocale(QStringLiteral("en_US")));
        window = std::make_unique<QWidget>();
        window->resize(500, 700);
        navigator = new platform::ui::Navigator(window.get());
        navigator->setGeometry(0, 0, 500, 700);
        screen = new corvane::SeedImportScreen;
        navigator->pushRoute(new platform::ui::Route(platform::ui::RouteKind::page, screen));
        window->show();
        // Keyboard focus needs an active window. Without this, the setFocus() calls in the tests
        // might not take effect.
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window is destroyed while the locale is still in place, and the deferred deletions
        // are run before the locale goes.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        locale.reset();
        QGuiApplication::clipboard()->clear();
    }
    QClipboard *clipboard() const { return QGuiApplication::clipboard(); }

    // Declared first, so it is constructed before the locale and the window and destroyed after
    // them.
    testing_support::UiStateGuard uiState;
    std::unique_ptr<corvane::LocaleScope> locale;
    std::unique_ptr<QWidget> window;
    // A child of the window, so it is deleted with it and must not be used after window.reset().
    platform::ui::Navigator *navigator = nullptr;
    corvane::SeedImportScreen *screen = nullptr;
};

TEST_F(SeedImportScreenTest, EveryPasteLandsAndEmptiesTheClipboardButADropDoesNot)
{
    corvane::SeedPhraseEdit *field = screen->field();
    field->setFocus();
    // Puts the cursor between a and b. setPosition() moves the anchor along, so nothing is
    // selected and a paste adds to the text without replacing any of it.
    const auto fieldWithSelection = [&] {
        field->setPlainText(QStringLiteral("ab"));
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(1);
        field->setTextCursor(cursor);
    };
    // Ctrl+V and Shift+Insert insert unchanged at the cursor.
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}) {
        fieldWithSelection();
        clipboard()->setText(QStringLiteral(" x "));
        QTest::keySequence(field, keys);
        // The blanks around x stay: a + " x " + b gives "a x b". Only the paste button trims.
        EXPECT_EQ(field->toPlainText(), QStringLiteral("a x b")) << keys.toString().toStdString();
        EXPECT_EQ(clipboard()->text(), QString()) << keys.toString().toStdString();
    }
    // The context menu's Paste.
    fieldWithSelection();
    clipboard()->setText(QStringLiteral("y"));
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    // The action is found by its object name, which does not depend on the language. If it were
    // not there, the field would stay "ab" and the check below would fail.
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste"))
            action->trigger();
    }
    EXPECT_EQ(field->toPlainText(), QStringLiteral("ayb"));
    EXPECT_EQ(clipboard()->text(), QString());

    // The button trims and replaces; a blank clipboard changes nothing.
    clipboard()->setText(QStringLiteral("  ") + kPhrase + QStringLiteral("\n"));
    QTest::mouseClick(screen->pasteButton(), Qt::LeftButton);
    // The field held "ayb" before, so an exact match shows that the button replaces the whole
    // text.
    EXPECT_EQ(field->toPlainText(), kPhrase);
    EXPECT_EQ(clipboard()->text(), QString());
    clipboard()->setText(QStringLiteral("   "));
    QTest::mouseClick(screen->pasteButton(), Qt::LeftButton);
    EXPECT_EQ(field->toPlainText(), kPhrase);
    // The clipboard keeps its blanks, because it is emptied only when something was pasted.
    EXPECT_EQ(clipboard()->text(), QStringLiteral("   "));

    // A drop is not a paste.
    clipboard()->setText(QStringLiteral("kept"));
    // Both events carry a pointer to this data, so it has to outlive them.
    QMimeData dropped;
    dropped.setText(QStringLiteral("z"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    // A text edit takes drag events on its viewport, and the enter event comes before the drop as
    // in a real drag.
    QCoreApplication::sendEvent(field->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(field->viewport(), &drop);
    // Where the z lands depends on the drop point, so only its presence is checked.
    EXPECT_TRUE(field->toPlainText().contains(QLatin1Char('z')));
    EXPECT_EQ(clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(SeedImportScreenTest, ARefusalShowsTheCountUntilTheNextEdit)
{
    screen->field()->setPlainText(QStringLiteral("one two three"));
    // Runs the submission to its end, so the label can be read straight away.
    testing_support::runSync(screen->submit());
    EXPECT_TRUE(screen->errorLabel()->isVisible());
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("12 words required, entered: 3"));
    // As plain text, the message is never interpreted as markup.
    EXPECT_EQ(screen->errorLabel()->textFormat(), Qt::PlainText);
    screen->field()->insertPlainText(QStringLiteral(" four"));
    EXPECT_FALSE(screen->errorLabel()->isVisible());
}

// On X11 a selection in the field becomes the primary selection. Runs on a
// virtual display through its own test entry (primary_selection_on_x11).
TEST_F(SeedImportScreenTest, LeavingThePageClearsThePrimarySelectionItOwns)
{
    // Many platforms have no primary selection, and there the test has nothing to check.
    if (!clipboard()->supportsSelection())
        GTEST_SKIP() << "this platform has no primary selection";
    corvane::SeedPhraseEdit *field = screen->field();
    field->setFocus();
    field->setPlainText(kPhrase);
    QTest::keySequence(field, QKeySequence::SelectAll);
    // Both conditions have to hold before the page is removed. Otherwise an empty selection at the
    // end would prove nothing.
    ASSERT_TRUE(testing_support::waitUntil([&] { return clipboard()->text(QClipboard::Selection) == kPhrase; }));
    ASSERT_TRUE(clipboard()->ownsSelection());
    navigator->removeRoute(navigator->currentRoute());
    EXPECT_TRUE(testing_support::waitUntil([&] {
        // A removed page may still be waiting for its deferred deletion, so each poll runs those
        // deletions before it looks at the selection.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return clipboard()->text(QClipboard::Selection).isEmpty();
    }));
}

} // namespace
