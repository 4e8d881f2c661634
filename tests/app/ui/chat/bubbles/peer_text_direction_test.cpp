// A peer's direction controls, in every place the chat shows a peer's text:
// a file name reads as it is, and an override stays inside its own text,
// in a left-to-right and a right-to-left interface.
#include "app/crypto/address_text.h"
#include "app/crypto/identity_keys.h"
#include "app/facetkit/markdown/message_text_view.h"
#include "app/facetkit/settings.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/list/chat_list_item.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/chat/conversation/message_actions.h"
#include "app/ui/chat/bubbles/message_bubble.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/ui/shared/shared_test_support.h"
#include "platform/core/bidi_text.h"
#include "platform/storage/keychain.h"
#include "app/ui/chat/started_task.h"
#include "test_support.h"
#include "ui_state_guard.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace corvane;
using namespace testing_support;

namespace {

// "invoice<RLO>gnp.exe": shown as it comes, it reads "invoiceexe.png".
const QString kName = QStringLiteral("invoice\u202Egnp.exe");
// An override left open in one line of a message, a stray closer before
// it, and a line after it that must keep its order.
const QString kText = QStringLiteral("pay \u2069\u202Eabc\nkeep order");

bool isOverride(QChar c)
{
    return c.unicode() >= 0x202A && c.unicode() <= 0x202E;
}

// Where each part of `shown` begins, laid out as one line in `direction`.
QList<qreal> starts(const QString &shown, Qt::LayoutDirection direction, const QStringList &parts)
{
    QTextLayout layout(shown, QFont());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(4000);
    layout.endLayout();
    QList<qreal> out;
    for (const QString &part : parts) {
        const qsizetype at = shown.indexOf(part);
        // Inside the part: at a change of direction a cursor has two places.
        out << (at < 0 ? -1.0 : line.cursorToX(int(at) + 1));
    }
    return out;
}

// Left-to-right parts of `shown` are drawn in the order they are written.
bool readsInOrder(const QString &shown, Qt::LayoutDirection direction, const QStringList &parts)
{
    const QList<qreal> xs = starts(shown, direction, parts);
    return !xs.contains(-1.0) && std::is_sorted(xs.cbegin(), xs.cend()) &&
           std::adjacent_find(xs.cbegin(), xs.cend()) == xs.cend();
}

// Every isolate opened in `shown` is closed, and no closer comes early.
bool balanced(const QString &shown)
{
    int open = 0;
    for (const QChar c : shown) {
        if (c.unicode() >= 0x2066 && c.unicode() <= 0x2068)
            ++open;
        else if (c.unicode() == 0x2069 && --open < 0)
            return false;
    }
    return open == 0;
}

ChatMessage message(const QString &text, const std::optional<QString> &fileName = std::nullopt)
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.text = text;
    m.at = QDateTime(QDate(2026, 3, 10), QTime(9, 5));
    if (fileName) {
        m.fileName = fileName;
        m.fileSize = 2048;
        m.cvfName = QStringLiteral("x.cvf");
    } else {
        m.armored = QStringLiteral("ARMOR");
    }
    return m;
}

// The text of the bubble's one text view, and the line of it that holds
// `part` as its layout draws it.
const QTextBlock blockWith(const facetkit::MessageTextView *view, const QString &part)
{
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(part))
            return block;
    }
    return {};
}

bool blockReadsInOrder(facetkit::MessageTextView *view, const QStringList &parts)
{
    view->document()->setTextWidth(4000);
    const QTextBlock block = blockWith(view, parts.first());
    if (!block.isValid() || !block.layout() || block.layout()->lineCount() != 1)
        return false;
    const QTextLine line = block.layout()->lineAt(0);
    QList<qreal> xs;
    for (const QString &part : parts)
        xs << line.cursorToX(int(block.text().indexOf(part)) + 1);
    return std::is_sorted(xs.cbegin(), xs.cend()) && std::adjacent_find(xs.cbegin(), xs.cend()) == xs.cend();
}

class PeerTextDirection : public ::testing::TestWithParam<const char *> {
protected:
    PeerTextDirection()
    {
        platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
        SecureStore::resetInstance();
    }
    ~PeerTextDirection() override
    {
        shared_test::Window::settle();
        SecureStore::resetInstance();
        platform::Keychain::setInstance(nullptr);
    }
};

