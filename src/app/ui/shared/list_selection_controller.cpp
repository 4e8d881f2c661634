/*
 * Keeps the multi-selection of a list and connects it to a selection bar that may live elsewhere.
 * The list changes its selection and publishes a summary to the controller, whose change signal
 * makes the bar's buttons refresh. A click goes the other way, through the controller to the
 * action the list has bound. Controllers with bound actions stand in one process-wide list,
 * ordered by when they were bound, which is how the newest active selection can be found and
 * ended. The check mark at the end is a separate widget that animates between its two looks.
 */
#include "app/ui/shared/list_selection_controller.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/icons.h"
#include "app/l10n/locale_scope.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corvane {

namespace {

// Oldest first; bind() moves a controller to the end.
QList<ListSelectionController *> &bound()
{
    static QList<ListSelectionController *> controllers;
    return controllers;
}

QIcon kitIcon(const QString &name, int size)
{
    return QIcon(facetkit::iconPixmap(name, size, platform::ui::ColorRole::onSurface));
}

// Re-runs `refresh` whenever the controller or the interface language
// changes, for as long as `button` lives.
void follow(QWidget *button, ListSelectionController *controller, const std::function<void()> &refresh)
{
    // The button is the context object of both connections, so Qt drops them when it is destroyed.
    QObject::connect(controller, &ListSelectionController::changed, button, refresh);
    if (LocaleScope *scope = LocaleScope::current())
        QObject::connect(scope, &LocaleScope::localeChanged, button, refresh);
    // The first run gives the new button its initial look without waiting for a signal.
    refresh();
}

void setTip(QWidget *button, const QString &text)
{
    platform::ui::setPlainToolTip(button, text);
    button->setAccessibleName(text);
}

} // namespace

// Earlier picks stay: entering with "b" while "a" is chosen leaves "a", "b".
void ListSelection::enter(const std::optional<QString> &id)
{
    m_active = true;
    if (id)
        choose(*id);
}

bool ListSelection::exit()
{
    if (!m_active && m_ids.isEmpty())
        return false;
    m_active = false;
    m_ids.clear();
    m_chosen.clear();
    return true;
}

void ListSelection::toggle(const QString &id)
{
    // remove() tells whether the id was chosen, so one lookup decides the direction. One
    // removeOne() is enough because choose() never adds an id twice.
    if (m_chosen.remove(id)) {
        m_ids.removeOne(id);
        if (m_ids.isEmpty())
            m_active = false;
        return;
    }
    m_active = true;
    choose(id);
}

bool ListSelection::allSelected(const QStringList &selectable) const
{
    // Without this test an empty list would pass the loop and count as fully selected.
    if (selectable.isEmpty() || m_ids.isEmpty())
        return false;
    // Looks each id up instead of comparing counts, since the choice may hold ids outside
    // `selectable`: with "a", "b", "c" chosen, a list of "a", "b" is all selected.
    for (const QString &id : selectable) {
        if (!m_chosen.contains(id))
            return false;
    }
    return true;
}

bool ListSelection::toggleAll(const QStringList &selectable)
{
    if (selectable.isEmpty())
        return false;
    if (allSelected(selectable)) {
        // Clears the whole choice, including ids that are not in `selectable`.
        m_ids.clear();
        m_chosen.clear();
        return true;
    }
    // Ids already chosen keep their place: with "c" chosen, a list of "a", "b", "c" ends as "c",
    // "a", "b".
    for (const QString &id : selectable)
        choose(id);
    return true;
}

bool ListSelection::retain(const QSet<QString> &listed)
{
    const qsizetype before = m_ids.size();
    m_ids.removeIf([&listed](const QString &id) { return !listed.contains(id); });
    if (m_ids.size() == before)
        return false;
    // The set is rebuilt from the trimmed list, as the two must always hold the same ids.
    m_chosen = QSet<QString>(m_ids.cbegin(), m_ids.cend());
    return true;
}

// The only place that adds an id, so the list and the set grow together and duplicates are
// dropped.
void ListSelection::choose(const QString &id)
{
    if (m_chosen.contains(id))
        return;
    m_chosen.insert(id);
    m_ids.append(id);
}

ListSelectionController::ListSelectionController(QObject *parent) : QObject(parent) {}

