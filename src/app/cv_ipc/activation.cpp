/*
 * Reads the process id and package a companion names, writes them back as JSON, and asks the
 * native side to raise that process. fromHello leaves an absent or null member unset, and activate
 * needs only the pid; the package plays no part in the call. The request goes out over the channel
 * whose handler CvIpcMobileChannel installs.
 */
#include "app/cv_ipc/activation.h"

#include "app/cv_ipc/mobile_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/core/errors.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace cv_ipc {

CvClientActivation CvClientActivation::fromHello(const platform::Json &params)
{
    CvClientActivation activation;
    if (const auto pid = params.find("pid"); pid != params.end() && !pid->is_null()) {
        if (!pid->is_number())
            throw platform::FormatException(QStringLiteral("parameter \"pid\" must be a number"));
        if (pid->is_number_float()) {
            // Truncation goes toward zero, so 12.9 gives 12 and -0.5 gives 0. The negated
            // comparison also refuses NaN, which compares false with everything.
            const double value = std::trunc(pid->get<double>());
            // Beyond 64 bits no process has that id; the cast would be undefined.
            if (!(std::fabs(value) < 9.2e18))
                throw platform::FormatException(QStringLiteral("parameter \"pid\" is out of range"));
            activation.pid = qint64(value);
        } else if (pid->is_number_unsigned() && pid->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            throw platform::FormatException(QStringLiteral("parameter \"pid\" is out of range"));
        } else {
            activation.pid = pid->get<qint64>();
        }
    }
    if (const auto package = params.find("package"); package != params.end() && !package->is_null()) {
        if (!package->is_string())
            throw platform::FormatException(QStringLiteral("parameter \"package\" must be a text"));
        // A text of blanks only becomes an empty package, which still counts as present in toJson.
        activation.package = platform::fromStd(package->get_ref<const std::string &>()).trimmed();
    }
    return activation;
}

platform::Json CvClientActivation::toJson() const
{
    platform::Json json = platform::Json::object();
    if (pid)
        json["pid"] = *pid;
    if (package)
        json["package"] = platform::toStd(*package);
    return json;
}

QCoro::Task<bool> CvIpcActivation::activate(CvClientActivation activation)
{
    if (!activation.pid)
        co_return false;
    // Creates the relay on first use, so its call handler is set before the first request goes
    // out.
    CvIpcMobileChannel::instance();
    const platform::MethodChannel channel(CvIpcMobileChannel::channelName());
    const QVariantMap arguments{{QStringLiteral("pid"), *activation.pid}};
    const QVariant answer = co_await channel.invokeMethod(QStringLiteral("activatePid"), arguments);
    co_return answer.isValid() && !answer.isNull() && answer.toBool();
}

} // namespace cv_ipc
