/*
 * Runs the contacts page: a list that shows a spinner, an empty text or lazily built rows, and
 * around it a bar, an add button and a search that takes the list's place. Loaded contacts go
 * through show(), which prunes the selection, regroups them and flattens the groups into indexed
 * items from which rows are built. The list owns the selection and publishes it to the page's
 * ListSelectionController, whose change signal rebuilds the bar, and the controller reaches the
 * list through callbacks bound in its constructor. Dialogs and loads are coroutines, so members
 * are used after a wait only once a guarded pointer shows that the widget still exists.
 */
#include "app/ui/contacts/contacts_screen.h"

#include "app/ui/shared/confirm_destructive.h"
#include "app/ui/shared/screen_bar.h"
#include "platform/ui/fill_background.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/fab.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_indicators.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/peer_purge.h"
#include "app/services/secure_store.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/ui/contacts/contact_card_sheet.h"
#include "app/ui/contacts/contact_flow_calls.h"
#include "app/ui/contacts/contact_rows.h"
#include "app/ui/contacts/contact_search_screen.h"
#include "app/ui/contacts/contacts_style.h"
#include "app/ui/contacts/lazy_rows_view.h"
#include "app/ui/shared/list_selection_controller.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QLabel>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace corvane {

// The sheet can stay open while the page or its controller goes away, so the entries hold guarded
// pointers and test them again when tapped. Export and import run as tasks of their own and are
// not awaited here.
QCoro::Task<void> showContactsOverflowMenu(QWidget *context, ListSelectionController *selection)
{
    QPointer<QWidget> alive(context);
    QPointer<ListSelectionController> controller(selection);
    auto builder = [alive, controller](QWidget *) -> QWidget * {
        const AppLocalizations &l10n = AppLocalizations::of(alive);
        QList<QWidget *> items;
        items.append(closingMenuEntry(QStringLiteral("file_upload"), l10n.exportData(), "contactsExport", [alive] {
            if (alive)
                platform::spawn(contactFlowCalls().exportBackup(alive), QStringLiteral("[Contacts] export"));
        }));
        items.append(closingMenuEntry(QStringLiteral("file_download"), l10n.importData(), "contactsImport", [alive] {
            if (alive)
                platform::spawn(contactFlowCalls().importBackup(alive), QStringLiteral("[Contacts] import"));
        }));
        // With no contacts there is nothing to select, so the divider and the delete entry are
        // left out together.
        if (controller && controller->hasItems()) {
            items.append(facetkit::AppBottomSheetMenu::groupDivider());
            items.append(closingMenuEntry(
                QStringLiteral("delete"), l10n.delete_(), "contactsDelete",
                [controller] {
                    // This entry deletes nothing itself. It runs the controller's enter callback,
                    // which is tested first because none may be bound.
                    if (controller && controller->onEnter())
                        controller->onEnter()();
                },
                true));
        }
        auto *menu = new facetkit::AppBottomSheetMenu(QString(), items);
        menu->setObjectName(QStringLiteral("contactsOverflowMenu"));
        return menu;
    };
    auto showing = facetkit::showAppBottomSheet<bool>(context, builder);
    co_await std::move(showing);
}

// ---- the list ----