ListSelectionController::~ListSelectionController()
{
    detach();
}

bool ListSelectionController::isBound() const
{
    // The cast only matches the list's element type; the pointer is compared, not written through.
    return bound().contains(const_cast<ListSelectionController *>(this));
}

void ListSelectionController::publish(bool active, bool allSelected, int count, bool hasItems)
{
    if (active == m_active && allSelected == m_allSelected && count == m_count && hasItems == m_hasItems)
        return;
    m_active = active;
    m_allSelected = allSelected;
    m_count = count;
    m_hasItems = hasItems;
    // Emitted after all four values are stored, so a listener that reads them back sees one
    // consistent set.
    Q_EMIT changed();
}

void ListSelectionController::publish(const ListSelection &selection, const QStringList &selectable)
{
    publish(selection.active(), selection.allSelected(selectable), selection.count(), !selectable.isEmpty());
}

void ListSelectionController::bind(const QObject *owner, Action onDelete, Action onEnter, Action onExit,
                                   Action onToggleAll)
{
    // Removes an earlier binding first, so the controller stands in the list once, at its end, and
    // the former owner's destruction no longer affects it.
    detach();
    m_owner = owner;
    m_onDelete = std::move(onDelete);
    m_onEnter = std::move(onEnter);
    m_onExit = std::move(onExit);
    m_onToggleAll = std::move(onToggleAll);
    bound().append(this);
    // The actions usually capture the owner: once it is gone they must not
    // run, so a forgotten unbind cannot leave them callable.
    if (owner)
        m_ownerGone = connect(owner, &QObject::destroyed, this, [this] { detach(); });
}

void ListSelectionController::unbind(const QObject *owner)
{
    // A screen that unbinds late, after another has bound the same controller, must not clear the
    // newer actions.
    if (!isBound() || m_owner.data() != owner)
        return;
    detach();
}

// Harmless when nothing is bound, so bind() and the destructor call it without asking.
void ListSelectionController::detach()
{
    bound().removeAll(this);
    disconnect(m_ownerGone);
    m_owner.clear();
    m_onDelete = {};
    m_onEnter = {};
    m_onExit = {};
    m_onToggleAll = {};
}

bool ListSelectionController::dismissActive()
{
    // Walks a copy, because an exit action may bind or unbind controllers and so change the shared
    // list during the loop.
    const QList<ListSelectionController *> controllers = bound();
    for (auto it = controllers.crbegin(); it != controllers.crend(); ++it) {
        ListSelectionController *controller = *it;
        if (!controller->active())
            continue;
        // A copy: the exit action may unbind and so clear the member.
        if (const Action exit = controller->onExit())
            exit();
        return true;
    }
    return false;
}

QList<ListSelectionController *> ListSelectionController::boundControllers()
{
    return bound();
}

QList<QWidget *> selectionBarActions(QWidget *context, ListSelectionController *controller, bool withDelete,
                                     const facetkit::SelectionBarStyle &style)
{
    // The buttons and the controller have separate lifetimes, so each handler checks this pointer
    // before use.
    QPointer<ListSelectionController> guard(controller);
    QList<QWidget *> actions;

    auto *toggle = new facetkit::BarIconButton(QIcon(), QString(), true, context, style.button);
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [guard] {
        if (guard && guard->onToggleAll()) {
            // Called through a copy: the action may unbind the controller, which would destroy the
            // stored function while it runs.
            const ListSelectionController::Action toggleAll = guard->onToggleAll();
            toggleAll();
        }
    });
    // Copied out for the lambda, which runs long after this call, when `style` may no longer
    // exist.
    const int iconSize = style.button.iconSize;
    follow(toggle, controller, [toggle, guard, iconSize] {
        if (!guard)
            return;
        const bool all = guard->allSelected();
        // Deselect all is two stacked squares with a tick in the front one:
        // two plain squares are the picture of Copy.
        toggle->setIcon(kitIcon(all ? QStringLiteral("library_add_check") : QStringLiteral("done_all"), iconSize));
        const AppLocalizations &l10n = AppLocalizations::of(toggle);
        setTip(toggle, all ? l10n.deselectAll() : l10n.selectAll());
        toggle->update();
    });
    actions.append(toggle);

    if (withDelete) {
        auto *remove = new facetkit::BarIconButton(kitIcon(QStringLiteral("delete"), style.deleteButton.iconSize),
                                                   QString(), true, context, style.deleteButton);
        QObject::connect(remove, &QAbstractButton::clicked, remove, [guard] {
            // The count is tested again at the click, so the action does not run on an empty
            // selection.
            if (guard && guard->count() > 0 && guard->onDelete()) {
                const ListSelectionController::Action onDelete = guard->onDelete();
                onDelete();
            }
        });
        follow(remove, controller, [remove, guard] {
            if (!guard)
                return;
            remove->setEnabled(guard->count() > 0);
            setTip(remove, AppLocalizations::of(remove).delete_());
        });
        actions.append(remove);
    }
    return actions;
}

