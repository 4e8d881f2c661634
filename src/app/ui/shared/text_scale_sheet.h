#pragma once

#include <QWidget>

namespace facetkit {
class TextScaleSheetBody;
}

namespace corvane {

class CorvaneSettingsScope;

// Opens the text-size sheet and returns at once. It edits the interface
// text size, or the chats' own one with `chatScope`; with `showChatToggle`
// the "Only for chats" switch chooses which, and the sheet follows it.
// Values are read from and written to the window's settings scope; without
// a scope the sheet is empty.
void showTextScaleSheet(QWidget *context, bool chatScope = false, bool showChatToggle = false);

// The sheet's content, following the scope while it is open.
class TextScaleSheetContent : public QWidget {
    Q_OBJECT
public:
    TextScaleSheetContent(CorvaneSettingsScope *scope, bool chatScope, bool showChatToggle,
                          QWidget *parent = nullptr);

    // The body in force, or null without a scope.
    facetkit::TextScaleSheetBody *body() const { return m_body; }
    bool editsChatSize() const { return m_editsChat; }

private:
    bool chatSizeEdited() const;
    void sync();
    void rebuild();

    CorvaneSettingsScope *m_scope;
    bool m_chatScope;
    bool m_showChatToggle;
    bool m_editsChat = false;
    facetkit::TextScaleSheetBody *m_body = nullptr;
};

} // namespace corvane