ContactsScreen::ContactsScreen(ContactsPageFields fields, ListSelectionController *selection, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_selection(selection)
{
    setObjectName(QStringLiteral("contactsScreen"));
    const facetkit::ContactsListStyle &style = facetkit::st::contactsList();
    m_body = new QStackedWidget(this);
    auto *progress = new QWidget;
    auto *progressLayout = new QVBoxLayout(progress);
    facetkit::ProgressRingStyle ring = facetkit::st::progressRing();
    ring.color = style.progress;
    progressLayout->addWidget(new facetkit::ProgressRing(nullptr, ring), 0, Qt::AlignCenter);
    // The spinner has to be the first page of the stack, because refreshRows() selects it by index
    // 0.
    m_body->addWidget(progress);
    m_empty = new QLabel(AppLocalizations::of(this).noContactsYet());
    m_empty->setObjectName(QStringLiteral("noContactsYet"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_empty);
    m_list = new LazyRowsView;
    m_list->setObjectName(QStringLiteral("contactsList"));
    // The builder and the updater both look up m_items by the index the view passes, so m_items
    // must match the entries last given to the view.
    m_list->setBuilder([this](int index) { return buildItem(index); });
    // Brings a row that already exists up to date with the selection and its place in the group.
    // The first and last flags matter here too, since a regrouping can move a contact to the edge
    // of its group. Headers and gaps have no such state.
    m_list->setUpdater([this](QWidget *widget, int index) {
        const Item &item = m_items[index];
        if (item.kind != Item::row)
            return;
        const contacts_rules::ContactGroup &group = m_groups[item.group];
        if (auto *row = qobject_cast<ContactRow *>(widget)) {
            row->setState(m_selectionState.active(), m_selectionState.contains(group.contacts[item.position].address),
                          item.position == 0, item.position == group.contacts.size() - 1);
        }
    });
    m_body->addWidget(m_list);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);

    const auto applyColors = [this] {
        const facetkit::ContactsListStyle &style = facetkit::st::contactsList();
        platform::ui::fillBackground(this, style.background.color());
        platform::ui::fillBackground(m_list->viewport(), style.background.color());
        facetkit::setTextColor(m_empty, style.emptyText.color());
    };
    applyColors();
    // The entries are emptied before they are filled again, so no row from before the change is
    // carried over with old colours or an old height. Before the first load refreshRows() just
    // keeps the spinner.
    const auto restyle = [this, applyColors] {
        applyColors();
        m_list->setEntries({});
        refreshRows();
    };
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, restyle);
    connect(&platform::ui::TextScale::instance(), &platform::ui::TextScale::changed, this,
            [this, restyle](QWidget *scope) {
                // A change of text scale concerns this list only when its scope is the list itself
                // or a widget around it.
                if (scope && (scope == this || scope->isAncestorOf(this)))
                    restyle();
            });

    connect(&SecureStore::instance().contactsRevision(), &platform::Revision::changed, this, [this] { reload(); });
    if (m_fields.pendingContact) {
        connect(m_fields.pendingContact, &platform::ObservableBase::changed, this,
                [this] { consumePendingContact(); });
    }
    if (m_selection) {
        // The callbacks capture this list directly, so they may stay bound only as long as it
        // lives. The destructor takes them back.
        m_selection->bind(
            this, [this] { platform::spawn(deleteSelected(), QStringLiteral("[Contacts] delete")); },
            [this] { enterSelection(); }, [this] { exitSelection(); }, [this] { toggleSelectAll(); });
    }
    // Tells the controller at once that this list has no contacts yet, before the load started
    // below can answer.
    publishSelection();
    reload();
    // An address that waited before the page opened.
    QTimer::singleShot(0, this, [this] { consumePendingContact(); });
}

// The controller belongs to the caller and can outlive the list, for example when a search
// replaces it, so the callbacks into this object must go first.
ContactsScreen::~ContactsScreen()
{
    if (m_selection)
        m_selection->unbind(this);
}

bool ContactsScreen::showsEmptyText() const
{
    return m_body->currentWidget() == m_empty;
}

// Starts a load without waiting for it. showCard() awaits load() directly instead, because it has
// a step that must follow the load.
void ContactsScreen::reload()
{
    platform::spawn(load(), QStringLiteral("[Contacts] load"));
}

// Loads can overlap, since each change in the store starts one. The ticket is taken before the
// wait and only the latest load may show its result, so a slow older one cannot put back a list
// that is out of date.
QCoro::Task<void> ContactsScreen::load()
{
    QPointer<ContactsScreen> self(this);
    const quint64 ticket = m_loads.next();
    // A loader given in the fields takes precedence over the store.
    auto loading = m_fields.contacts ? m_fields.contacts() : SecureStore::instance().loadContacts();
    const QList<Contact> contacts = co_await std::move(loading);
    if (!self || !self->m_loads.isLatest(ticket))
        co_return;
    self->show(contacts);
}

void ContactsScreen::show(const QList<Contact> &contacts)
{
    m_contacts = contacts;
    QSet<QString> present;
    for (const Contact &contact : contacts)
        present.insert(contact.address);
    // Selected addresses that are gone are dropped before the rows are rebuilt and the state is
    // published. If A and B are selected and B was removed elsewhere, only A stays selected and a
    // later delete asks about one contact.
    m_selectionState.retain(present);
    m_groups = contacts_rules::groupContacts(contacts);
    refreshRows();
    publishSelection();
}

