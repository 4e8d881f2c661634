/*
 * Shows a stored contact on a card from which it can be starred, renamed, shared, deleted or
 * written to. The card is drawn from m_contact alone: starring and renaming both go through store,
 * which writes a changed copy, then takes it over and rebuilds the card. Send message and a
 * finished deletion close the sheet instead, the first with the contact as the result. Actions
 * that wait run as spawned coroutines, and those that touch the widget after a wait check a
 * QPointer first, as the user may have closed the sheet.
 */
#include "app/ui/contacts/contact_card_sheet.h"

#include "app/crypto/address_text.h"
#include "app/facetkit/action_chip.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/rename_sheet.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/peer_purge.h"
#include "app/services/secure_store.h"
#include "app/ui/contacts/address_share_text.h"
#include "app/ui/contacts/contact_sheet_layout.h"
#include "app/ui/shared/confirm_destructive.h"
#include "app/ui/shared/shared_actions.h"
#include "platform/core/spawn.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

namespace {

// This widget stays in the sheet for its whole life while the card inside it is replaced on each
// change, so QPointers to it outlast a rebuild.
class ContactCardSheet : public QWidget {
public:
    explicit ContactCardSheet(Contact contact) : m_contact(std::move(contact))
    {
        setObjectName(QStringLiteral("contactCardSheet"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        rebuild();
    }

private:
    bool hasName() const { return !m_contact.name.trimmed().isEmpty(); }

    // The card shows the contact as it now stands; its code, share text and
    // title follow every change made here.
    void rebuild()
    {
        const AppLocalizations &l10n = AppLocalizations::of(this);
        const facetkit::ContactCardStyle &style = facetkit::st::contactCard();
        // A blank name is passed on as no name to both the QR text and the share text, while the
        // title falls back to noName.
        const std::optional<QString> name = hasName() ? std::optional<QString>(m_contact.name) : std::nullopt;
        const QString qrText = formatAddressQr(m_contact.address, name);

        auto *star = new CardRoundButton(m_contact.isFavorite ? QStringLiteral("star") : QStringLiteral("star_border"),
                                         style.starIcon.color(), QString());
        star->setObjectName(QStringLiteral("contactFavorite"));
        connect(star, &QAbstractButton::clicked, this, [this] { run(toggleFavorite(), "favourite"); });

        auto *actions = new QWidget;
        actions->setObjectName(QStringLiteral("contactCardActions"));
        auto *row = new QHBoxLayout(actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(style.chipSpacing);
        row->addStretch(1);
        // The helper may capture by reference because it runs only during this call. The actions
        // given to it are kept by the buttons, so they capture locals by value.
        const auto chip = [&](const char *objectName, const QString &icon, const QColor &color, const QString &tip,
                              std::function<void()> action) {
            auto *button = new facetkit::AppActionChip(QIcon(facetkit::iconPixmap(icon, 24, color)), QString(),
                                                       std::move(action), color, tip);
            button->setObjectName(QString::fromLatin1(objectName));
            row->addWidget(button);
        };
        // The contact is read at the click, so a rename or star made on the card reaches the
        // caller of showContactCardSheet.
        chip("contactSend", QStringLiteral("chat_bubble"), style.sendColor.color(platform::ui::Theme::instance().brightness()),
             l10n.sendMessageTooltip(), [this] { facetkit::closeSheet(this, m_contact); });
        chip("contactRename", QStringLiteral("edit"), facetkit::kitColor(facetkit::KitColor::accent),
             l10n.editNameTooltip(), [this] { run(rename(), "rename"); });
        // The captured text and name cannot go stale: a change to the contact rebuilds the card,
        // and this chip with it.
        chip("contactShare", QStringLiteral("share"), QColor(), l10n.share(), [this, qrText, name] {
            platform::spawn(shareAddressText(this, addressShareText(this, false, qrText, name)),
                            QStringLiteral("[ContactCard] share"));
        });
        chip("contactDelete", QStringLiteral("delete"), facetkit::kitColor(facetkit::KitColor::destructive),
             l10n.delete_(), [this] { run(confirmDelete(), "delete"); });
        row->addStretch(1);

        ContactSheetLayout::Fields fields;
        fields.title = hasName() ? m_contact.name : l10n.noName();
        fields.qrText = qrText;
        fields.shareText = addressShareText(this, false, qrText, name);
        fields.address = m_contact.address;
        fields.showClose = true;
        fields.isOwn = false;
        fields.trailing = star;
        fields.actions = actions;
        auto *card = new ContactSheetLayout(std::move(fields));
        if (m_card) {
            layout()->replaceWidget(m_card, card);
            // The old card is still a child of this widget, so it is hidden at once. It is deleted
            // later because a store that finishes without waiting would bring us here from inside
            // the clicked signal of the old card's own star.
            m_card->hide();
            m_card->deleteLater();
        } else {
            layout()->addWidget(card);
        }
        m_card = card;
    }

    // Signal handlers cannot await, so the task is handed to spawn with a label such as
    // "[ContactCard] rename".
    void run(QCoro::Task<void> task, const char *what)
    {
        platform::spawn(std::move(task), QStringLiteral("[ContactCard] ") + QString::fromLatin1(what));
    }

    QCoro::Task<void> toggleFavorite()
    {
        // Nothing changes on screen at the click; the star turns once store has written the
        // contact and rebuilt the card.
        auto storing = store(m_contact.copyWith(std::nullopt, !m_contact.isFavorite));
        co_await std::move(storing);
    }

    QCoro::Task<void> rename()
    {
        QPointer<ContactCardSheet> self(this);
        const AppLocalizations &l10n = AppLocalizations::of(this);
        auto asking = facetkit::showRenameSheet(this, l10n.nameLabel(), m_contact.name, l10n.rename());
        const std::optional<QString> name = co_await std::move(asking);
        // Closing the prompt or keeping the name stores nothing. The widget is checked first,
        // since the comparison reads its contact.
        if (!self || !name || *name == self->m_contact.name)
            co_return;
        // The copy is made from the contact as it stands after the prompt, not before, so a star
        // set in the meantime is kept.
        auto storing = self->store(self->m_contact.copyWith(*name));
        co_await std::move(storing);
    }

    // Stores the changed contact and, while the card is shown, shows it.
    QCoro::Task<void> store(Contact changed)
    {
        QPointer<ContactCardSheet> self(this);
        // The store is written before the card changes: if this throws, m_contact and the card
        // keep their old state. The contact is stored even when the card closes during the wait.
        auto storing = SecureStore::instance().upsertContact(changed);
        co_await std::move(storing);
        if (!self)
            co_return;
        self->m_contact = changed;
        self->rebuild();
    }

    QCoro::Task<void> confirmDelete()
    {
        QPointer<ContactCardSheet> self(this);
        const AppLocalizations &l10n = AppLocalizations::of(this);
        auto asking = confirmDestructive(this, l10n.deleteContactQuestion(), l10n.deletePeerMessage(), l10n.delete_());
        const std::optional<bool> answer = co_await std::move(asking);
        // A dismissed question gives an empty answer, which also differs from true, so only an
        // explicit yes deletes.
        if (!self || answer != true)
            co_return;
        auto purging = purgePeers({self->m_contact.address});
        // The card stays open until the purge is done, then closes without a contact, which the
        // caller sees as any other plain close.
        co_await std::move(purging);
        if (self)
            facetkit::closeSheet(self);
    }

    Contact m_contact;
    // The card now in the layout; null only until the constructor's rebuild.
    QWidget *m_card = nullptr;
};

} // namespace

QWidget *buildContactCardSheet(const Contact &contact)
{
    return new ContactCardSheet(contact);
}

QCoro::Task<std::optional<Contact>> showContactCardSheet(QWidget *context, Contact contact)
{
    // The template type is that of the value the Send message chip closes with; a close without a
    // value gives nothing.
    auto showing = facetkit::showAppBottomSheet<Contact>(
        context, [contact](QWidget *) { return buildContactCardSheet(contact); });
    co_return co_await std::move(showing);
}

} // namespace corvane
