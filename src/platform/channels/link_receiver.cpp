/*
 * Keeps links until someone listens, then hands them out in order. push and subscribe only add to
 * the shared State and leave delivery to drain(). The Subscription holds the lasting strong
 * reference to its listener, so its end is the listener's end.
 */
#include "platform/channels/link_receiver.h"

#include <QList>
#include <QScopeGuard>

namespace platform {

struct LinkReceiver::State {
    std::deque<QString> waiting;
    QList<std::weak_ptr<Listener>> listeners;
    bool draining = false;
};

namespace {

std::unique_ptr<LinkReceiver> &slot()
{
    static std::unique_ptr<LinkReceiver> receiver;
    return receiver;
}

} // namespace

LinkReceiver::Subscription &LinkReceiver::Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_listener = std::move(other.m_listener);
    }
    return *this;
}

void LinkReceiver::Subscription::cancel()
{
    // The receiver holds listeners weakly: dropping the last strong
    // reference is the whole of unsubscribing.
    m_listener.reset();
}

LinkReceiver &LinkReceiver::instance()
{
    auto &receiver = slot();
    if (!receiver)
        receiver.reset(new LinkReceiver());
    return *receiver;
}

void LinkReceiver::resetInstance()
{
    slot().reset();
}

LinkReceiver::LinkReceiver() : m_state(std::make_shared<State>()) {}

LinkReceiver::~LinkReceiver() = default;

void LinkReceiver::push(const QString &link)
{
    m_state->waiting.push_back(link);
    drain();
}

LinkReceiver::Subscription LinkReceiver::subscribe(Listener listener)
{
    Subscription subscription;
    subscription.m_listener = std::make_shared<Listener>(std::move(listener));
    m_state->listeners.append(subscription.m_listener);
    // Waiting links are delivered before the caller has received its Subscription.
    drain();
    return subscription;
}

void LinkReceiver::drain()
{
    // A listener that pushes or subscribes while it is being called only
    // adds to the queue, so links keep their order.
    const std::shared_ptr<State> state = m_state;
    if (state->draining)
        return;
    state->draining = true;
    // Clears the flag even when a listener throws; left set, it would stop all later delivery.
    auto done = qScopeGuard([state] { state->draining = false; });
    for (;;) {
        // Checked again for each link: if the last listener leaves midway, the remaining links
        // wait for the next one.
        state->listeners.removeIf([](const std::weak_ptr<Listener> &weak) { return weak.expired(); });
        if (state->listeners.isEmpty() || state->waiting.empty())
            break;
        const QString link = std::move(state->waiting.front());
        state->waiting.pop_front();
        // A copy, because a listener that subscribes during the call changes the original list;
        // the newcomer starts with the next link.
        const QList<std::weak_ptr<Listener>> listeners = state->listeners;
        for (const std::weak_ptr<Listener> &weak : listeners) {
            // The strong reference keeps a listener alive through its own call, even if it cancels
            // itself there.
            if (const std::shared_ptr<Listener> listener = weak.lock())
                (*listener)(link);
        }
    }
}

} // namespace platform
