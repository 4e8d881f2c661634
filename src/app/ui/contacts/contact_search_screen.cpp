/*
 * Runs a search over contacts held in memory and reports the chosen one through a callback.
 * Loading fills m_contacts, refilter() derives m_matches from it and the query, and showRows()
 * hands the list one entry per match, from which the builder makes rows on demand. Typing and
 * finished loads both end in refilter(), so the two lists and the page shown stay in step. The
 * text field keeps the keyboard focus while an event filter on it takes the keys that move, pick
 * or close.
 */
#include "app/ui/contacts/contact_search_screen.h"

#include "platform/ui/fill_background.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/search_field.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/secure_store.h"
#include "app/ui/contacts/contact_rows.h"
#include "app/ui/contacts/contacts_rules.h"
#include "app/ui/contacts/lazy_rows_view.h"
#include "platform/core/spawn.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

ContactSearchScreen::ContactSearchScreen(ContactSearchFields fields, QWidget *parent)
    : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("contactSearchScreen"));
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::ContactsListStyle &style = facetkit::st::contactsList();

    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 0, 0, 0);
    barLayout->setSpacing(0);
    auto *back = new facetkit::BarIconButton(QIcon(), l10n.close());
    back->setObjectName(QStringLiteral("contactSearchBack"));
    connect(back, &QAbstractButton::clicked, this, [this] { close(); });
    barLayout->addWidget(back);
    m_field = new facetkit::AppBarSearchField(l10n.search(), true);
    barLayout->addWidget(m_field, 1);
    bar->setMinimumHeight(facetkit::ScreenBar::kToolbarHeight);

    m_body = new QStackedWidget(this);
    m_nothingFound = new QLabel(l10n.nothingFound());
    m_nothingFound->setObjectName(QStringLiteral("contactSearchNothing"));
    m_nothingFound->setTextFormat(Qt::PlainText);
    m_nothingFound->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_nothingFound);
    m_list = new LazyRowsView;
    m_list->setObjectName(QStringLiteral("contactSearchList"));
    m_body->addWidget(m_list);
    // The index is a position in m_matches, so the entries given to the list must keep that order
    // and be replaced whenever m_matches changes.
    m_list->setBuilder([this](int index) -> QWidget * {
        const Contact &contact = m_matches[index];
        ContactRowOptions options;
        options.contact = contact;
        options.query = m_query.trimmed();
        options.inCard = false;
        options.highlighted = index == highlight();
        options.scale = platform::ui::TextScale::resolve(this);
        // The pick waits for the next turn of the event loop, so it does not run inside the row's
        // own press handling. The contact is captured by value because m_matches may be replaced
        // by then, and a destroyed screen cancels the timer.
        options.onTap = [this, contact] { QTimer::singleShot(0, this, [this, contact] { pick(contact); }); };
        return new ContactRow(std::move(options));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_body, 1);

    const auto applyColors = [this, bar, style] {
        platform::ui::fillBackground(bar, facetkit::ListColors::background());
        platform::ui::fillBackground(m_list->viewport(), style.searchBackground.color());
        facetkit::setTextColor(m_nothingFound, facetkit::ListColors::secondary());
        platform::ui::fillBackground(m_nothingFound, style.searchBackground.color());
    };
    applyColors();
    // Rows take their text colour when they are built. Emptying the list first makes it build them
    // again instead of keeping those with unchanged keys.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this, applyColors] {
        applyColors();
        m_list->setEntries({});
        showRows();
    });

    m_field->lineEdit()->installEventFilter(this);
    connect(m_field->lineEdit(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text;
        // Reset before refilter(), whose new rows ask highlight() whether they are the marked one.
        m_highlight = 0;
        refilter();
    });
    connect(&SecureStore::instance().contactsRevision(), &platform::Revision::changed, this, [this] { reload(); });
    // This first pass has no contacts yet, so the nothing-found page shows until the load lands;
    // isLoaded() tells that state from a search without matches.
    refilter();
    reload();
}

