/*
 * Takes text from the clipboard or a QR scan, works out what it holds and brings an address to the
 * preview sheet. The menu entries start these roads as tasks of their own, so a road goes on after
 * the menu has closed. Each road tests for its special text first (a sealed message, a login code)
 * and leaves the rest to previewRaw, which parses it and spawns previewParsedAddress. Scanner,
 * login and imports are reached through the contactFlowCalls table. The page can go away during a
 * wait, so it is held in a QPointer and checked before it is used again.
 */
#include "app/ui/contacts/contact_add_menu.h"

#include "app/crypto/envelope_parse.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/toast.h"
#include "app/generated/app_localizations.h"
#include "app/services/chat_store.h"
#include "app/services/clipboard_scan.h"
#include "app/services/secure_store.h"
#include "app/ui/contacts/contact_flow_calls.h"
#include "app/ui/contacts/contact_preview_sheet.h"
#include "app/ui/shared/screen_bar.h"
#include "platform/core/spawn.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace corvane {

namespace {

// Parses the text and starts the preview without waiting for it, so the
// road that brought the text ends while the sheet is open. A text without
// an address gives `failure` as a toast.
void previewRaw(QWidget *context, const QString &failure, const IdentityKeys &keys, ContactAdded onAdded,
                const QString &text)
{
    std::optional<ParsedAddress> parsed;
    try {
        // A throw leaves parsed empty, so it ends in the same toast as a text without an address.
        parsed = parseAddressText(text);
    } catch (...) {
        // The reason stays unlogged: it may quote the text.
    }
    if (!parsed) {
        facetkit::showAppToast(context, failure);
        return;
    }
    // The coroutine takes its keys, callback and address by value, so it does not depend on this
    // call's arguments once previewRaw has returned.
    platform::spawn(previewParsedAddress(context, keys, std::move(onAdded), *parsed),
                    QStringLiteral("[Contacts] preview"));
}

// Gives the sender of a sealed message. A throw counts as nothing, so the caller can use this as a
// plain test for a complete message.
std::optional<QString> envelopeSender(const QString &text)
{
    try {
        return senderAddressFromArmor(text);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<void> showAddContactMenu(QWidget *context, IdentityKeys keys, EnvelopeImported onEnvelopeImported,
                                     ContactAdded onContactAdded)
{
    QPointer<QWidget> alive(context);
    // Everything is captured by value, because the entries built here are clicked long after the
    // builder has returned.
    auto builder = [alive, keys, onEnvelopeImported, onContactAdded](QWidget *) -> QWidget * {
        const AppLocalizations &l10n = AppLocalizations::of(alive);
        QList<QWidget *> items;
        items.append(closingMenuEntry(QStringLiteral("content_paste"), l10n.pasteFromClipboard(), "addFromClipboard",
                               [alive, keys, onEnvelopeImported, onContactAdded] {
                                   // The road starts from the page below the menu, not from the
                                   // menu itself, and does not start when that page has gone.
                                   if (alive)
                                       platform::spawn(addContactFromClipboard(alive, keys, onEnvelopeImported,
                                                                               onContactAdded),
                                                       QStringLiteral("[Contacts] paste"));
                               }));
        // Asked anew whenever the menu is built. In a default table scanQr is an empty function,
        // and calling it would throw, so the entry must not show without this answer.
        if (contactFlowCalls().scanSupported()) {
            items.append(closingMenuEntry(QStringLiteral("qr_code_scanner"), l10n.scanQrAction(), "addFromQr",
                                   [alive, keys, onContactAdded] {
                                       if (alive)
                                           platform::spawn(addContactFromQr(alive, keys, onContactAdded),
                                                           QStringLiteral("[Contacts] scan"));
                                   }));
        }
        items.append(closingMenuEntry(QStringLiteral("file_download"), l10n.importFromFile(), "addFromFile", [alive] {
            if (alive)
                platform::spawn(contactFlowCalls().importBackup(alive), QStringLiteral("[Contacts] import"));
        }));
        auto *menu = new facetkit::AppBottomSheetMenu(l10n.addContact(), items);
        menu->setObjectName(QStringLiteral("addContactMenu"));
        return menu;
    };
    auto showing = facetkit::showAppBottomSheet<bool>(context, builder);
    co_await std::move(showing);
}

QCoro::Task<void> addContactFromClipboard(QWidget *context, IdentityKeys keys, EnvelopeImported onEnvelopeImported,
                                          ContactAdded onContactAdded)
{
    QPointer<QWidget> alive(context);
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (!alive)
        co_return;
    const AppLocalizations &l10n = AppLocalizations::of(context);
    // The order of the tests matters. A text with a readable sender is a whole message and goes to
    // the intake; looksLikeArmor then catches what only resembles one, and neither reaches the
    // address parser.
    if (envelopeSender(text)) {
        // Marked before the import is awaited, so the mark stands however the intake ends.
        ClipboardScan::markSeen(text);
        auto importing = contactFlowCalls().importEnvelope(context, text, keys);
        const std::optional<QString> peer = co_await std::move(importing);
        // The import may end after the page has closed; the message is then imported all the same,
        // but nobody is called.
        if (peer && alive && onEnvelopeImported)
            onEnvelopeImported(*peer);
        co_return;
    }
    if (looksLikeArmor(text)) {
        facetkit::InfoSheetOptions options;
        options.icon = QStringLiteral("error_outline");
        options.iconColor = facetkit::kitColor(facetkit::KitColor::destructive);
        auto telling = facetkit::showInfoBottomSheet(context, l10n.close(), l10n.notSecretMessageDetails(), options);
        co_await std::move(telling);
        co_return;
    }
    // This path has passed no co_await, so the check of alive above still holds for context.
    previewRaw(context, l10n.clipboardNoAddress(), keys, std::move(onContactAdded), text);
}

QCoro::Task<void> addContactFromQr(QWidget *context, IdentityKeys keys, ContactAdded onAdded)
{
    QPointer<QWidget> alive(context);
    // A copy, not the reference: the same table serves before and after the scan even if another
    // is set meanwhile, and its function objects live as long as this coroutine.
    const ContactFlowCalls calls = contactFlowCalls();
    auto scanning = calls.scanQr(context, AppLocalizations::of(context).scanAddressTitle());
    const std::optional<QString> text = co_await std::move(scanning);
    if (!text || !alive)
        co_return;
    // Login codes are tested before the text is parsed as an address; otherwise one would end in
    // the qrNoAddress toast or a preview.
    if (calls.isLoginText(*text)) {
        auto login = calls.handleLogin(alive, keys, *text);
        co_await std::move(login);
        co_return;
    }
    previewRaw(alive, AppLocalizations::of(alive).qrNoAddress(), keys, std::move(onAdded), *text);
}

QCoro::Task<void> previewParsedAddress(QWidget *context, IdentityKeys keys, ContactAdded onAdded,
                                       ParsedAddress parsed)
{
    QPointer<QWidget> alive(context);
    // The own address needs no store, so it is turned away before the contacts are loaded.
    if (parsed.address == keys.address()) {
        facetkit::showAppToast(context, AppLocalizations::of(context).ownAddress());
        co_return;
    }
    auto loading = SecureStore::instance().loadContacts();
    const QList<Contact> contacts = co_await std::move(loading);
    if (!alive)
        co_return;
    for (const Contact &contact : contacts) {
        // Only the address decides. A scanned code with another name for a known address gives the
        // toast with the stored name, and the stored contact stays as it is.
        if (contact.address == parsed.address) {
            facetkit::showAppToast(alive, AppLocalizations::of(alive).alreadyInContacts(contact.name));
            co_return;
        }
    }
    auto previewing = showContactPreviewSheet(alive, parsed);
    const std::optional<Contact> added = co_await std::move(previewing);
    if (!added)
        co_return;
    // The chat is ensured before onAdded runs, so the callback can rely on it. It is also ensured
    // when the page has closed meanwhile, since the contact is already stored by then; only the
    // callback is skipped.
    auto ensuring = ChatStore::instance().ensureChat(added->address);
    co_await std::move(ensuring);
    if (alive && onAdded)
        onAdded(*added);
}

} // namespace corvane
