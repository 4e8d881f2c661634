/*
 * Carries the composer's text through sealing, storing and the offer to companions, as one
 * coroutine over three service interfaces. The adapters here forward those interfaces to the
 * application's own services. The order matters: the busy mark is set before the first wait, the
 * envelope exists before the store is called, and the offer needs the stored message that the
 * store returns. The surface pointer is used only while the screen it belongs to is alive.
 */
#include "app/ui/chat/conversation/chat_screen_send.h"

#include "app/crypto/envelope.h"
#include "app/services/chat_store.h"
#include "app/services/local_api_service.h"
#include "platform/core/log.h"

#include <exception>

namespace corvane {

namespace {

class AppSealer final : public MessageSealer {
public:
    QCoro::Task<QString> seal(QString text, QString recipient, IdentityKeys sender,
                              std::optional<QString> meta) override
    {
        co_return co_await encryptEnvelope(std::move(text), std::move(recipient), std::move(sender),
                                           std::move(meta));
    }
};

class AppOutgoingStore final : public OutgoingStore {
public:
    QCoro::Task<ChatMessage> addOutgoing(QString armored, QString peer, QString text, bool handedOff) override
    {
        co_return co_await ChatStore::instance().addOutgoing(std::move(armored), std::move(peer), std::move(text),
                                                             false, handedOff);
    }
    QCoro::Task<void> editOutgoing(QString armored, QString id, QString peer, QString text) override
    {
        co_await ChatStore::instance().editOutgoing(std::move(armored), std::move(id), std::move(peer),
                                                    std::move(text));
    }
    QCoro::Task<void> markHandedOff(QString peer, QString id, bool delivered) override
    {
        co_await ChatStore::instance().markHandedOff(std::move(peer), std::move(id), delivered);
    }
};

class AppCompanionNotifier final : public CompanionNotifier {
public:
    bool notifyOutgoing(const QString &armored, const QString &recipient) override
    {
        return LocalApiService::instance().notifyOutgoing(armored, recipient);
    }
};

// After the message is stored: offer it to the companions and mark it
// delivered when one took it. Failures here are logged, never raised.
QCoro::Task<void> offerToCompanions(ChatMessage stored, SendTarget target, SendServices services)
{
    try {
        const bool received = services.companions->notifyOutgoing(stored.armored, target.peer);
        // A notes message was already stored with its hand-off flag set, so it needs no mark here.
        if (received && !target.isNotes) {
            auto marked = services.store->markHandedOff(target.peer, stored.id, true);
            co_await std::move(marked);
        }
    } catch (...) {
        platform::logFailure(QStringLiteral("[Chat] hand-off mark"), std::current_exception());
    }
}

} // namespace

SendServices appSendServices()
{
    // Static adapters keep the returned raw pointers valid while a send is suspended, even when
    // the caller's own SendServices is gone.
    static AppSealer sealer;
    static AppOutgoingStore store;
    static AppCompanionNotifier companions;
    return SendServices{&sealer, &store, &companions};
}

bool canSendText(const QString &composerText, bool sending)
{
    return !sending && !composerText.trimmed().isEmpty();
}

QCoro::Task<void> sendComposerText(QPointer<QObject> screen, SendSurface *surface, SendTarget target,
                                   SendServices services)
{
    // `surface` is a plain pointer, so `screen` has to be checked before the first call on it.
    if (!screen)
        co_return;
    const QString text = surface->composerText().trimmed();
    if (text.isEmpty() || surface->isSending())
        co_return;
    // A copy from the start of the send: leaving the edit or starting another during a wait cannot
    // redirect this text to a different message.
    const std::optional<ChatMessage> editing = surface->editing();
    // Text is compared after trimming, so an edit of "Hi" to " Hi " counts as unchanged and ends
    // without sealing or storing.
    if (editing && text == editing->text) {
        surface->cancelEdit();
        co_return;
    }
    // Set before the first wait, so a second request arriving while this one is suspended stops at
    // the check above.
    surface->setSending(true);

    // Stays empty for an edit, which is therefore not offered to the companions.
    std::optional<ChatMessage> stored;
    try {
        std::optional<QString> meta;
        // An edited message keeps the metadata it had; a new one is sealed without any.
        if (editing)
            meta = editing->meta;
        auto sealing = services.sealer->seal(text, target.peer, target.keys, meta);
        const QString armored = co_await std::move(sealing);
        if (editing) {
            auto editDone = services.store->editOutgoing(armored, editing->id, target.peer, text);
            co_await std::move(editDone);
        } else {
            auto adding = services.store->addOutgoing(armored, target.peer, text, target.isNotes);
            ChatMessage added = co_await std::move(adding);
            stored = std::move(added);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        platform::logFailure(QStringLiteral("[Chat] encrypt"), error);
        if (!screen)
            co_return;
        surface->setSending(false);
        surface->showEncryptionError(platform::describe(error));
        co_return;
    }

    // The offer needs nothing of the screen, so it is made even when the screen closed while the
    // message was being stored.
    if (stored) {
        auto offered = offerToCompanions(*stored, target, services);
        co_await std::move(offered);
    }
    if (!screen)
        co_return;
    surface->sendFinished();
}

} // namespace corvane
