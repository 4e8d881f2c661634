/*
 * Supplies one process-wide flag for a running update check and a settings page that shows only
 * its centred title. The page takes the shell's callbacks and keeps them for its accessors to hand
 * out; it calls none of them itself.
 */
#include "app/ui/shell/shell_stand_ins.h"

#include "app/crypto/address_text.h"
#include "app/facetkit/action_chip.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/style.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/ui/contacts/address_share_text.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/ui/contacts/contacts_style.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

platform::Observable<bool> &manualUpdateCheckActive()
{
    // Built on the first call and then shared: each caller gets a reference to this one object,
    // which starts as false.
    static platform::Observable<bool> active(false);
    return active;
}

// The flag and the keys are unnamed because nothing here reads them.
SettingsScreen::SettingsScreen(bool, IdentityKeys, std::function<void()> onSendMessage,
                               std::function<void()> onOpenContacts, std::function<void(const QString &)> onOpenChat,
                               QWidget *parent)
    : QWidget(parent), m_onSendMessage(std::move(onSendMessage)), m_onOpenContacts(std::move(onOpenContacts)),
      m_onOpenChat(std::move(onOpenChat))
{
    setObjectName(QStringLiteral("settingsScreen"));
    const facetkit::MainShellStyle &style = facetkit::st::mainShell();
    QLabel *label =
        facetkit::sheetLabel(AppLocalizations::of(this).tabSettings(), style.placeholderRole, -1, style.placeholder);
    label->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

} // namespace corvane
