#include "app/services/incoming_share.h"

#include "app/crypto/text_rules.h"
#include "platform/core/spawn.h"

#include <memory>

namespace corvane {

const QString IncomingShare::kChannel = QStringLiteral("corvane/share");

namespace {

std::unique_ptr<IncomingShare> &slot()
{
    // The messenger is made first so that it is destroyed last: the service
    // leaves it when the program ends.
    [[maybe_unused]] static auto &peer = platform::Messenger::instance();
    static std::unique_ptr<IncomingShare> service;
    return service;
}

} // namespace

IncomingShare &IncomingShare::instance()
{
    auto &service = slot();
    if (!service)
        service.reset(new IncomingShare());
    return *service;
}

void IncomingShare::resetInstance()
{
    slot().reset();
}

IncomingShare::IncomingShare() : m_channel(kChannel) {}

IncomingShare::~IncomingShare()
{
    if (m_listening)
        m_channel.setMethodCallHandler({});
}

void IncomingShare::init()
{
    m_channel.setMethodCallHandler([this](platform::MethodCall call) { return onCall(std::move(call)); });
    m_listening = true;
    platform::spawn(poll(), QStringLiteral("[IncomingShare] poll"));
}

QCoro::Task<QVariant> IncomingShare::onCall(platform::MethodCall call)
{
    if (call.method == QStringLiteral("onSharedText") && call.arguments.typeId() == QMetaType::QString)
        deliver(call.arguments.toString());
    co_return QVariant();
}

QCoro::Task<void> IncomingShare::poll()
{
    const QVariant shared = co_await m_channel.invokeIfImplemented(QStringLiteral("takeSharedText"));
    if (shared.typeId() == QMetaType::QString)
        deliver(shared.toString());
}

void IncomingShare::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (!m_handler || !m_pending)
        return;
    const QString text = *std::exchange(m_pending, std::nullopt);
    const Handler current = m_handler;
    current(text);
}

void IncomingShare::deliver(const QString &text)
{
    const QString trimmed = text_rules::trimmed(text);
    if (trimmed.isEmpty())
        return;
    if (!m_handler) {
        m_pending = trimmed;
        return;
    }
    const Handler handler = m_handler;
    handler(trimmed);
}

} // namespace corvane
