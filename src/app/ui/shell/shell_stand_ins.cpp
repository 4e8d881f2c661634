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
    static platform::Observable<bool> active(false);
    return active;
}

ProfileScreen::ProfileScreen(IdentityKeys keys, bool showClose, bool isOwn, std::function<void()> onSendMessage,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileScreen"));
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::ContactCardStyle &style = facetkit::st::contactCard();
    std::optional<QString> name = AppFlags::displayName();
    if (name && name->trimmed().isEmpty())
        name.reset();
    const QString address = keys.address();
    const QString qrText = formatAddressQr(address, name ? std::optional(name->trimmed()) : std::nullopt);

    auto *actions = new QWidget;
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    const QColor sendColor = style.sendColor.color(platform::ui::Theme::instance().brightness());
    auto *send = new facetkit::AppActionChip(QIcon(facetkit::iconPixmap(QStringLiteral("chat_bubble"), 24, sendColor)),
                                             QString(), std::move(onSendMessage), sendColor, l10n.sendMessageTooltip());
    send->setObjectName(QStringLiteral("profileSendMessage"));
    row->addWidget(send);
    row->addStretch(1);

    ContactSheetLayout::Fields fields;
    fields.title = name ? name->trimmed() : l10n.myProfile();
    fields.qrText = qrText;
    fields.shareText = addressShareText(this, true, qrText, name);
    fields.address = address;
    fields.showClose = showClose;
    fields.isOwn = isOwn;
    fields.actions = actions;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new ContactSheetLayout(std::move(fields)));
    layout->addStretch(1);
}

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
