// A live language change: the program unlocked on a chat, then switched to
// another language the way the settings switch it. Every text on the
// screens that stay (the tabs, the chats list, the open chat with its date
// chip and composer, the pages of the other tabs) reads in the new language.
#include "app/crypto/bip39.h"
#include "app/services/identity_service.h"
#include "app/ui/chat/conversation/chat_screen.h"
#include "app/ui/program_test_support.h"
#include "app/ui/shared/shell_tabs.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace corvane;
using testing_support::waitUntil;

namespace {

// The catalog's texts without placeholders, by key.
QHash<QString, QString> plainTexts(const QString &language)
{
    // Read from the source tree, not from the program's resources, so the test needs the sources
    // at the path they were built from.
    QFile file(QStringLiteral(CORVANE_SOURCE_DIR "/src/app/l10n/app_%1.json").arg(language));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject catalog = QJsonDocument::fromJson(file.readAll()).object();
    QHash<QString, QString> texts;
    for (auto it = catalog.begin(); it != catalog.end(); ++it) {
        const QString text = it.value().toString();
        // Keys with a leading @ describe other entries and are never shown. A text with a
        // placeholder never appears word for word on a screen, and a single character would match
        // by chance.
        if (!it.key().startsWith(QLatin1Char('@')) && !text.contains(QLatin1Char('{')) && text.size() > 1)
            texts.insert(it.key(), text);
    }
    return texts;
}

// Texts of `from` that read differently in `to`, each with its key.
QHash<QString, QString> textsThatChange(const QString &from, const QString &to)
{
    const QHash<QString, QString> before = plainTexts(from);
    const QHash<QString, QString> after = plainTexts(to);
    QHash<QString, QString> changing;
    for (auto it = before.begin(); it != before.end(); ++it) {
        // A key missing from the new catalog yields an empty string, which differs too, so its old
        // text counts as changing.
        if (after.value(it.key()) != it.value())
            changing.insert(it.value(), it.key());
    }
    return changing;
}

// What a person reads on the visible widgets below `root`: labels, button
// texts, hints in empty fields, tooltips and the names given to painted
// widgets.
QStringList shownTexts(const QWidget *root)
{
    QStringList found;
    // Builds one line per text, such as "QLabel title (text): Today". The stale() method takes
    // these lines apart again, so the "): " before the text has to stay.
    const auto take = [&](const QWidget *widget, const char *what, const QString &text) {
        if (!text.isEmpty())
            found << QStringLiteral("%1 %2 (%3): %4")
                         .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(),
                              QString::fromLatin1(what), text);
    };
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        // A widget can be visible in Qt's sense and still have nothing on the screen, for example
        // when it is scrolled out of its area; the empty region leaves those out.
        if (!widget->isVisible() || widget->visibleRegion().isEmpty())
            continue;
        // Separate checks, not a chain: one widget may add its text, its tooltip and its name,
        // each as a line of its own.
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            take(widget, "text", label->text());
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            take(widget, "text", button->text());
        if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            take(widget, "hint", line->placeholderText());
        if (const auto *field = qobject_cast<const QPlainTextEdit *>(widget))
            take(widget, "hint", field->placeholderText());
        take(widget, "tooltip", widget->toolTip());
        take(widget, "name", widget->accessibleName());
    }
    return found;
}

class LanguageChangeTest : public program_test::ProgramTest {
protected:
    void expectNoneStale(const QString &from, const QString &to) const
    {
        const QStringList left = stale(from, to);
        // The failure lists each stale text with its widget and catalog key, which is enough to
        // find the place that kept the old language.
        EXPECT_TRUE(left.isEmpty()) << left.join(u'\n').toStdString();
    }

    // The shown texts still in `from`.
    QStringList stale(const QString &from, const QString &to) const
    {
        const QHash<QString, QString> changing = textsThatChange(from, to);
        QStringList left;
        for (const QString &line : shownTexts(window.get())) {
            // Takes everything after the first "): ", so a text that contains the same characters
            // is kept whole. "QLabel title (text): Today" gives "Today".
            const QString text = line.section(QStringLiteral("): "), 1);
            // Compares whole texts only. A label that joins a catalog text with something else is
            // not recognised here.
            if (changing.contains(text))
                left << line + QStringLiteral(" [") + changing.value(text) + QLatin1Char(']');
        }
        return left;
    }
};

