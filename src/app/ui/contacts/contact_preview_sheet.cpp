/*
 * Shows a parsed address as a card and stores it as a contact when the user asks. A click on the
 * button or Enter runs add, which leaves the work to addContactWithNamePrompt: it asks for a name
 * if the address came without one, stores the contact and returns it. The sheet then closes with
 * that contact, which becomes the result of showContactPreviewSheet. A cancelled name prompt
 * leaves the sheet open for another try.
 */
#include "app/ui/contacts/contact_preview_sheet.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/primary_action_shortcuts.h"
#include "app/facetkit/rename_sheet.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/secure_store.h"
#include "app/ui/contacts/address_share_text.h"
#include "app/ui/contacts/contact_sheet_layout.h"

#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

namespace {

class ContactPreviewSheet : public QWidget {
public:
    explicit ContactPreviewSheet(ParsedAddress parsed) : m_parsed(std::move(parsed))
    {
        setObjectName(QStringLiteral("contactPreviewSheet"));
        const AppLocalizations &l10n = AppLocalizations::of(this);
        const QString qrText = formatAddressQr(m_parsed.address, m_parsed.name);

        m_add = new facetkit::PrimaryButton(l10n.addToContacts());
        m_add->setObjectName(QStringLiteral("previewAdd"));
        m_add->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("person_add"), 24, QColor(Qt::white))));
        QPointer<ContactPreviewSheet> self(this);
        // The captures of a coroutine lambda live in the lambda, not in the coroutine's frame, so
        // self is read only before the wait; add keeps a pointer of its own.
        m_add->setAsyncAction([self]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto adding = self->add();
            co_await std::move(adding);
        });

        ContactSheetLayout::Fields fields;
        fields.title = m_parsed.name.value_or(l10n.noName());
        fields.qrText = qrText;
        fields.shareText = addressShareText(this, false, qrText, m_parsed.name);
        fields.address = m_parsed.address;
        fields.showClose = true;
        fields.isOwn = false;
        fields.actions = m_add;
        auto *card = new ContactSheetLayout(std::move(fields));
        // Enter adds as the button does, and not twice while it works.
        auto *keys = new facetkit::PrimaryActionShortcuts(
            [self] {
                if (self && self->m_add->isEnabled() && !self->m_add->isBusy())
                    self->m_add->click();
            },
            false, {}, true, card);
        // While adding, Enter belongs to the name prompt the add may open.
        connect(m_add, &facetkit::ActionButton::busyChanged, keys,
                [keys](bool busy) { keys->setEnabledShortcuts(!busy); });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The card was handed to keys above, so adding keys to the layout brings the card with it.
        layout->addWidget(keys);
    }

private:
    QCoro::Task<void> add()
    {
        QPointer<ContactPreviewSheet> self(this);
        // The contact may be stored after the sheet has closed; then there is nothing left to
        // close and no result to give.
        auto adding = addContactWithNamePrompt(this, m_parsed.address, m_parsed.name);
        const std::optional<Contact> contact = co_await std::move(adding);
        if (self && contact)
            facetkit::closeSheet(self, *contact);
    }

    ParsedAddress m_parsed;
    facetkit::PrimaryButton *m_add;
};

} // namespace

QWidget *buildContactPreviewSheet(const ParsedAddress &parsed)
{
    return new ContactPreviewSheet(parsed);
}

QCoro::Task<std::optional<Contact>> showContactPreviewSheet(QWidget *context, ParsedAddress parsed)
{
    auto showing = facetkit::showAppBottomSheet<Contact>(
        context, [parsed](QWidget *) { return buildContactPreviewSheet(parsed); });
    co_return co_await std::move(showing);
}

// Stores the address under the given name, or under one the user is asked for. An empty result
// means nothing was stored.
QCoro::Task<std::optional<Contact>> addContactWithNamePrompt(QWidget *context, QString address,
                                                             std::optional<QString> name)
{
    QPointer<QWidget> alive(context);
    if (!name) {
        const AppLocalizations &l10n = AppLocalizations::of(context);
        auto asking = facetkit::showRenameSheet(context, l10n.nameLabel(), QString(), l10n.contactNameTitle());
        name = co_await std::move(asking);
        // Leaving the prompt, or losing the page during it, ends here before the store is touched.
        // With a name given, this check is skipped and the contact is stored without asking.
        if (!name || !alive)
            co_return std::nullopt;
    }
    // The last value is the favourite flag: a new contact starts without a star.
    const Contact contact{*name, address, false};
    auto storing = SecureStore::instance().upsertContact(contact);
    // The contact is returned only after the write has finished, so a throw here keeps add from
    // closing the sheet as if it had worked.
    co_await std::move(storing);
    co_return contact;
}

} // namespace corvane
