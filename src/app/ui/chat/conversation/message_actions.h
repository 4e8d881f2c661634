#pragma once

// What the user does with the messages of a chat: the menu of a message and
// every entry's action, the deletion questions, the selection's bar with
// Copy and Delete, the transcript a copy of selected messages makes, the
// metadata sheet, the dates sheet and the Escape step that ends a text
// selection inside a bubble.

#include "app/models/chat_message.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QString>
#include <QTimeZone>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace facetkit {
class SecondaryButton;
}

namespace corvane {

class ChatScreen;

// The entries of a message's menu, in menu order.
enum class MessageMenuAction {
    copySelectedText,
    openMedia,   // an image
    playMedia,   // audio or video
    decryptAndSave,
    sendFile,
    revealFile,
    copyText,
    edit,
    copySecret,
    sendSecret,
    metadata,
    report,
    remove,
};

// Which entries the menu of `message` shows: `selectedText` is the text
// selected inside its bubble when the menu opened.
QList<MessageMenuAction> messageMenuEntries(const ChatMessage &message, bool isNotes, const QString &selectedText);

// The text a copy of selected messages puts on the clipboard, the messages
// oldest first: one message is its body alone (its text, or a file's name);
// several are blocks of the sender, ", ", the time (sentAt when present,
// else at; dd.MM.yyyy HH:mm in `zone`, ASCII digits), ":", a line break and
// the body, with an empty line between blocks.
QString selectionTranscript(const QList<ChatMessage> &messages, const QString &ownName, const QString &peerName,
                            const QTimeZone &zone = QTimeZone::systemTimeZone());

// Metadata as the sheet shows it: JSON indented by two blanks in its own key
// order; anything else (not JSON, or nested too deep to write out safely)
// unchanged.
QString prettyMessageMeta(const QString &meta);

// Gives `screen` its message menu, its deletion of selected messages and
// its dates sheet. Made once per screen by its chrome.
void installMessageActions(ChatScreen *screen);

// The bar in the composer's place while messages are selected: Copy and
// Delete, both enabled only while something is selected.
class SelectionBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit SelectionBottomBar(ChatScreen *screen, QWidget *parent = nullptr);

    facetkit::SecondaryButton *copyButton() const { return m_copy; }
    facetkit::SecondaryButton *deleteButton() const { return m_delete; }
    // Follows the screen's selection.
    void refresh();

    // The colours the buttons show now, and whether they are still moving
    // towards those of the selection.
    QColor copyColor() const { return m_shownCopy; }
    QColor deleteColor() const { return m_shownDelete; }
    bool changing() const;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showColors(const QColor &copy, const QColor &remove);

    QPointer<ChatScreen> m_screen;
    facetkit::SecondaryButton *m_copy;
    facetkit::SecondaryButton *m_delete;
    QVariantAnimation *m_change;
    QColor m_shownCopy, m_shownDelete;
    QColor m_fromCopy, m_fromDelete, m_toCopy, m_toDelete;
};

// The menu of a message at the pointer; completes when it closes.
QCoro::Task<void> showMessageMenu(QPointer<ChatScreen> screen, ChatMessage message);
// Asks before deleting a message, then deletes it.
QCoro::Task<void> confirmDeleteMessage(QPointer<ChatScreen> screen, ChatMessage message);
// Asks before deleting the selected messages (those selected when asked).
QCoro::Task<void> confirmDeleteSelected(QPointer<ChatScreen> screen);
// Copies the selected messages as a transcript and ends the selection.
QCoro::Task<void> copySelectedMessages(QPointer<ChatScreen> screen);
// The metadata sheet; its button copies the metadata as stored.
QCoro::Task<void> showMessageMeta(QWidget *context, QString meta);
// Every day of the chat to pick from; a pick scrolls to its chip.
QCoro::Task<void> showDatesSheet(QPointer<ChatScreen> screen);

} // namespace corvane
