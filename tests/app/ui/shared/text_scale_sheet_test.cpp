/*
 * Checks which stored size the text scale sheet edits and that slider, title and settings stay in
 * step. Each test may first put a settings scope on the window, then opens the sheet from the page
 * and works it through its body's buttons. The scope is the shared state: the buttons write to it,
 * and a change made to it shows in the open sheet. It has to exist before the sheet opens, because
 * a sheet opened without one has no body.
 */
#include "app/facetkit/text_scale.h"
#include "app/services/vault_test_support.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/shared/text_scale_sheet.h"
#include "shared_test_support.h"

#include <QAbstractSlider>

using corvane::CorvaneSettingsScope;
using corvane::TextScaleSheetContent;
using shared_test::Window;

namespace {

class TextScaleSheet : public vault_test::VaultTest {
protected:
    TextScaleSheetContent *openTextScaleSheet(bool chatScope, bool showChatToggle)
    {
        corvane::showTextScaleSheet(w.page, chatScope, showChatToggle);
        Window::settle();
        // The sheet's content is found by its type; the result is null when none is visible.
        return w.find<TextScaleSheetContent>(QString());
    }
    Window w;
};

TEST_F(TextScaleSheet, TheChatSwitchRetitlesTheTextScaleSheetAndRetargetsTheSlider)
{
    // The window owns the scope and deletes it.
    auto *scope = new CorvaneSettingsScope(w.window.get());
    scope->setTextScale(1.1);
    scope->setChatTextScale(1.3);
    TextScaleSheetContent *content = openTextScaleSheet(false, true);
    ASSERT_TRUE(content && content->body());
    EXPECT_FALSE(content->editsChatSize());
    EXPECT_EQ(content->body()->value(), 1.1);
    content->body()->stepUpButton()->click();
    // One step is 0.05, so 1.1 becomes 1.15 here and 1.3 becomes 1.25 further down. The other size
    // must stay as it was each time.
    EXPECT_DOUBLE_EQ(scope->textScale(), 1.15);
    EXPECT_DOUBLE_EQ(scope->chatTextScale(), 1.3);

    content->body()->switchButton()->click();
    Window::settle();
    EXPECT_TRUE(scope->chatTextScaleOn());
    EXPECT_TRUE(content->editsChatSize());
    EXPECT_DOUBLE_EQ(content->body()->value(), 1.3);
    QStringList labels;
    for (QLabel *label : content->findChildren<QLabel *>()) {
        // Hidden labels are left out, since the check is about the title a person sees.
        if (label->isVisible())
            labels << label->text();
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("Chat text size")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Text size")));
    content->body()->stepDownButton()->click();
    EXPECT_DOUBLE_EQ(scope->chatTextScale(), 1.25);
    EXPECT_DOUBLE_EQ(scope->textScale(), 1.15);

    // A change from elsewhere shows while the sheet is open.
    scope->setChatTextScale(1.4);
    EXPECT_DOUBLE_EQ(content->body()->value(), 1.4);
}

TEST_F(TextScaleSheet, WithoutTheSwitchTheFlagChoosesTheSize)
{
    auto *scope = new CorvaneSettingsScope(w.window.get());
    scope->setChatTextScale(0.95);
    TextScaleSheetContent *content = openTextScaleSheet(true, false);
    ASSERT_TRUE(content && content->body());
    EXPECT_TRUE(content->editsChatSize());
    // With no switch in the sheet, the size it was opened for cannot be changed from inside it.
    EXPECT_EQ(content->body()->switchButton(), nullptr);
    EXPECT_DOUBLE_EQ(content->body()->value(), 0.95);
}

TEST_F(TextScaleSheet, WithoutASettingsScopeTheTextScaleSheetIsEmpty)
{
    TextScaleSheetContent *content = openTextScaleSheet(false, true);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->body(), nullptr);
}

} // namespace
