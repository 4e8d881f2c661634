/*
 * Shows the text-size controls and keeps them in step with the settings scope. A slider or switch
 * writes to the scope, whose change signal comes back to sync(); that updates the present body in
 * place, or has rebuild() swap in a new one when the edited size changes between interface and
 * chats. The scope may go before the sheet, so the callbacks hold weak pointers to it.
 */
#include "app/ui/shared/text_scale_sheet.h"

#include "app/facetkit/sheets.h"
#include "app/facetkit/text_scale.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/settings_scope.h"
#include "platform/core/spawn.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

TextScaleSheetContent::TextScaleSheetContent(CorvaneSettingsScope *scope, bool chatScope, bool showChatToggle,
                                             QWidget *parent)
    : QWidget(parent), m_scope(scope), m_chatScope(chatScope), m_showChatToggle(showChatToggle)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_scope)
        return;
    rebuild();
    connect(m_scope, &CorvaneSettingsScope::changed, this, [this] { sync(); });
    // By the time this signal arrives the scope's own part is already destroyed, so nothing is
    // read from it: the pointer is cleared and the body, which could no longer store anything, is
    // removed.
    connect(m_scope, &QObject::destroyed, this, [this] {
        m_scope = nullptr;
        delete m_body;
        m_body = nullptr;
    });
}

bool TextScaleSheetContent::chatSizeEdited() const
{
    // With the switch present the stored setting decides and m_chatScope is ignored; without it
    // the choice made at opening stands.
    return m_showChatToggle ? m_scope->chatTextScaleOn() : m_chatScope;
}

void TextScaleSheetContent::sync()
{
    if (!m_scope)
        return;
    // The title and the slider's target change with the switch, so a new
    // body then; otherwise the body keeps its widgets (a drag goes on).
    if (chatSizeEdited() != m_editsChat) {
        rebuild();
        return;
    }
    m_body->setValue(m_editsChat ? m_scope->chatTextScale() : m_scope->textScale());
    if (m_showChatToggle)
        m_body->setSwitchValue(m_scope->chatTextScaleOn());
}

void TextScaleSheetContent::rebuild()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    // Recorded before the body is made, so the next sync() compares against what this body edits.
    m_editsChat = chatSizeEdited();
    QPointer<CorvaneSettingsScope> scope(m_scope);
    facetkit::TextScaleSheetOptions options;
    if (m_editsChat) {
        options.title = texts.chatTextSize();
        options.value = m_scope->chatTextScale();
        options.onChanged = [scope](double value) {
            if (scope)
                scope->setChatTextScale(value);
        };
    } else {
        options.title = texts.textSize();
        options.value = m_scope->textScale();
        options.onChanged = [scope](double value) {
            if (scope)
                scope->setTextScale(value);
        };
    }
    if (m_showChatToggle) {
        options.switchLabel = texts.chatCustomTextSizeToggleShort();
        options.switchValue = m_scope->chatTextScaleOn();
        options.onSwitchChanged = [scope](bool on) {
            if (scope)
                scope->setChatTextScaleOn(on);
        };
    }
    auto *body = new facetkit::TextScaleSheetBody(std::move(options));
    if (m_body) {
        // replaceWidget() hands back the old layout item, which the caller owns. Deleting it
        // leaves the old widget itself alive.
        delete layout()->replaceWidget(m_body, body);
        // A switch or slider may be mid-signal when the scope changes.
        m_body->hide();
        m_body->deleteLater();
    } else {
        layout()->addWidget(body);
    }
    m_body = body;
}

void showTextScaleSheet(QWidget *context, bool chatScope, bool showChatToggle)
{
    // The scope is looked up from the widget the sheet passes in, when the sheet is built. A null
    // result is accepted by the content, which then stays empty.
    auto builder = [chatScope, showChatToggle](QWidget *from) -> QWidget * {
        return new facetkit::AppBottomSheetBody(
            new TextScaleSheetContent(CorvaneSettingsScope::maybeOf(from), chatScope, showChatToggle));
    };
    platform::spawn(facetkit::showAppBottomSheet<bool>(context, std::move(builder)),
                    QStringLiteral("[TextScaleSheet] show"));
}

} // namespace corvane
