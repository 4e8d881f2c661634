#pragma once

#include "platform/core/json.h"

#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// The local API's process-wide unlocked flag: false at start, raised whenever
// a main shell starts, lowered only by a wipe through the PIN check and by the
// deletion of the profile. A relock leaves it raised.
bool apiUnlocked();
void setApiUnlocked(bool unlocked);

// The local API for companion applications. So far only what the stores
// need of it: the peer-name query.
class LocalApiService {
public:
    // Sends one event to every paired connection of the bound server.
    using PairedEventSink = std::function<void(const QString &event, const platform::Json &params)>;

    static LocalApiService &instance();
    static void resetInstance();

    // Asks the paired companions for the name of a peer that has none here:
    // nothing happens unless a server is bound, for the own address, or for a
    // contact with a name. Fails with "Identity keys are not stored" when no
    // identity exists. Callers start it and do not wait for it.
    QCoro::Task<void> queryPeerName(QString address);

    // Whether a server is bound: set by the server while it listens.
    bool isServerBound() const { return bool(m_pairedEvents); }
    // The bound server's way of reaching its paired connections; an empty
    // sink means no server is bound.
    void setPairedEventSink(PairedEventSink sink) { m_pairedEvents = std::move(sink); }

private:
    LocalApiService() = default;

    PairedEventSink m_pairedEvents;
};

} // namespace corvane
