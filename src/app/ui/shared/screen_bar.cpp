#include "app/ui/shared/screen_bar.h"

#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/ui/contacts/contact_add_menu.h"

#include <QPointer>

namespace corvane {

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
    co_await std::move(showing);
}

} // namespace corvane
