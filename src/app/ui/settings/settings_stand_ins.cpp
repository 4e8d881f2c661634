/*
 * Gives the settings something to call for flows that are not available yet. Two of them only
 * write to the log, one opens a sheet with a single Contacts entry, and the three widgets show one
 * centred line of text built by placeholder(). The functions are coroutines, so a caller awaits
 * them like any other flow.
 */
#include "app/ui/settings/settings_stand_ins.h"

#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/ui/settings/settings_style.h"
#include "platform/core/log.h"

#include <QLabel>
#include <QVBoxLayout>

namespace corvane::stand_in {

namespace {

// Only the log shows the call: "printSeedPhrase not available yet" under "Settings", with nothing
// on the screen.
void notAvailable(const QString &what)
{
    platform::log(QStringLiteral("Settings"), what + QStringLiteral(" not available yet"));
}

QLabel *placeholder(const QString &text)
{
    const facetkit::SettingsScreenStyle &style = facetkit::st::settingsScreen();
    QLabel *label = facetkit::sheetLabel(text, style.placeholderRole, -1, style.placeholder);
    label->setAlignment(Qt::AlignCenter);
    // Turns off selection, so the shown address cannot be marked and copied from the label.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QWidget *addressColumn(const IdentityKeys &keys, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(facetkit::st::settingsScreen().placeholderPadding);
    layout->addWidget(placeholder(keys.address()));
    layout->addStretch(1);
    return column;
}

} // namespace

// The word list stays unnamed and unread, so the seed phrase does not reach the log.
QCoro::Task<void> printSeedPhrase(QWidget *, QStringList)
{
    notAvailable(QStringLiteral("printSeedPhrase"));
    // Makes the function a coroutine; without it the body would have to build and return a task
    // itself.
    co_return;
}

// Deletes nothing and asks nothing; the task is finished once the line is logged.
QCoro::Task<void> confirmDeleteAccount(QWidget *)
{
    notAvailable(QStringLiteral("confirmDeleteAccount"));
    co_return;
}

QCoro::Task<void> showShellOverflowMenu(QWidget *context, std::function<void()> openContacts)
{
    const QString label = AppLocalizations::of(context).tabContacts();
    auto showing = facetkit::showAppBottomSheet<bool>(context, [label, openContacts](QWidget *) -> QWidget * {
        return new facetkit::AppBottomSheetMenu(
            QString(), {closingMenuEntry(QStringLiteral("people"), label, "overflowContacts", openContacts)});
    });
    // Ends when the sheet does. The sheet's result is dropped, since the entry carries its action
    // in openContacts.
    co_await std::move(showing);
}

// The two flags and the callback are unnamed because they have no effect here: no close button,
// and onSendMessage is not called.
ProfileDetailsContent::ProfileDetailsContent(IdentityKeys keys, bool, bool, std::function<void()>, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(addressColumn(keys, this));
}

// Shows the same address column as ProfileDetailsContent and ignores the same three arguments.
ProfileScreen::ProfileScreen(IdentityKeys keys, bool, bool, std::function<void()>, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(addressColumn(keys, this));
}

DataScreen::DataScreen(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(facetkit::st::settingsScreen().placeholderPadding);
    // The section's title is the whole content; no data is read.
    layout->addWidget(placeholder(AppLocalizations::of(this).dataSection()));
    layout->addStretch(1);
}

} // namespace corvane::stand_in