TEST_F(LanguageChangeTest, EveryShownTextFollowsTheNewLanguage)
{
    // The identity, the PIN, the flags and the message are all stored before startProgram(), so
    // the program comes up on its lock screen with a chat already in the list.
    vault_test::run(IdentityService::createIdentity(generateMnemonic()));
    vault_test::run(store().savePin(QStringLiteral("2580")));
    AppFlags::setOnboarded();
    AppFlags::setNameOfferAsked();
    const IdentityKeys own = vault_test::run(store().loadKeyPair());
    vault_test::run(ChatStore::instance().addOutgoing(QStringLiteral("ARMOR"), own.address(), QStringLiteral("hi")));
    startProgram();
    ASSERT_TRUE(waitUntil([&] { return lockScreen() != nullptr; }));
    ASSERT_TRUE(typePin(lockScreen()->scaffold()->panel(), QStringLiteral("2580")));
    ASSERT_TRUE(waitUntil([&] { return shell() && shell()->keys(); }));
    QWidget *notesRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Looked up again on each try, since the list may build the row only after the unlock.
        notesRow = root->findChild<QWidget *>(QStringLiteral("chatRow:") + own.address());
        return notesRow && notesRow->isVisible();
    }));
    // The empty pane first, then the chat in it.
    const QStringList before = shownTexts(window.get());
    // Shows that shownTexts really reads this pane. If it found nothing, the checks for stale
    // texts would pass without having looked at anything.
    EXPECT_TRUE(before.join(u'\n').contains(QStringLiteral("Select a chat"))) << before.join(u'\n').toStdString();
    locale.setLocale(QLocale(QStringLiteral("bn")));
    // A pause, not a condition: the new texts may arrive through later events, and the check below
    // should see the screen after them.
    waitUntil([] { return false; }, 300);
    expectNoneStale(QStringLiteral("en"), QStringLiteral("bn"));
    locale.setLocale(QLocale(QStringLiteral("en")));
    waitUntil([] { return false; }, 300);
    expectNoneStale(QStringLiteral("bn"), QStringLiteral("en"));

    QTest::mouseClick(notesRow, Qt::LeftButton, {}, notesRow->rect().center());
    ASSERT_TRUE(waitUntil([&] {
        // The newest live screen must be visible and have its messages loaded; before that the
        // date chip could still be missing.
        const QList<ChatScreen *> live = ChatScreen::liveScreens();
        return !live.isEmpty() && live.last()->isVisible() && live.last()->messages();
    }));
    waitUntil([] { return false; }, 300);
    const QStringList inChat = shownTexts(window.get());
    EXPECT_TRUE(inChat.join(u'\n').contains(QStringLiteral("Today"))) << inChat.join(u'\n').toStdString();

    struct Step {
        const char *from;
        const char *to;
    };
    // Each step starts in the language the one before ended in, because stale() looks for texts of
    // the language just left. The last step returns to English, where the loop over the tabs
    // begins.
    for (const Step step : {Step{"en", "ar"}, Step{"ar", "bn"}, Step{"bn", "en"}}) {
        SCOPED_TRACE(std::string(step.from) + " > " + step.to);
        locale.setLocale(QLocale(QString::fromLatin1(step.to)));
        waitUntil([] { return false; }, 300);
        expectNoneStale(QString::fromLatin1(step.from), QString::fromLatin1(step.to));
    }

    // The other tabs, each after a change made while it was hidden.
    for (const int tab : {shell_tab::data, shell_tab::settings, shell_tab::help, shell_tab::chats}) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        // French is set while the tab is still hidden, then the tab is opened. Changing to English
        // and back to French with it open shows whether any text was left behind in either
        // direction.
        locale.setLocale(QLocale(QStringLiteral("fr")));
        waitUntil([] { return false; }, 200);
        shell()->selectTab(tab);
        waitUntil([] { return false; }, 300);
        locale.setLocale(QLocale(QStringLiteral("en")));
        waitUntil([] { return false; }, 300);
        expectNoneStale(QStringLiteral("fr"), QStringLiteral("en"));
        locale.setLocale(QLocale(QStringLiteral("fr")));
        waitUntil([] { return false; }, 300);
        expectNoneStale(QStringLiteral("en"), QStringLiteral("fr"));
        // Back to English, so that the next tab also meets its change to French while hidden.
        locale.setLocale(QLocale(QStringLiteral("en")));
    }
}

} // namespace