void ContactsScreen::refreshRows()
{
    // An unset m_contacts means that no load has finished, which differs from a loaded list that
    // is empty: the first shows the spinner, the second the empty text.
    if (!m_contacts) {
        m_body->setCurrentIndex(0);
        return;
    }
    if (m_contacts->isEmpty()) {
        m_items.clear();
        m_list->setEntries({});
        m_body->setCurrentWidget(m_empty);
        return;
    }
    const facetkit::ContactsListStyle &style = facetkit::st::contactsList();
    const qreal scale = platform::ui::TextScale::resolve(this);
    const int headerHeight = ContactSectionHeader::headerHeight(scale);
    const int rowHeight = ContactRow::rowHeight(scale);
    // m_items and entries grow in step, one item for each entry, and m_items is complete before
    // setEntries() can lead to a call of the builder. Groups of one and two contacts give header,
    // row, gap, header, row, row, gap and the end space, eight of each.
    m_items.clear();
    QList<LazyRowsView::Entry> entries;
    for (int g = 0; g < m_groups.size(); ++g) {
        const contacts_rules::ContactGroup &group = m_groups[g];
        m_items.append({Item::header, g, 0});
        // The group index is part of the key because two groups can have the same label.
        entries.append({QStringLiteral("h:%1:").arg(g) + group.label, headerHeight});
        for (int r = 0; r < group.contacts.size(); ++r) {
            m_items.append({Item::row, g, r});
            // Keyed by address and not by position, so a contact keeps its key when it moves
            // within the list or to another group.
            entries.append({QStringLiteral("c:") + group.contacts[r].address, rowHeight});
        }
        m_items.append({Item::gap, g, 0});
        entries.append({QStringLiteral("g:%1").arg(g), style.sectionGap});
    }
    // Room below the last card, so the add button covers nothing.
    m_items.append({Item::gap, -1, 0});
    entries.append({QStringLiteral("end"), style.bottomSpace});
    m_list->setEntries(std::move(entries));
    m_body->setCurrentWidget(m_list);
}

QWidget *ContactsScreen::buildItem(int index)
{
    const Item &item = m_items[index];
    // Gaps are pure space without a widget. This must come before the group lookup, because the
    // gap at the end has group -1.
    if (item.kind == Item::gap)
        return nullptr;
    const contacts_rules::ContactGroup &group = m_groups[item.group];
    if (item.kind == Item::header)
        return new ContactSectionHeader(group.label);
    const Contact &contact = group.contacts[item.position];
    ContactRowOptions options;
    options.contact = contact;
    options.first = item.position == 0;
    options.last = item.position == group.contacts.size() - 1;
    options.selecting = m_selectionState.active();
    options.selected = m_selectionState.contains(contact.address);
    options.scale = platform::ui::TextScale::resolve(this);
    QPointer<ContactsScreen> self(this);
    const QString address = contact.address;
    // The work waits for the event loop, so the row's own handler has returned before the rows are
    // refreshed or a sheet opens over them. Whether the tap selects or opens the card is decided
    // at that later moment, from the selection as it is then.
    options.onTap = [self, contact] {
        QTimer::singleShot(0, self, [self, contact] {
            if (!self)
                return;
            if (self->m_selectionState.active())
                self->toggleSelection(contact.address);
            else
                platform::spawn(self->showCard(contact), QStringLiteral("[Contacts] card"));
        });
    };
    // Starts the selection with the pressed contact. When a selection is already active, a long
    // press acts like a tap.
    options.onLongPress = [self, address] {
        QTimer::singleShot(0, self, [self, address] {
            if (!self)
                return;
            if (self->m_selectionState.active())
                self->toggleSelection(address);
            else
                self->enterSelection(address);
        });
    };
    return new ContactRow(std::move(options));
}

// In stored order, not display order, and empty until the first load has finished.
QStringList ContactsScreen::addresses() const
{
    QStringList addresses;
    if (m_contacts) {
        for (const Contact &contact : *m_contacts)
            addresses.append(contact.address);
    }
    return addresses;
}

// Each change of the selection or of the contacts must end here, since the controller, and with it
// the bar, learns of the state in no other way.
void ContactsScreen::publishSelection()
{
    if (m_selection)
        m_selection->publish(m_selectionState, addresses());
}

// A long press passes its address, while the callback bound to the controller passes none.
void ContactsScreen::enterSelection(const std::optional<QString> &address)
{
    m_selectionState.enter(address);
    refreshRows();
    publishSelection();
}

void ContactsScreen::toggleSelection(const QString &address)
{
    m_selectionState.toggle(address);
    refreshRows();
    publishSelection();
}

// When nothing changed, the rows stay as they are and the controller is not told, which spares a
// rebuild of the bar.
void ContactsScreen::exitSelection()
{
    if (!m_selectionState.exit())
        return;
    refreshRows();
    publishSelection();
}

