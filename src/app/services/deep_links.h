#pragma once

#include "platform/channels/link_receiver.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvane {

// Links of the program's own schemes, held until a screen can act on them:
// while no handler is set only the latest link waits; it is handed over the
// moment one is set.
class DeepLinks {
public:
    using Handler = std::function<void(const QString &link)>;

    static DeepLinks &instance();
    // Drops the process's instance and its subscription; for tests.
    static void resetInstance();

    DeepLinks(const DeepLinks &) = delete;
    DeepLinks &operator=(const DeepLinks &) = delete;

    // Subscribes to the process's link receiver, once; links it holds from
    // before arrive now, in order.
    void init();
    void setHandler(Handler handler);

private:
    DeepLinks() = default;
    void onUri(const QString &link);

    platform::LinkReceiver::Subscription m_subscription;
    std::optional<QString> m_pending;
    Handler m_handler;
};

} // namespace corvane