QWidget *selectionBarLeading(QWidget *context, ListSelectionController *controller,
                             const facetkit::SelectionBarStyle &style)
{
    QPointer<ListSelectionController> guard(controller);
    auto *close =
        new facetkit::BarIconButton(kitIcon(QStringLiteral("close"), style.button.iconSize), QString(), true, context,
                                    style.button);
    QObject::connect(close, &QAbstractButton::clicked, close, [guard] {
        if (guard && guard->onExit()) {
            const ListSelectionController::Action exit = guard->onExit();
            exit();
        }
    });
    // The icon is the same in every state, so only the tip is renewed, which a language change
    // needs.
    follow(close, controller, [close] { setTip(close, AppLocalizations::of(close).cancel()); });
    return close;
}

// The style is kept by reference, so an object passed in must outlive the widget. Progress starts
// at its end value, so an indicator created selected appears at once, without an animation.
SelectionCheckIndicator::SelectionCheckIndicator(bool selected, QWidget *parent,
                                                 const facetkit::SelectionCheckStyle &style)
    : QWidget(parent), m_style(style), m_selected(selected), m_progress(selected ? 1.0 : 0.0),
      m_animation(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    // Clicks pass through to the widget below, so the mark does not swallow a click meant for its
    // row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setDuration(m_style.animationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    // Colours are resolved while painting, so a repaint is all a theme change takes.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void SelectionCheckIndicator::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starts from the look on screen, not from 0 or 1: deselecting at 0.6 runs from 0.6 down to 0
    // without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

QSize SelectionCheckIndicator::sizeHint() const
{
    return {m_style.side, m_style.side};
}

void SelectionCheckIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so the circle is pulled in by half its width; otherwise
    // the widget's edge would cut the stroke.
    const qreal half = m_style.border / 2;
    const QRectF circle = QRectF(rect()).adjusted(half, half, -half, -half);
    const qreal t = m_progress;

    QColor fill = m_style.selectedFill.color();
    // Scales the fill's own alpha, so a translucent colour never gets more opaque than it was
    // defined: alpha 0.8 at halfway is 0.4.
    fill.setAlphaF(fill.alphaF() * t);
    const QColor idle = m_style.idleBorder.color();
    const QColor active = m_style.selectedBorder.color();
    // Each channel moves in a straight line between the two colours: from 0.2 to 0.8 it is 0.5 at
    // halfway.
    const QColor border = QColor::fromRgbF(idle.redF() + (active.redF() - idle.redF()) * t,
                                           idle.greenF() + (active.greenF() - idle.greenF()) * t,
                                           idle.blueF() + (active.blueF() - idle.blueF()) * t,
                                           idle.alphaF() + (active.alphaF() - idle.alphaF()) * t);
    painter.setPen(QPen(border, m_style.border));
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (t <= 0)
        return;
    // The tick fades in with the same progress as the fill.
    painter.setOpacity(t);
    const QPixmap mark = facetkit::iconPixmap(QStringLiteral("check"), m_style.markSize, m_style.mark.color(),
                                              layoutDirection(), devicePixelRatioF());
    // The pixmap is rendered for the screen's pixel ratio, so centring needs its logical size: a
    // 16 wide mark in a 24 wide widget starts at 4.
    const QSizeF markSize = mark.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - markSize.width()) / 2, (height() - markSize.height()) / 2), mark);
}

} // namespace corvane
