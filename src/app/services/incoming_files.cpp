/*
 * Collects paths of files to open and passes them to a single handler, queueing them in order
 * while none is set. Paths arrive as arguments of an onOpenFiles call, as the reply to poll, or
 * through seed, and all of them go through deliver, which trims them and drops blank ones. The
 * handler may be set before or after init.
 */
#include "app/services/incoming_files.h"

#include "app/crypto/text_rules.h"
#include "platform/core/spawn.h"

#include <memory>

namespace corvane {

const QString IncomingFiles::kChannel = QStringLiteral("corvane/openfile");

namespace {

std::unique_ptr<IncomingFiles> &slot()
{
    // The messenger is made first so that it is destroyed last: the service
    // leaves it when the program ends.
    [[maybe_unused]] static auto &peer = platform::Messenger::instance();
    static std::unique_ptr<IncomingFiles> service;
    return service;
}

} // namespace

IncomingFiles &IncomingFiles::instance()
{
    auto &service = slot();
    if (!service)
        service.reset(new IncomingFiles());
    return *service;
}

void IncomingFiles::resetInstance()
{
    slot().reset();
}

IncomingFiles::IncomingFiles() : m_channel(kChannel) {}

IncomingFiles::~IncomingFiles()
{
    // The channel's callback captures this, so it must be cleared before the object goes; without
    // init there is nothing to clear.
    if (m_listening)
        m_channel.setMethodCallHandler({});
}

void IncomingFiles::init()
{
    m_channel.setMethodCallHandler([this](platform::MethodCall call) { return onCall(std::move(call)); });
    m_listening = true;
    // Polled after the callback is in place, to fetch paths that were already waiting.
    platform::spawn(poll(), QStringLiteral("[IncomingFiles] poll"));
}

QCoro::Task<QVariant> IncomingFiles::onCall(platform::MethodCall call)
{
    if (call.method == QStringLiteral("onOpenFiles")) {
        const QVariantList paths = call.arguments.toList();
        // The host's announcement carries no paths: it means "ask me".
        if (paths.isEmpty())
            platform::spawn(poll(), QStringLiteral("[IncomingFiles] poll"));
        for (const QVariant &path : paths) {
            if (path.typeId() == QMetaType::QString)
                deliver(path.toString());
        }
    }
    co_return QVariant();
}

void IncomingFiles::seed(const QStringList &paths)
{
    for (const QString &path : paths)
        deliver(path);
}

QCoro::Task<void> IncomingFiles::poll()
{
    const QVariant pending = co_await m_channel.invokeIfImplemented(QStringLiteral("takePendingFiles"));
    if (pending.typeId() != QMetaType::QVariantList)
        co_return;
    for (const QVariant &path : pending.toList())
        deliver(path.toString());
}

void IncomingFiles::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (!m_handler || m_queue.isEmpty())
        return;
    // The queue is emptied before the first call, so a handler that calls setHandler again does
    // not receive the same paths twice.
    const QStringList queued = std::exchange(m_queue, {});
    const Handler current = m_handler;
    for (const QString &path : queued)
        current(path);
}

void IncomingFiles::deliver(const QString &path)
{
    const QString trimmed = text_rules::trimmed(path);
    if (trimmed.isEmpty())
        return;
    if (!m_handler) {
        m_queue.append(trimmed);
        return;
    }
    // Called through a copy, so the running function survives if it replaces m_handler.
    const Handler handler = m_handler;
    handler(trimmed);
}

} // namespace corvane
