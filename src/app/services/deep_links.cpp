#include "app/services/deep_links.h"

#include <memory>

namespace corvane {

namespace {

std::unique_ptr<DeepLinks> &slot()
{
    // The link receiver is made first so that it is destroyed last: the service
    // leaves it when the program ends.
    [[maybe_unused]] static auto &peer = platform::LinkReceiver::instance();
    static std::unique_ptr<DeepLinks> service;
    return service;
}

} // namespace

DeepLinks &DeepLinks::instance()
{
    auto &service = slot();
    if (!service)
        service.reset(new DeepLinks());
    return *service;
}

void DeepLinks::resetInstance()
{
    slot().reset();
}

void DeepLinks::init()
{
    if (m_subscription.isActive())
        return;
    m_subscription = platform::LinkReceiver::instance().subscribe([this](const QString &link) { onUri(link); });
}

void DeepLinks::onUri(const QString &link)
{
    if (!m_handler) {
        m_pending = link;
        return;
    }
    const Handler handler = m_handler;
    handler(link);
}

void DeepLinks::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (!m_handler || !m_pending)
        return;
    const QString link = *std::exchange(m_pending, std::nullopt);
    const Handler current = m_handler;
    current(link);
}

} // namespace corvane
