/*
 * Answers method calls that ask to bring the program with a given process id forward. registerWith
 * binds a shared plug-in object to the channel; handle checks the method name and passes the
 * arguments on, and activatePid checks the pid, builds a window system object, looks the
 * application up, yields to it and activates it. Unusable arguments and exceptions from the window
 * system both come back as false.
 */
#include "plugins/cv_ipc/cv_ipc_plugin.h"

#include "platform/core/log.h"
#include "plugins/cv_ipc/x11_activation.h"

#include <limits>

namespace cv_ipc {

namespace {

// Only whole numbers count as a process id; a bool, a fraction or a text
// does not, whatever it would convert to.
std::optional<qint64> integerOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Clamping keeps a huge value out of the pid range: cast directly, 18446744073709551615
        // would become -1 and pass the 32-bit check in activatePid.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return qint64(unsignedValue);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

CvIpcPlugin::CvIpcPlugin(PlatformFactory platform)
    : m_platform(std::move(platform))
{
}

void CvIpcPlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    registerWith(registrar, [] { return std::make_unique<X11Activation>(); });
}

void CvIpcPlugin::registerWith(const platform::PluginRegistrar &registrar, PlatformFactory platform)
{
    // The handler holds a share of the plug-in, which keeps it alive as long as the handler is
    // installed.
    auto plugin = std::make_shared<const CvIpcPlugin>(std::move(platform));
    registrar.channel(channelName()).setMethodCallHandler([plugin](platform::MethodCall call) -> QCoro::Task<QVariant> {
        co_return plugin->handle(call);
    });
}

QVariant CvIpcPlugin::handle(const platform::MethodCall &call) const
{
    if (call.method != QLatin1String("activatePid"))
        platform::notImplemented(call);
    return activatePid(call.arguments);
}

bool CvIpcPlugin::activatePid(const QVariant &arguments) const
{
    if (arguments.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = arguments.toMap();
    const auto found = map.constFind(QStringLiteral("pid"));
    if (found == map.constEnd())
        return false;
    const std::optional<qint64> pid = integerOf(*found);
    // Checked before the narrowing cast below, which would turn 4294967297 into process id 1.
    if (!pid || *pid < std::numeric_limits<qint32>::min() || *pid > std::numeric_limits<qint32>::max())
        return false;
    try {
        // The factory runs inside the try, so an exception while building the platform object is
        // answered with false as well.
        const std::unique_ptr<ActivationPlatform> system = m_platform();
        const std::optional<ActivationPlatform::Application> application = system->runningApplication(qint32(*pid));
        if (!application)
            return false;
        system->yieldActivation(*application);
        return system->activate(*application);
    } catch (...) {
        // The channel answers no errors: a window system that fails refused.
        platform::log(QStringLiteral("CvIpc"),
                      QStringLiteral("activation failed: ") + platform::describe(std::current_exception()));
        return false;
    }
}

} // namespace cv_ipc