void ContactsScreen::toggleSelectAll()
{
    if (!m_selectionState.toggleAll(addresses()))
        return;
    refreshRows();
    publishSelection();
}

// Asks first and then purges. The wording for one or several contacts is fixed when the question
// opens.
QCoro::Task<void> ContactsScreen::deleteSelected()
{
    if (m_selectionState.count() == 0)
        co_return;
    QPointer<ContactsScreen> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const bool one = m_selectionState.count() == 1;
    auto asking = confirmDestructive(this, one ? l10n.deleteContactQuestion() : l10n.deleteContactsQuestion(),
                                     one ? l10n.deletePeerMessage() : l10n.deletePeersMessage(), l10n.delete_());
    const std::optional<bool> answer = co_await std::move(asking);
    // A dismissed dialog gives no value, which differs from true just as a refusal does, so both
    // leave contacts and selection alone.
    if (!self || answer != true)
        co_return;
    // The ids are read after the answer, so contacts that a reload dropped from the selection
    // while the question was open are not passed on.
    auto purging = purgePeers(self->m_selectionState.ids());
    co_await std::move(purging);
    if (self)
        self->exitSelection();
}

// The contact is taken by value because the coroutine runs on after the tap handler that started
// it has returned.
QCoro::Task<void> ContactsScreen::showCard(Contact contact)
{
    QPointer<ContactsScreen> self(this);
    auto showing = showContactCardSheet(this, std::move(contact));
    const std::optional<Contact> picked = co_await std::move(showing);
    if (!self)
        co_return;
    // The list is loaded again however the card was closed, since the contact may have been
    // changed there. onPicked comes last, and the pointer is tested again because the page can
    // close during this second wait.
    auto loading = self->load();
    co_await std::move(loading);
    if (self && picked && self->m_fields.onPicked)
        self->m_fields.onPicked(*picked);
}

// Runs both on a change of the pending value and once after construction. Whichever call comes
// without a value to take returns and opens nothing.
void ContactsScreen::consumePendingContact()
{
    if (!m_fields.pendingContact)
        return;
    const std::optional<ParsedAddress> parsed = takePendingValue(*m_fields.pendingContact);
    if (!parsed)
        return;
    // The callback is copied, so the preview can still call it after this list is gone.
    const auto open = m_fields.onOpen;
    platform::spawn(previewParsedAddress(
                        this, m_fields.keys,
                        [open](const Contact &contact) {
                            if (open)
                                open(contact.address);
                        },
                        *parsed),
                    QStringLiteral("[Contacts] preview"));
}

// ---- the page ----

ContactsPopup::ContactsPopup(ContactsPageFields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields)), m_selection(new ListSelectionController(this))
{
    setObjectName(QStringLiteral("contactsPopup"));
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QPointer<ContactsPopup> self(this);
    // Must exist before the first rebuild(), because rebuildBar() shows, hides and places the
    // button.
    m_fab = new facetkit::PrimaryFab(
        [self] {
            if (!self)
                return;
            // Copied out of the fields, so the menu's callbacks do not depend on the page still
            // being there.
            const auto open = self->m_fields.onOpen;
            platform::spawn(showAddContactMenu(
                                self, self->m_fields.keys,
                                [open](const QString &peer) {
                                    if (open)
                                        open(peer);
                                },
                                [open](const Contact &contact) {
                                    if (open)
                                        open(contact.address);
                                }),
                            QStringLiteral("[Contacts] add menu"));
        },
        l10n.addContact(), QIcon(), QStringLiteral("contactsAddFab"), this);
    m_fab->setObjectName(QStringLiteral("contactsAddFab"));
    connect(m_selection, &ListSelectionController::changed, this, [this] { rebuildBar(); });
    rebuild();
}

ContactsPopup::~ContactsPopup()
{
    // The list unbinds itself from the controller it is given; it goes
    // first, while the controller still exists.
    delete m_list;
}