TEST_P(PeerTextDirection, NamesReadAsTheyAreAndOverridesStayInsideTheirText)
{
    shared_test::Window w{QString::fromLatin1(GetParam())};
    const Qt::LayoutDirection direction = w.page->layoutDirection();
    ASSERT_EQ(direction, QString::fromLatin1(GetParam()) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    const QStringList nameParts{QStringLiteral("invoice"), QStringLiteral("gnp"), QStringLiteral(".exe")};

    // Names and notes: no control left to reorder them, a mark where one was.
    struct Shown {
        const char *place;
        QString text;
    };
    QList<Shown> names;

    MessageBubble fileBubble({.message = message(QStringLiteral("see ") + kName, kName)});
    auto *nameLabel = fileBubble.findChild<QWidget *>(QStringLiteral("fileName"));
    ASSERT_TRUE(nameLabel);
    names.append({"bubble file name", nameLabel->accessibleName()});
    const auto notes = fileBubble.findChildren<facetkit::MessageTextView *>();
    ASSERT_EQ(notes.size(), 1);
    names.append({"bubble note", notes[0]->document()->toPlainText()});

    ChatSummary fileSummary{QStringLiteral("cv1p"), kName, QDateTime::currentDateTime(), false, 0};
    ChatListItem fileItem({.summary = fileSummary, .title = QStringLiteral("Ann")});
    names.append({"chats list preview of a file", fileItem.previewText()});

    Started<void> meta(showMessageMeta(w.page, QStringLiteral("{\"name\":\"") + kName + QStringLiteral("\"}")));
    QPlainTextEdit *metaText = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (metaText = w.find<QPlainTextEdit>(QStringLiteral("metaText"))); }));
    const QStringList metaLines = metaText->toPlainText().split(QLatin1Char('\n'));
    const auto nameLine = std::find_if(metaLines.cbegin(), metaLines.cend(),
                                       [](const QString &line) { return line.contains(QStringLiteral("invoice")); });
    ASSERT_NE(nameLine, metaLines.cend());
    names.append({"metadata view", *nameLine});

    for (const Shown &shown : names) {
        SCOPED_TRACE(shown.place);
        EXPECT_FALSE(std::any_of(shown.text.cbegin(), shown.text.cend(), isOverride)) << shown.text.toStdString();
        EXPECT_TRUE(readsInOrder(shown.text, direction, nameParts)) << shown.text.toStdString();
    }

    // Message text: the peer's own controls act inside it, never past it:
    // the line after the override keeps its order, and every run closes.
    MessageBubble textBubble({.message = message(kText)});
    ASSERT_TRUE(textBubble.textView());
    EXPECT_TRUE(blockReadsInOrder(textBubble.textView(), {QStringLiteral("keep"), QStringLiteral("order")}));

    ChatSummary textSummary{QStringLiteral("cv1p"), kText, QDateTime::currentDateTime(), false, 0};
    ChatListItem textItem({.summary = textSummary, .title = QStringLiteral("Ann")});
    const QString preview = textItem.previewText();
    EXPECT_TRUE(balanced(preview)) << preview.toStdString();
    EXPECT_TRUE(readsInOrder(preview, direction, {QStringLiteral("keep"), QStringLiteral("order")}))
        << preview.toStdString();

    QWidget *sheet = buildIntakeSheet(w.page, QStringLiteral("Go"), {{QStringLiteral("Note"), kText}},
                                      QStringLiteral("Close"), QStringLiteral("Message"));
    const auto rows = sheet->findChildren<facetkit::SettingsListRow *>();
    ASSERT_EQ(rows.size(), 1);
    const QString value = rows[0]->options().value;
    EXPECT_TRUE(balanced(value)) << value.toStdString();
    EXPECT_TRUE(value.startsWith(QChar(0x2068)) && value.endsWith(QChar(0x2069)));
    delete sheet;
}

INSTANTIATE_TEST_SUITE_P(Languages, PeerTextDirection, ::testing::Values("en", "ar"));

// Pictures for a person to look at: a contact's digits, a file from a peer
// named with an override in a bubble, the chats list and the intake rows,
// English light, Arabic and Persian dark. Run by hand, on a real display:
// CORVANE_SHOTS=/tmp/shots corvane_tests --gtest_filter='PeerTextPictures.*'
TEST(PeerTextPictures, DigitsNamesAndPreviews)
{
    const QString out = qEnvironmentVariable("CORVANE_SHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "set CORVANE_SHOTS to a folder for the pictures";
    QDir().mkpath(out);
    testing_support::UiStateGuard ui;
    const struct {
        const char *theme;
        const char *locale;
    } looks[] = {{"light", "en"}, {"dark", "ar"}, {"dark", "fa"}};
    for (const auto &look : looks) {
        platform::Keychain::setInstance(std::make_shared<platform::MemoryKeychain>());
        SecureStore::resetInstance();
        platform::ui::Theme::instance().setBrightness(QByteArray(look.theme) == "dark" ? platform::ui::Brightness::dark
                                                                                        : platform::ui::Brightness::light);
        {
            shared_test::Window w{QString::fromLatin1(look.locale)};
            auto *layout = static_cast<QVBoxLayout *>(w.page->layout());
            const QString address = identityKeysFromSeed(QByteArray(64, 'e')).address();
            layout->addWidget(new AddressCardBody({formatAddressQr(address), QStringLiteral("s"), address, false, nullptr}));
            const ChatMessage file = message(QStringLiteral("open ") + kName, kName);
            layout->addWidget(new ChatListItem(
                {.summary = {QStringLiteral("cv1p"), kName, QDateTime::currentDateTime(), false, 0}, .title = QStringLiteral("Ann")}));
            layout->addWidget(new ChatListItem({.summary = {QStringLiteral("cv1q"), QStringLiteral("see report\u202Efdp.exe\nsoon"),
                                                            QDateTime::currentDateTime(), false, 0},
                                                .title = QStringLiteral("Bob")}));
            layout->addWidget(new MessageBubble({.message = file}));
            layout->addWidget(buildIntakeSheet(w.page, QStringLiteral("Go to message"),
                                               {{QStringLiteral("File name"), platform::withBidiControlsShown(kName)},
                                                {QStringLiteral("Note"), platform::withBidiControlsShown(file.text)}},
                                               QStringLiteral("Decrypt"), QStringLiteral("Encrypted file")));
            layout->addStretch(1);
            w.window->resize(520, 1400);
            shared_test::Window::settle();
            QTest::qWait(200);
            EXPECT_TRUE(w.window->grab().save(
                QDir(out).filePath(QStringLiteral("peer-text-%1-%2.png").arg(QLatin1String(look.theme), QLatin1String(look.locale)))));
        }
        SecureStore::resetInstance();
        platform::Keychain::setInstance(nullptr);
    }
}

} // namespace
