/*
 * Builds the buttons of a screen's bar and the sheet menu meant for its overflow button. Callers
 * supply callbacks, and whether one is given decides if its button or entry appears or is enabled.
 * The menu is put together from closingMenuEntry items, which close their sheet before they run
 * their callback.
 */
#include "app/ui/shared/screen_bar.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style.h"
#include "app/generated/app_localizations.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>

namespace corvane {

QList<QWidget *> screenBarActions(QWidget *context, std::function<void()> onMore, std::function<void()> onScan,
                                  std::optional<std::function<void()>> onSearch)
{
    const AppLocalizations &l10n = AppLocalizations::of(context);
    const facetkit::BarStyle &bar = facetkit::st::bar();
    // Without a context the application's own direction is used to draw the icons.
    const Qt::LayoutDirection direction = context ? context->layoutDirection() : QGuiApplication::layoutDirection();
    auto button = [&](const QString &icon, const QString &tooltip, std::function<void()> action) {
        auto *b = new facetkit::BarIconButton(
            QIcon(facetkit::iconPixmap(icon, bar.iconSize, platform::ui::ColorRole::onSurface, direction)), tooltip);
        b->setAccessibleName(tooltip);
        if (action)
            QObject::connect(b, &QAbstractButton::clicked, b, std::move(action));
        else
            b->setEnabled(false);
        return b;
    };
    QList<QWidget *> actions;
    // Two kinds of empty differ here: no optional leaves the search button out, while an optional
    // holding an empty function shows it disabled.
    if (onSearch)
        actions.append(button(QStringLiteral("search"), l10n.search(), std::move(*onSearch)));
    actions.append(button(QStringLiteral("qr_code"), l10n.scanQrAction(), std::move(onScan)));
    QWidget *more = button(QStringLiteral("more_vert"), QString(), std::move(onMore));
    more->setObjectName(QStringLiteral("barMore"));
    actions.append(more);
    return actions;
}

// The action must not be empty, since it is called unchecked. That is why showShellOverflowMenu
// wraps onContacts in a test and adds Delete only when onDelete is set.
QWidget *closingMenuEntry(const QString &icon, const QString &label, const char *objectName,
                          std::function<void()> action, bool destructive)
{
    // The callback is needed to construct the item it has to refer to, so it captures this shared
    // slot, which is filled just after. The QPointer inside turns null if the item is destroyed,
    // and closing is then skipped.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto *item = new facetkit::AppBottomSheetMenuItem(
        icon, label,
        [holder, action = std::move(action)] {
            if (*holder)
                facetkit::closeSheet(*holder);
            action();
        },
        destructive);
    item->setObjectName(QString::fromLatin1(objectName));
    *holder = item;
    return item;
}

QCoro::Task<void> showShellOverflowMenu(QWidget *context, std::function<void()> onContacts,
                                        std::function<void()> onDelete)
{
    QPointer<QWidget> alive(context);
    auto builder = [alive, onContacts, onDelete](QWidget *) -> QWidget * {
        const AppLocalizations &l10n = AppLocalizations::of(alive);
        QList<QWidget *> items;
        items.append(closingMenuEntry(QStringLiteral("people"), l10n.tabContacts(), "shellMenuContacts", [onContacts] {
            if (onContacts)
                onContacts();
        }));
        if (onDelete) {
            items.append(facetkit::AppBottomSheetMenu::groupDivider());
            items.append(closingMenuEntry(QStringLiteral("delete"), l10n.delete_(), "shellMenuDelete", onDelete, true));
        }
        auto *menu = new facetkit::AppBottomSheetMenu(QString(), items);
        menu->setObjectName(QStringLiteral("shellOverflowMenu"));
        return menu;
    };
    auto showing = facetkit::showAppBottomSheet<bool>(context, builder);
    // The sheet's bool result is dropped; callers learn only that the menu has closed.
    co_await std::move(showing);
}

} // namespace corvane