ContactSearchScreen::~ContactSearchScreen() = default;

QLineEdit *ContactSearchScreen::searchEdit() const
{
    return m_field->lineEdit();
}

int ContactSearchScreen::highlight() const
{
    // m_highlight is not reset when a reload changes the number of matches, so it is fitted to the
    // present count on each read.
    return contacts_rules::shownHighlight(m_highlight, int(m_matches.size()));
}

bool ContactSearchScreen::showsNothingFound() const
{
    return m_body->currentWidget() == m_nothingFound;
}

void ContactSearchScreen::reload()
{
    platform::spawn(load(), QStringLiteral("[Contacts] search load"));
}

QCoro::Task<void> ContactSearchScreen::load()
{
    // The screen may be destroyed while the read is awaited, so after it members are reached only
    // through self. If a store change starts load 2 during load 1, load 1 is dropped whether it
    // finishes before or after load 2.
    QPointer<ContactSearchScreen> self(this);
    const quint64 ticket = m_loads.next();
    auto loading = m_fields.contacts ? m_fields.contacts() : SecureStore::instance().loadContacts();
    QList<Contact> contacts = co_await std::move(loading);
    if (!self || !self->m_loads.isLatest(ticket))
        co_return;
    self->m_contacts = std::move(contacts);
    self->m_loaded = true;
    self->refilter();
}

void ContactSearchScreen::refilter()
{
    m_matches = contacts_rules::filtered(m_contacts, m_query);
    // Rows are keyed by address and position: a new query builds the few
    // rows in view afresh, with its marks.
    m_list->setEntries({});
    showRows();
}

void ContactSearchScreen::showRows()
{
    // One height serves all entries and comes from a static function, so no row has to be built to
    // measure it.
    const int height = ContactRow::rowHeight(platform::ui::TextScale::resolve(this));
    QList<LazyRowsView::Entry> entries;
    entries.reserve(m_matches.size());
    for (const Contact &contact : std::as_const(m_matches))
        entries.append({contact.address, height});
    m_list->setEntries(std::move(entries));
    m_body->setCurrentWidget(m_matches.isEmpty() ? static_cast<QWidget *>(m_nothingFound) : m_list);
}

void ContactSearchScreen::pick(const Contact &contact)
{
    if (m_closed)
        return;
    if (m_fields.onPick)
        m_fields.onPick(contact);
}

void ContactSearchScreen::close()
{
    if (m_closed)
        return;
    if (m_fields.onClose)
        m_fields.onClose();
}

bool ContactSearchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field->lineEdit()
        || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Both presses and releases are put to searchKey(). Returning true keeps the key from the text
    // field; an ignored one goes on to it, so typing works as usual.
    const contacts_rules::SearchKeyOutcome outcome = contacts_rules::searchKey(
        event->type() == QEvent::KeyPress, key->key(), m_highlight, int(m_matches.size()));
    switch (outcome.step) {
    case contacts_rules::SearchKeyStep::ignored:
        return false;
    case contacts_rules::SearchKeyStep::close:
        close();
        return true;
    case contacts_rules::SearchKeyStep::picked:
        pick(m_matches[outcome.highlight]);
        return true;
    case contacts_rules::SearchKeyStep::moved:
        break;
    }
    const int previous = highlight();
    m_highlight = outcome.highlight;
    // Either match may have no row at the moment, which the null test skips; the builder asks
    // highlight() when it makes one. Moving from 0 to 1 therefore touches two rows at most and
    // leaves the list's entries alone.
    if (auto *row = qobject_cast<ContactRow *>(m_list->widgetFor(m_matches[previous].address)))
        row->setHighlighted(false);
    if (auto *row = qobject_cast<ContactRow *>(m_list->widgetFor(m_matches[highlight()].address)))
        row->setHighlighted(true);
    return true;
}

void ContactSearchScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show moves the focus. It is put off until the event loop runs again, when the
    // show has been dealt with.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<ContactSearchScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace corvane
