#pragma once

#include "app/models/contact.h"
#include "app/ui/contacts/contacts_source.h"
#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/shell_tabs.h"

#include <QList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace facetkit {
class AppBarSearchField;
}

namespace corvane {

class LazyRowsView;

struct ContactSearchFields {
    std::function<void(const Contact &contact)> onPick;
    std::function<void()> onClose;
    ContactsSource contacts; // empty: the keychain store
};

// The contacts page's search view: a search field in the bar and the
// contacts that match, ranked by where the query occurs in their title.
// Up and Down move the highlight (wrapping), Enter picks it, Escape closes.
// The contacts are read once and on every change of the store, never per
// keystroke.
class ContactSearchScreen : public QWidget {
    Q_OBJECT
public:
    explicit ContactSearchScreen(ContactSearchFields fields, QWidget *parent = nullptr);
    ~ContactSearchScreen() override;

    QLineEdit *searchEdit() const;
    const QList<Contact> &matches() const { return m_matches; }
    int highlight() const; // as shown
    bool showsNothingFound() const;
    bool isLoaded() const { return m_loaded; }
    LazyRowsView *listView() const { return m_list; }

    void reload();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> load();
    void refilter();
    void showRows();
    void pick(const Contact &contact);
    void close();

    ContactSearchFields m_fields;
    facetkit::AppBarSearchField *m_field = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_nothingFound = nullptr;
    LazyRowsView *m_list = nullptr;
    QString m_query;
    QList<Contact> m_contacts;
    QList<Contact> m_matches;
    int m_highlight = 0;
    bool m_loaded = false;
    bool m_focusedOnce = false;
    bool m_closed = false;
    // Only the newest load started is applied: an older read that finishes
    // last never brings back a deleted contact.
    LatestTicket m_loads;
};

} // namespace corvane
