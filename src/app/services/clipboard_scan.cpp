#include "app/services/clipboard_scan.h"

#include "app/crypto/text_rules.h"
#include "platform/channels/method_channel.h"

#include <optional>

namespace corvane {

const QString ClipboardScan::kChannel = QStringLiteral("corvane/clipboard");

namespace {

struct GateState {
    std::optional<QString> lastSeenText;
    std::optional<qint64> processedChangeCount;
    std::optional<qint64> pendingChangeCount;
    bool changeCountSupported = false;
};

GateState &gate()
{
    static GateState state;
    return state;
}

// Any failure, a missing service included, is no count.
QCoro::Task<std::optional<qint64>> changeCount()
{
    try {
        const QVariant count =
            co_await platform::MethodChannel(ClipboardScan::kChannel).invokeMethod(QStringLiteral("changeCount"));
        if (count.typeId() == QMetaType::LongLong)
            co_return count.toLongLong();
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<bool> ClipboardScan::hasNewContent()
{
    const std::optional<qint64> count = co_await changeCount();
    GateState &state = gate();
    state.changeCountSupported = count.has_value();
    if (!count)
        co_return true;
    if (count == state.processedChangeCount)
        co_return false;
    state.pendingChangeCount = count;
    co_return true;
}

void ClipboardScan::commitChangeCount()
{
    GateState &state = gate();
    if (state.pendingChangeCount)
        state.processedChangeCount = state.pendingChangeCount;
    state.pendingChangeCount.reset();
}

bool ClipboardScan::shouldProcess(const QString &text)
{
    GateState &state = gate();
    const QString trimmed = text_rules::trimmed(text);
    if (trimmed == state.lastSeenText) {
        // With counts the refusal is once: the same text copied again by
        // the user is a new change and is examined. Without counts the text
        // stays refused while the clipboard holds it.
        if (state.changeCountSupported)
            state.lastSeenText.reset();
        return false;
    }
    if (!state.changeCountSupported)
        state.lastSeenText = trimmed;
    return true;
}

QString ClipboardScan::markSeen(const QString &text)
{
    const QString trimmed = text_rules::trimmed(text);
    gate().lastSeenText = trimmed;
    return trimmed;
}

void ClipboardScan::resetState()
{
    gate() = GateState{};
}

} // namespace corvane
