#pragma once

#include "app/ui/shared/selection_style.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace corvane {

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
