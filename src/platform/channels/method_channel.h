#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace platform {

// The two ends of every channel: the application library and the host
// program with its plug-ins. A call made on one side is answered by the
// handler the other side installed for that channel name.
enum class Side { app, host };

struct MethodCall {
    QString method;
    QVariant arguments;
};

// A handler answers a call with a value (an invalid QVariant is null), by
// throwing PlatformException for a failure, or by throwing
// MissingPluginException — see notImplemented() — for a method it does not
// know. Any other exception reaches the caller as PlatformException "error".
using MethodHandler = std::function<QCoro::Task<QVariant>(MethodCall)>;

// Throws the channel's not-implemented answer.
[[noreturn]] void notImplemented(const MethodCall &call);

// A handler that answers every method as not implemented: the honest answer
// of a channel whose service this platform does not have (yet).
MethodHandler notImplementedHandler();

// The codec rule: only null, bool, integer, double, string, bytes, list and
// map (string keys) cross a channel. Returns a deep copy with integers as
// 64-bit and string lists as lists; throws ArgumentError for anything else.
QVariant encodeChannelValue(const QVariant &value);

// The process-wide switchboard between the two sides.
class Messenger {
public:
    static Messenger &instance();

    // Installs (or with an empty handler removes) the handler of `channel` on
    // the `receiving` side. One handler per channel and side; a second one
    // replaces the first.
    void setHandler(Side receiving, const QString &channel, MethodHandler handler);
    bool hasHandler(Side receiving, const QString &channel) const;

    // Delivers the call to the receiving side's handler on a later turn of
    // the event loop and awaits its answer. No handler: MissingPluginException.
    QCoro::Task<QVariant> send(Side receiving, QString channel, MethodCall call);

    // Drops every handler (tests).
    void clear();

private:
    QHash<QString, MethodHandler> m_handlers[2];
};

// A named channel as seen from one side.
class MethodChannel {
public:
    explicit MethodChannel(QString name, Side side = Side::app, Messenger *messenger = nullptr);

    const QString &name() const { return m_name; }
    Side side() const { return m_side; }

    // Calls `method` on the other side.
    QCoro::Task<QVariant> invokeMethod(const QString &method, const QVariant &arguments = {}) const;

    // The same, for an optional service: where the other side does not
    // implement the method (or the channel), the answer is null. Other
    // failures reach the caller.
    QCoro::Task<QVariant> invokeIfImplemented(QString method, QVariant arguments = {}) const;

    // Answers calls that the other side makes on this channel.
    void setMethodCallHandler(MethodHandler handler) const;

private:
    QString m_name;
    Side m_side;
    Messenger *m_messenger;
};

class PluginRegistry;

// What a plug-in gets when it registers: the host side of the messenger.
class PluginRegistrar {
public:
    PluginRegistrar(QString pluginName, Messenger &messenger) : m_name(std::move(pluginName)), m_messenger(messenger) {}
    const QString &pluginName() const { return m_name; }
    Messenger &messenger() const { return m_messenger; }
    // A host-side channel on this registrar's messenger.
    MethodChannel channel(const QString &name) const { return MethodChannel(name, Side::host, &m_messenger); }

private:
    QString m_name;
    Messenger &m_messenger;
};

// Hands out one registrar per plug-in name; a name registers once.
class PluginRegistry {
public:
    explicit PluginRegistry(Messenger &messenger = Messenger::instance()) : m_messenger(messenger) {}

    // Throws StateError when `pluginName` already registered here.
    PluginRegistrar registrarFor(const QString &pluginName);
    const QStringList &registeredNames() const { return m_names; }

private:
    Messenger &m_messenger;
    QStringList m_names;
};

} // namespace platform
