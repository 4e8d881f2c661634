#pragma once

// The address book: the contacts page (ContactsPopup) with its list
// (ContactsScreen), search, cards, adding, backups and deleting several
// contacts at once. The shell pushes the page as a route of its own.

#include "app/crypto/address_text.h"
#include "app/crypto/identity_keys.h"
#include "app/models/contact.h"
#include "app/ui/contacts/contacts_rules.h"
#include "app/ui/contacts/contacts_source.h"
#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/shell_tabs.h"
#include "platform/core/observable.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace facetkit {
class PrimaryFab;
}

namespace corvane {

class ContactSearchScreen;
class LazyRowsView;

using PendingContact = platform::Observable<std::optional<ParsedAddress>>;

// What the shell builds the page with.
struct ContactsPageFields {
    IdentityKeys keys;
    // An address that arrived as a link while the page is open; owned by
    // the shell, taken (set back to none) by the page.
    PendingContact *pendingContact = nullptr;
    // The user chose to write to this contact.
    std::function<void(const Contact &contact)> onPicked;
    // Open the chat with this peer.
    std::function<void(const QString &address)> onOpen;
    // Where the contacts are read; empty: the keychain store.
    ContactsSource contacts;
};

// The page's overflow menu: Export, Import and, while the list has
// contacts, Delete (which starts selection mode with nothing selected).
QCoro::Task<void> showContactsOverflowMenu(QWidget *context, ListSelectionController *selection);

// The list: the favourites under a star, then the others grouped by first
// letter; a tap opens the card, a long press or a right click selects. Only
// the rows in view exist as widgets.
class ContactsScreen : public QWidget {
    Q_OBJECT
public:
    ContactsScreen(ContactsPageFields fields, ListSelectionController *selection, QWidget *parent = nullptr);
    ~ContactsScreen() override;

    const std::optional<QList<Contact>> &contacts() const { return m_contacts; }
    const QList<contacts_rules::ContactGroup> &groups() const { return m_groups; }
    bool selecting() const { return m_selectionState.active(); }
    const QStringList &selected() const { return m_selectionState.ids(); }
    LazyRowsView *listView() const { return m_list; }
    bool showsEmptyText() const;

    // Reads the contacts again (also on every change of the store).
    void reload();

private:
    friend struct ContactsScreenProbe;

    QCoro::Task<void> load();
    void show(const QList<Contact> &contacts);
    void refreshRows();
    QStringList addresses() const;
    void publishSelection();
    void enterSelection(const std::optional<QString> &address = std::nullopt);
    void toggleSelection(const QString &address);
    void exitSelection();
    void toggleSelectAll();
    QCoro::Task<void> deleteSelected();
    QCoro::Task<void> showCard(Contact contact);
    void consumePendingContact();
    QWidget *buildItem(int index);

    struct Item {
        enum Kind { header, row, gap } kind;
        int group = 0;
        int position = 0; // the row's place within its group
    };

    ContactsPageFields m_fields;
    QPointer<ListSelectionController> m_selection;
    std::optional<QList<Contact>> m_contacts;
    QList<contacts_rules::ContactGroup> m_groups;
    QList<Item> m_items;
    ListSelection m_selectionState;
    QStackedWidget *m_body;
    QLabel *m_empty;
    LazyRowsView *m_list;
    // Loads overlap (each change of the store starts one) and may finish in
    // any order: only the newest one started is applied.
    LatestTicket m_loads;
};

// The contacts page: the bar (title, search, scan, more; the selection bar
// while selecting), the list and the add button, or the search view in
// place of all of it.
class ContactsPopup : public QWidget {
    Q_OBJECT
public:
    explicit ContactsPopup(ContactsPageFields fields, QWidget *parent = nullptr);
    ~ContactsPopup() override;

    ListSelectionController *selection() const { return m_selection; }
    bool searching() const { return m_searching; }
    ContactsScreen *list() const { return m_list; }           // null while searching
    ContactSearchScreen *search() const { return m_search; }  // null unless searching
    QWidget *bar() const { return m_bar; }
    facetkit::PrimaryFab *fab() const { return m_fab; }

    void openSearch();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void rebuildBar();
    void placeFab();
    void closeSearch();
    QCoro::Task<void> onSearchPick(Contact contact);

    ContactsPageFields m_fields;
    ListSelectionController *m_selection;
    bool m_searching = false;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_bar;
    QPointer<ContactsScreen> m_list;
    QPointer<ContactSearchScreen> m_search;
    facetkit::PrimaryFab *m_fab;
};

} // namespace corvane