// Makes the content match m_searching: the widget of the other mode is removed and the wanted one
// is created only if it is missing, so a repeated call just renews the bar. Old widgets are hidden
// at once but deleted later, as a call may come from one of their own handlers.
void ContactsPopup::rebuild()
{
    if (m_searching) {
        if (m_list) {
            m_list->hide();
            m_list->deleteLater();
            m_list = nullptr;
        }
        if (!m_search) {
            ContactSearchFields fields;
            QPointer<ContactsPopup> self(this);
            fields.onPick = [self](const Contact &contact) {
                if (self)
                    platform::spawn(self->onSearchPick(contact), QStringLiteral("[Contacts] search pick"));
            };
            fields.onClose = [self] {
                // Closing removes the search screen whose callback is running, so it waits until
                // that callback has returned.
                if (self)
                    QTimer::singleShot(0, self, [self] {
                        if (self)
                            self->closeSearch();
                    });
            };
            // The search uses the same loader as the list, so both draw on the same contacts.
            fields.contacts = m_fields.contacts;
            m_search = new ContactSearchScreen(std::move(fields));
            m_layout->addWidget(m_search, 1);
        }
    } else {
        if (m_search) {
            m_search->hide();
            m_search->deleteLater();
            m_search = nullptr;
        }
        if (!m_list) {
            m_list = new ContactsScreen(m_fields, m_selection);
            m_layout->addWidget(m_list, 1);
        }
    }
    rebuildBar();
}

// Builds the bar anew for the present mode instead of changing it in place. The old bar is deleted
// later because one of its buttons may have led here, and hiding it frees its space in the layout
// at once.
void ContactsPopup::rebuildBar()
{
    if (m_bar) {
        m_bar->hide();
        m_bar->deleteLater();
        m_bar = nullptr;
    }
    // The add button shows only on the plain list, not during a search or a selection.
    m_fab->setVisible(!m_searching && !m_selection->active());
    placeFab();
    if (m_searching)
        return;
    const AppLocalizations &l10n = AppLocalizations::of(this);
    facetkit::ScreenBarOptions options;
    QString title = l10n.tabContacts();
    if (m_selection->active()) {
        title = l10n.selectedCount(m_selection->count());
        options.leading = selectionBarLeading(this, m_selection);
        options.actions = selectionBarActions(this, m_selection);
    } else {
        QPointer<ContactsPopup> self(this);
        // Stays empty where scanning is not supported, and is passed on to the bar in that state.
        std::function<void()> scan;
        if (contactFlowCalls().scanSupported()) {
            scan = [self] {
                if (!self)
                    return;
                const auto open = self->m_fields.onOpen;
                platform::spawn(addContactFromQr(self, self->m_fields.keys,
                                                 [open](const Contact &contact) {
                                                     if (open)
                                                         open(contact.address);
                                                 }),
                                QStringLiteral("[Contacts] scan"));
            };
        }
        options.actions = screenBarActions(
            this,
            [self] {
                if (self)
                    platform::spawn(showContactsOverflowMenu(self, self->m_selection),
                                    QStringLiteral("[Contacts] overflow"));
            },
            scan, std::function<void()>([self] {
                if (self)
                    self->openSearch();
            }));
    }
    auto *bar = facetkit::appScreenBar(title, options);
    bar->setObjectName(QStringLiteral("contactsBar"));
    // The list is already in the layout when rebuild() calls this, so the bar has to go in at
    // index 0 to stand above it.
    m_layout->insertWidget(0, bar);
    m_bar = bar;
}

void ContactsPopup::openSearch()
{
    if (m_searching)
        return;
    // The exit callback works on the list, so it must run before rebuild() removes that list.
    // m_searching is still false here, so a bar rebuilt on the way is the normal one.
    if (m_selection->active() && m_selection->onExit())
        m_selection->onExit()();
    m_searching = true;
    rebuild();
}

void ContactsPopup::closeSearch()
{
    if (!m_searching)
        return;
    m_searching = false;
    rebuild();
}

// The search closes first, so the card opens over the list. The contact is held by value and does
// not depend on the search screen it came from. The new list loads its contacts itself, so no load
// is awaited here as in showCard().
QCoro::Task<void> ContactsPopup::onSearchPick(Contact contact)
{
    QPointer<ContactsPopup> self(this);
    closeSearch();
    auto showing = showContactCardSheet(this, std::move(contact));
    const std::optional<Contact> picked = co_await std::move(showing);
    if (self && picked && self->m_fields.onPicked)
        self->m_fields.onPicked(*picked);
}

void ContactsPopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFab();
}

// The button floats over the content outside the layout, so it is placed by hand after each resize
// and each new bar. With a width of 400, a margin of 16 and a button 56 wide, x is 328, or 16 in a
// right-to-left layout. It is raised because lists and bars added later would otherwise lie above
// it.
void ContactsPopup::placeFab()
{
    const int margin = facetkit::st::contactsList().fabMargin;
    const QSize size = m_fab->sizeHint();
    const int x = layoutDirection() == Qt::RightToLeft ? margin : width() - margin - size.width();
    m_fab->setGeometry(x, height() - margin - size.height(), size.width(), size.height());
    m_fab->raise();
}

} // namespace corvane
