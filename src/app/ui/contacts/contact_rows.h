#pragma once

// The rows of the contacts page and its search, and the group heading.

#include "app/models/contact.h"
#include "app/ui/contacts/contacts_style.h"

#include <QWidget>

#include <functional>

namespace facetkit {
class HighlightedText;
class PressGesture;
}

namespace corvane {

class PeerAvatar;
class SelectionCheckIndicator;

struct ContactRowOptions {
    Contact contact;
    QString query;          // marked in the title; blank outside a search
    bool inCard = true;     // a piece of the list's card; else a plain search row
    bool first = false;     // the card's first and last rows round their corners
    bool last = false;
    bool selecting = false;
    bool selected = false;
    bool highlighted = false; // the search's keyboard row
    qreal scale = 1.0;        // the text scale of the list it is built for
    std::function<void()> onTap;
    std::function<void()> onLongPress; // also a secondary click
};

// One contact: the selection check in selection mode, the avatar, and the
// title (the name, or the address in monospace when there is none), on one
// line, cut with an ellipsis. Names are plain text.
class ContactRow : public QWidget {
    Q_OBJECT
public:
    explicit ContactRow(ContactRowOptions options, QWidget *parent = nullptr,
                        const facetkit::ContactsListStyle &style = facetkit::st::contactsList());

    const ContactRowOptions &options() const { return m_options; }
    // What the list changes without building the row again.
    void setState(bool selecting, bool selected, bool first, bool last);
    void setHighlighted(bool highlighted);
    QString title() const;
    bool showsAddress() const; // the title is the address, in monospace
    facetkit::HighlightedText *titleView() const { return m_title; }
    SelectionCheckIndicator *check() const { return m_check; }

    // The height of every row at a text scale.
    static int rowHeight(qreal scale, const facetkit::ContactsListStyle &style = facetkit::st::contactsList());

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void build();
    QRect cardRect() const;

    ContactRowOptions m_options;
    facetkit::ContactsListStyle m_st;
    SelectionCheckIndicator *m_check = nullptr;
    PeerAvatar *m_avatar = nullptr;
    facetkit::HighlightedText *m_title = nullptr;
    facetkit::PressGesture *m_press;
    bool m_hovered = false;
};

// A group heading: a letter (or "#") as text, or the favourites' star.
class ContactSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit ContactSectionHeader(const QString &label, QWidget *parent = nullptr,
                                  const facetkit::ContactsListStyle &style = facetkit::st::contactsList());
    QString label() const { return m_label; }
    static int headerHeight(qreal scale, const facetkit::ContactsListStyle &style = facetkit::st::contactsList());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    facetkit::ContactsListStyle m_st;
};

} // namespace corvane
