#pragma once

// The chat screen's frame: the header in its three modes, the message area
// with the row over the composer, the wallpaper, the drop target and the
// chat's own text size around the body, and the composer's hosting. The
// screen owns the state; the frame shows it and reports the user's actions.

#include "app/ui/chat/conversation/chat_frame_style.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QVariantAnimation;
class QVBoxLayout;

namespace facetkit {
class AppBarSearchField;
class ChatComposer;
class MatrixWallpaper;
class ScreenBar;
class TextScaleArea;
} // namespace facetkit

namespace lexcheck {
class FocusNode;
class SpellComposerEngine;
} // namespace lexcheck

namespace platform::ui {
struct KeyEvent;
}

namespace corvane {

class FileDropTarget;
class ListSelectionController;
class PeerAvatar;
struct DropDetails;

enum class ChatBarMode { normal, searching, selecting };

// The modes exclude each other; selecting wins should both be set.
ChatBarMode chatBarMode(bool selecting, bool searching);

// "Add to contacts" is offered once the contacts have loaded, never in
// Notes, and only for a peer that is not a contact.
bool showAddContactStrip(bool isNotes, bool contactsLoaded, bool peerIsContact);

// The move of a pushed chat into the chats pane: asked on every layout, it
// answers true once, the first time a window at least 600 wide holds a
// page that has somewhere to go.
class PaneMigration {
public:
    bool shouldSchedule(bool embedded, bool hasTarget, bool twoPane);
    bool scheduled() const { return m_scheduled; }

private:
    bool m_scheduled = false;
};

// The header's tappable title: the chat's avatar, its title on one line and
// an expand-more mark.
class ChatTitleControl : public QAbstractButton {
    Q_OBJECT
public:
    ChatTitleControl(bool isNotes, const QString &peer, const QString &title,
                     const ChatFrameStyle &style = st::chatFrame(), QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // Without an action the title only shows: no press, hover or focus
    // (drawn as usual rather than greyed out).
    void setInteractive(bool interactive);
    bool isInteractive() const { return m_interactive; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutParts();

    const ChatFrameStyle &m_style;
    QString m_title;
    PeerAvatar *m_avatar;
    QLabel *m_label;
    QLabel *m_expand;
    bool m_interactive = true;
};

// What the header shows.
struct ChatBarState {
    ChatBarMode mode = ChatBarMode::normal;
    QString title;
    bool isNotes = false;
    QString peer;
    bool showStrip = false;
    int selectedCount = 0;
    ListSelectionController *selection = nullptr;

    friend bool operator==(const ChatBarState &, const ChatBarState &) = default;
};

// What the header's controls do. An empty action leaves its control
// disabled (a feature that has not arrived yet).
struct ChatBarActions {
    std::function<void()> openSearch;
    std::function<void()> closeSearch;
    std::function<void()> previewPeer;
    std::function<void()> showChatMenu;
    std::function<void()> addToContacts;
};

// The chat's header: the normal bar (title control, search, more, and the
// strip), the search bar (close cross and the search field) or the
// selection bar (count, close, select all). The search field lives as long
// as the header, so its text and focus survive a change of mode.
class ChatAppBar : public QWidget {
    Q_OBJECT
public:
    explicit ChatAppBar(ChatBarActions actions, const ChatFrameStyle &style = st::chatFrame(),
                        QWidget *parent = nullptr);

    void setState(const ChatBarState &state);
    const ChatBarState &state() const { return m_state; }

    facetkit::AppBarSearchField *searchField() const { return m_searchField; }
    QLineEdit *searchEdit() const;
    // The bar now shown.
    QWidget *currentBar() const { return m_bar; }
    ChatTitleControl *titleControl() const { return m_titleControl; }
    QAbstractButton *searchButton() const { return m_searchButton; }
    QAbstractButton *moreButton() const { return m_moreButton; }
    // The "Add to contacts" button; null while the strip is hidden.
    QAbstractButton *addContactButton() const { return m_addContact; }

private:
    void rebuild();
    QWidget *buildNormalBar();
    QWidget *buildSearchBar();
    QWidget *buildSelectionBar();

    const ChatFrameStyle &m_style;
    ChatBarActions m_actions;
    ChatBarState m_state;
    bool m_built = false;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_bar;
    facetkit::AppBarSearchField *m_searchField;
    QPointer<ChatTitleControl> m_titleControl;
    QPointer<QAbstractButton> m_searchButton;
    QPointer<QAbstractButton> m_moreButton;
    QPointer<QAbstractButton> m_addContact;
};

// The message list with the row over the composer laid across its bottom
// edge on a transparent surface; the row's height changes over 200 ms.
class ChatMessageArea : public QWidget {
    Q_OBJECT
public:
    explicit ChatMessageArea(const ChatFrameStyle &style = st::chatFrame(), QWidget *parent = nullptr);

    void setList(QWidget *list);
    QWidget *list() const { return m_list; }
    // Null removes the row. The area keeps no row it is not given again.
    void setAccessory(QWidget *row);
    QWidget *accessory() const { return m_accessory; }
    // The row's height now (animated).
    int accessoryHeight() const { return m_accessoryHeight; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void animateTo(int height);
    int accessoryHeightFor(const QWidget *row) const;
    void place();

    const ChatFrameStyle &m_style;
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_accessory;
    QVariantAnimation *m_animation;
    int m_accessoryHeight = 0;
};

// The conversation's body: the message area and the part below it in a
// column over the wallpaper. A press that no control takes removes the
// keyboard focus from whatever holds it.
class ChatBody : public QWidget {
    Q_OBJECT
public:
    explicit ChatBody(const ChatFrameStyle &style = st::chatFrame(), QWidget *parent = nullptr);

    ChatMessageArea *messageArea() const { return m_area; }
    // Shows `bottom` (the composer or the selection bar) below the message
    // area, or nothing; the widget shown before is hidden, not deleted.
    void setBottom(QWidget *bottom);
    QWidget *bottom() const { return m_bottom; }
    facetkit::MatrixWallpaper *wallpaper() const { return m_wallpaper; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    facetkit::MatrixWallpaper *m_wallpaper;
    QWidget *m_column;
    QVBoxLayout *m_columnLayout;
    ChatMessageArea *m_area;
    QPointer<QWidget> m_bottom;
};

// The whole frame: the header over the body, the body inside the drop
// target and the chat's text-size area, all on the screen background. The
// text size follows the root's settings (the chat scale when it is on).
class ChatScreenFrame : public QWidget {
    Q_OBJECT
public:
    using DropHandler = std::function<void(const DropDetails &details)>;

    ChatScreenFrame(ChatBarActions actions, DropHandler onDrop, const ChatFrameStyle &style = st::chatFrame(),
                    QWidget *parent = nullptr);

    ChatAppBar *appBar() const { return m_appBar; }
    ChatBody *body() const { return m_body; }
    ChatMessageArea *messageArea() const;
    FileDropTarget *dropTarget() const { return m_drop; }
    facetkit::TextScaleArea *textScaleArea() const { return m_scaleArea; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followSettings();
    void applySettings();

    const ChatFrameStyle &m_style;
    ChatAppBar *m_appBar;
    ChatBody *m_body;
    FileDropTarget *m_drop;
    facetkit::TextScaleArea *m_scaleArea;
    QMetaObject::Connection m_settingsConnection;
    QPointer<QObject> m_settings;
};

// The banner over the composer field while a message is edited: an edit
// mark, "Editing message" and a cross that cancels the edit.
class ChatEditBanner : public QWidget {
    Q_OBJECT
public:
    ChatEditBanner(std::function<void()> onCancel, const ChatFrameStyle &style = st::chatFrame(),
                   QWidget *parent = nullptr);

    QAbstractButton *cancelButton() const { return m_cancel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    const ChatFrameStyle &m_style;
    QLabel *m_icon;
    QLabel *m_text;
    QAbstractButton *m_cancel;
};

// The composer of the chat: the kit's ChatComposer filled with the chat's
// texts and actions, the spelling engine with its red wavy underline, and
// the key hook. Its text, focus and the engine refresh the composer alone
// (never the message list).
class ChatComposerPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChatComposerPanel(QWidget *parent = nullptr);
    ~ChatComposerPanel() override;

    facetkit::ChatComposer *composer() const { return m_composer; }
    QString text() const;
    // Replaces the text with a collapsed caret at its end.
    void setText(const QString &text);
    void clear();
    lexcheck::FocusNode *focusNode() const { return m_focus; }
    lexcheck::SpellComposerEngine *spell() const { return m_spell; }
    void focusComposer();

    void setOnSend(std::function<void()> send);
    // Shown in the send circle's place while the trimmed text is empty and
    // no send runs.
    void setActionButton(QWidget *button);
    void setSending(bool sending);
    bool isSending() const { return m_sending; }
    // Shows the edit banner (with its cancel action) or removes it.
    void setEditing(bool editing, std::function<void()> onCancel = {});
    bool isEditing() const { return m_editBanner; }

    // The composer's key hook: the spelling engine's keys.
    bool handleComposerKey(QWidget *field, const platform::ui::KeyEvent &event);
    // Underlines at once (a text put in from outside).
    void primeSpellCheck();

Q_SIGNALS:
    // The text, the focus or the spelling changed.
    void composerChanged();

private:
    void refresh();

    facetkit::ChatComposer *m_composer;
    lexcheck::FocusNode *m_focus;
    lexcheck::SpellComposerEngine *m_spell = nullptr;
    QPointer<ChatEditBanner> m_editBanner;
    QPointer<QWidget> m_actionButton;
    bool m_sending = false;
};

} // namespace corvane
