#pragma once

#include "app/ui/shared/selection_style.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace corvane {

// What a list in multi-selection mode holds: whether the mode is on, and the
// chosen ids in the order they were chosen, each once. Every list answers
// "all selected" the same way, over the ids it lets the person choose: a row
// that cannot be chosen (the notes chat) never keeps the rest from counting
// as all.
class ListSelection {
public:
    bool active() const { return m_active; }
    const QStringList &ids() const { return m_ids; }
    int count() const { return int(m_ids.size()); }
    bool contains(const QString &id) const { return m_chosen.contains(id); }

    // Turns the mode on, with `id` chosen when given.
    void enter(const std::optional<QString> &id = std::nullopt);
    // Turns the mode off and forgets the choice; false when there was
    // nothing to end.
    bool exit();
    // Chooses `id` or lets it go; letting the last one go ends the mode.
    void toggle(const QString &id);
    // There is something to choose and every one of it is chosen.
    bool allSelected(const QStringList &selectable) const;
    // Deselects all when all are selected (the mode stays on, with nothing
    // chosen), else chooses the rest in the list's order. False, changing
    // nothing, when there is nothing to choose.
    bool toggleAll(const QStringList &selectable);
    // Lets go of the chosen ids the list no longer holds; true when there
    // were any. The mode stays as it is: each list decides whether an
    // emptied choice ends it.
    bool retain(const QSet<QString> &listed);

private:
    void choose(const QString &id);

    bool m_active = false;
    QStringList m_ids;
    QSet<QString> m_chosen; // m_ids again, for the lookups of a long list
};

// Joins a list in multi-selection mode with the bar that shows its buttons,
// which often belongs to another screen: the list publishes its selection
// and binds its actions; the bar reads the one and calls the others. Bound
// controllers form a process-wide list, so Escape can end the newest active
// selection anywhere.
class ListSelectionController : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit ListSelectionController(QObject *parent = nullptr);
    // A controller destroyed while bound leaves the process-wide list.
    ~ListSelectionController() override;

    bool active() const { return m_active; }
    int count() const { return m_count; }
    bool allSelected() const { return m_allSelected; }
    bool hasItems() const { return m_hasItems; }

    // The bound actions; each may be empty.
    const Action &onEnter() const { return m_onEnter; }
    const Action &onExit() const { return m_onExit; }
    const Action &onToggleAll() const { return m_onToggleAll; }
    const Action &onDelete() const { return m_onDelete; }
    const QObject *owner() const { return m_owner; }
    bool isBound() const;

    // Stores the four values; changed() only when one of them differs.
    void publish(bool active, bool allSelected, int count, bool hasItems);
    // Publishes a list's selection over the ids it lets the person choose.
    void publish(const ListSelection &selection, const QStringList &selectable);
    // Attaches `owner`'s actions and makes this the newest bound controller.
    // An owner destroyed while bound unbinds itself.
    void bind(const QObject *owner, Action onDelete, Action onEnter, Action onExit, Action onToggleAll);
    // Detaches, but only when `owner` is the one bound; published values stay.
    void unbind(const QObject *owner);

    // Ends the newest active selection: runs its exit action (when it has
    // one) and answers true; false when no bound controller is active.
    static bool dismissActive();
    // The bound controllers, oldest first.
    static QList<ListSelectionController *> boundControllers();

Q_SIGNALS:
    void changed();

private:
    void detach();

    bool m_active = false;
    int m_count = 0;
    bool m_allSelected = false;
    bool m_hasItems = false;
    Action m_onEnter;
    Action m_onExit;
    Action m_onToggleAll;
    Action m_onDelete;
    QPointer<const QObject> m_owner;
    QMetaObject::Connection m_ownerGone;
};

// The selection bar's action buttons: toggle all ("Deselect all" with two
// stacked squares when all are selected, else "Select all" with a double
// check) and, with `withDelete`, a delete button that is red and enabled
// only while something is selected. They follow the controller's changes.
QList<QWidget *> selectionBarActions(QWidget *context, ListSelectionController *controller, bool withDelete = true,
                                     const facetkit::SelectionBarStyle &style = facetkit::st::selectionBar());

// The selection bar's leading close button, which ends the selection.
QWidget *selectionBarLeading(QWidget *context, ListSelectionController *controller,
                             const facetkit::SelectionBarStyle &style = facetkit::st::selectionBar());

// The round check mark of a selectable row.
class SelectionCheckIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SelectionCheckIndicator(bool selected = false, QWidget *parent = nullptr,
                                     const facetkit::SelectionCheckStyle &style = facetkit::st::selectionCheck());

    bool selected() const { return m_selected; }
    // Animates to the new look.
    void setSelected(bool selected);
    // 0 not selected … 1 selected, while the look animates.
    qreal progress() const { return m_progress; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const facetkit::SelectionCheckStyle &m_style;
    bool m_selected;
    qreal m_progress;
    QVariantAnimation *m_animation;
};

} // namespace corvane
