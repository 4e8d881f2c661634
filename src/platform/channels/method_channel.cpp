/*
 * Carries method calls between the app side and the host side within one process, through one
 * handler table per side keyed by channel name. Invoking a channel goes to the opposite side's
 * table, while installing a handler on it fills its own side's. Arguments and answers are both
 * re-encoded on the way, so the two sides share no string or list buffers. Delivery needs a
 * running event loop.
 */
#include "platform/channels/method_channel.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"

#include <QTimer>
#include <qcoro6/qcoro/qcorotimer.h>

namespace platform {

namespace {

// These indexes select the table in m_handlers; clear() empties 0 and 1 by number, so a further
// side would need a change there too.
int sideIndex(Side side)
{
    return side == Side::app ? 0 : 1;
}

QString channelError(const QString &what, const QString &method, const QString &channel)
{
    return QStringLiteral("%1 for method %2 on channel %3").arg(what, method, channel);
}

} // namespace

void notImplemented(const MethodCall &call)
{
    throw MissingPluginException(QStringLiteral("Method not implemented: ") + call.method);
}

MethodHandler notImplementedHandler()
{
    return [](MethodCall call) -> QCoro::Task<QVariant> {
        notImplemented(call);
        // Not reached, since notImplemented() throws, but the co_return makes the lambda a
        // coroutine, so the exception travels in the returned task instead of leaving the call
        // itself.
        co_return {};
    };
}

QVariant encodeChannelValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return {};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong v = value.toULongLong();
        // Channel integers are signed 64-bit: 9223372036854775807 passes, and one more would turn
        // negative in the cast below, so it is refused.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            throw ArgumentError(QStringLiteral("Integer too large for a channel value"));
        return qint64(v);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        // Building from pointer and length copies the characters; returning the QString itself
        // would share its buffer with the sender's value.
        return QString(value.toString().constData(), value.toString().size());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QByteArray(bytes.constData(), bytes.size());
    }
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString &s : value.toStringList())
            list.append(encodeChannelValue(s));
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(encodeChannelValue(item));
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        // toMap() also converts a hash, so both kinds leave here as a map sorted by key.
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(QString(it.key().constData(), it.key().size()), encodeChannelValue(it.value()));
        return map;
    }
    default:
        throw ArgumentError(QStringLiteral("Unsupported channel value of type ") +
                            QString::fromLatin1(value.metaType().name()));
    }
}

Messenger &Messenger::instance()
{
    static Messenger messenger;
    return messenger;
}

void Messenger::setHandler(Side receiving, const QString &channel, MethodHandler handler)
{
    auto &table = m_handlers[sideIndex(receiving)];
    if (handler)
        table.insert(channel, std::move(handler));
    else
        table.remove(channel);
}

bool Messenger::hasHandler(Side receiving, const QString &channel) const
{
    return m_handlers[sideIndex(receiving)].contains(channel);
}

void Messenger::clear()
{
    m_handlers[0].clear();
    m_handlers[1].clear();
}

QCoro::Task<QVariant> Messenger::send(Side receiving, QString channel, MethodCall call)
{
    // Arguments are encoded before the caller's frame goes on, so a value the
    // codec cannot carry fails at the call site.
    call.arguments = encodeChannelValue(call.arguments);

    // Calls are delivered on a later turn of the event loop, as between real
    // processes: a handler never runs inside its caller's stack.
    QTimer tick;
    tick.setSingleShot(true);
    tick.start(0);
    co_await tick;

    // Looked up after the wait, so a handler installed, replaced or removed in the meantime
    // decides this call.
    const auto &table = m_handlers[sideIndex(receiving)];
    auto it = table.constFind(channel);
    if (it == table.constEnd())
        throw MissingPluginException(channelError(QStringLiteral("No implementation found"), call.method, channel));
    // The copy keeps the handler (and what it captured) alive while it runs,
    // even if it is replaced meanwhile.
    const MethodHandler handler = it.value();
    QVariant answer;
    try {
        answer = co_await handler(call);
    } catch (const MissingPluginException &) {
        // Replaces the handler's message with one that names the channel, so an unknown method and
        // an unhandled channel look the same to the caller.
        throw MissingPluginException(channelError(QStringLiteral("No implementation found"), call.method, channel));
    } catch (const PlatformException &) {
        throw;
    } catch (...) {
        throw PlatformException(QStringLiteral("error"), describe(std::current_exception()));
    }
    // Encoded outside the try block: an answer the codec refuses reaches the caller as
    // ArgumentError, not as PlatformException.
    co_return encodeChannelValue(answer);
}

// A null messenger selects the process-wide one. The pointer is kept without ownership, so a
// messenger passed in must outlive the channel.
MethodChannel::MethodChannel(QString name, Side side, Messenger *messenger)
    : m_name(std::move(name)), m_side(side), m_messenger(messenger ? messenger : &Messenger::instance())
{
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    const Side other = m_side == Side::app ? Side::host : Side::app;
    return m_messenger->send(other, m_name, MethodCall{method, arguments});
}

QCoro::Task<QVariant> MethodChannel::invokeIfImplemented(QString method, QVariant arguments) const
{
    try {
        // Awaited inside the try block because the exception surfaces at the co_await; returning
        // the task unawaited would bypass the catch.
        co_return co_await invokeMethod(method, arguments);
    } catch (const MissingPluginException &) {
        co_return QVariant();
    }
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const
{
    m_messenger->setHandler(m_side, m_name, std::move(handler));
}

PluginRegistrar PluginRegistry::registrarFor(const QString &pluginName)
{
    if (m_names.contains(pluginName))
        throw StateError(QStringLiteral("Plug-in already registered: ") + pluginName);
    // Nothing here takes a name off again, so a second request fails even if the plug-in's own
    // set-up did.
    m_names.append(pluginName);
    return PluginRegistrar(pluginName, m_messenger);
}

} // namespace platform
