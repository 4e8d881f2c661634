/*
 * Drives the share sheet through its own buttons and checks how each way out ends: copy, e-mail,
 * saving a file, cancel and closing. The task from share() stays open while the sheet is up, so
 * the tests start it, let the window settle, click and then wait for the task. A last test covers
 * the warning card, its plain text and the way it mixes its fill colour from the current theme.
 */
#include "app/services/vault_test_support.h"
#include "app/ui/shared/share_service.h"
#include "app/ui/shared/warning_hint_card.h"
#include "platform/core/private_files.h"
#include "shared_test_support.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrlQuery>

using corvane::ShareResult;
using shared_test::Window;
using testing_support::waitUntil;

namespace {

class ShareSheet : public vault_test::VaultTest {
protected:
    Window w;
};

TEST_F(ShareSheet, TheShareSheetCopiesATextAndClosingItIsADismissal)
{
    corvane::LinuxShareSheet sheet;
    std::optional<ShareResult> result;
    // Turns the task into an optional that stays empty while the sheet is open, which gives
    // waitUntil something to poll.
    auto run = [](QCoro::Task<ShareResult> t, std::optional<ShareResult> *out) -> QCoro::Task<void> {
        *out = co_await std::move(t);
    };
    auto first = run(sheet.share({w.page, {.text = QStringLiteral("hello armor")}, {}}), &result);
    Window::settle();
    ASSERT_TRUE(w.button(QStringLiteral("Send by e-mail")));
    // The entries depend on the content: a text can be copied but not saved, and for a file it is
    // the other way round, as the saving test checks.
    EXPECT_FALSE(w.button(QStringLiteral("Save a copy…")));
    w.button(QStringLiteral("Copy"))->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, ShareResult::shared);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello armor"));
    EXPECT_TRUE(w.toasts().contains(QStringLiteral("Copied")));

    result.reset();
    auto second = run(sheet.share({w.page, {.text = QStringLiteral("x")}, {}}), &result);
    Window::settle();
    ASSERT_TRUE(w.root->canPop());
    // Leaves the sheet without choosing an entry.
    w.root->maybePop();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, ShareResult::dismissed);

    // Cancel, the sheet's last entry, is a dismissal too.
    result.reset();
    auto third = run(sheet.share({w.page, {.text = QStringLiteral("x")}, {}}), &result);
    Window::settle();
    ASSERT_TRUE(w.button(QStringLiteral("Cancel")));
    w.button(QStringLiteral("Cancel"))->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, ShareResult::dismissed);
    // Still the text of the first round: neither dismissal put its "x" on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello armor"));
}

// QDesktopServices calls a handler by the name of its slot, so the receiver has to be a QObject
// with a real slot.
class MailSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

TEST_F(ShareSheet, SendByMailPutsTheWholeTextInTheBody)
{
    MailSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &sink, "open");
    // Declared after the sink, so the handler is removed before the sink is destroyed, also when
    // an assertion ends the test early.
    auto cleanup = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); });
    corvane::LinuxShareSheet sheet;
    // Full of characters with a meaning in a URL. Left unencoded, the body would end at the & or
    // the #, and the literal %20 would come back as a space; it has to travel as %2520.
    const QString text = QStringLiteral("-----BEGIN-----\nA+b/c=&d?e#f %20\n-----END-----");
    auto sharing = sheet.share({w.page, {.text = text}, {}});
    Window::settle();
    w.button(QStringLiteral("Send by e-mail"))->click();
    ASSERT_TRUE(waitUntil([&] { return sharing.isReady(); }));
    ASSERT_EQ(sink.opened.size(), 1);
    EXPECT_EQ(sink.opened[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(QUrlQuery(sink.opened[0]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), text);
}

TEST_F(ShareSheet, ThePanelSavesACopyUnderASafeName)
{
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    vault_test::writeFile(source, "payload");
    corvane::LinuxShareSheet sheet;
    auto sharing = sheet.share(
        {w.page, {.files = {{source, QStringLiteral("application/octet-stream")}},
                  .fileNameOverrides = {QStringLiteral("../../evil/name.cvb")}}, {}});
    Window::settle();
    EXPECT_FALSE(w.button(QStringLiteral("Copy")));
    w.button(QStringLiteral("Save a copy…"))->click();
    QFileDialog *panel = nullptr;
    // The panel is accepted either as the active modal widget or as any visible top-level window,
    // so the test does not depend on how it is opened.
    ASSERT_TRUE(waitUntil([&] {
        panel = QApplication::activeModalWidget() ? qobject_cast<QFileDialog *>(QApplication::activeModalWidget())
                                                  : nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
                panel = dialog;
        }
        return panel != nullptr;
    }));
    // Read before selectFile below replaces the offered name.
    const QStringList selected = panel->selectedFiles();
    ASSERT_FALSE(selected.isEmpty());
    // The offered name came from outside: one safe segment.
    EXPECT_EQ(QFileInfo(selected.first()).fileName(),
              platform::sanitizeFileName(QStringLiteral("../../evil/name.cvb")));
    const QString target = dir.filePath(QStringLiteral("saved.cvb"));
    panel->selectFile(target);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept");
    ASSERT_TRUE(waitUntil([&] { return sharing.isReady(); }, 10000));
    EXPECT_EQ(vault_test::readFile(target), QByteArray("payload"));
}

TEST(WarningHintCard, StartsWithItsTextWithoutATitleAndBlendsAmberOverTheSurface)
{
    testing_support::UiStateGuard ui;
    // The tags must appear as typed, which the plain text format ensures; Qt's automatic detection
    // would show bold text.
    corvane::WarningHintCard plain(std::nullopt, QStringLiteral("<b>not bold</b>"));
    EXPECT_EQ(plain.titleLabel(), nullptr);
    EXPECT_EQ(plain.textLabel()->textFormat(), Qt::PlainText);
    plain.resize(300, plain.sizeHint().height());
    plain.show();
    Window::settle();
    // Without a title the text starts at the top padding, with no gap where the title would be.
    EXPECT_EQ(plain.textLabel()->y(), 12);

    corvane::WarningHintCard titled(QStringLiteral("Careful"), QStringLiteral("Text"));
    ASSERT_TRUE(titled.titleLabel());
    // The card is built once, before the loop, so its fill has to follow a later change of theme.
    for (const auto brightness : {platform::ui::Brightness::light, platform::ui::Brightness::dark}) {
        platform::ui::Theme::instance().setBrightness(brightness);
        const QColor surface = platform::ui::Theme::instance().color(platform::ui::ColorRole::surface);
        const QColor fill = titled.fillColor();
        // Amber (FF C1 07) at 18 % over 82 % of the surface. On a white surface green would be
        // 0.757 × 0.18 + 0.82 = 0.956. The tolerance of 0.002 covers rounding to 8 bits per
        // channel, where half a step is 0.00196.
        EXPECT_NEAR(fill.redF(), 1.0 * 0.18 + surface.redF() * 0.82, 0.002);
        EXPECT_NEAR(fill.greenF(), (0xC1 / 255.0) * 0.18 + surface.greenF() * 0.82, 0.002);
        EXPECT_NEAR(fill.blueF(), (0x07 / 255.0) * 0.18 + surface.blueF() * 0.82, 0.002);
    }
}

} // namespace

#include "share_sheet_test.moc"
