#include "platform/core/log.h"

#include <QDebug>

namespace platform {

void log(const QString &component, const QString &message)
{
    qDebug().noquote() << QStringLiteral("[%1] %2").arg(component, message);
}

} // namespace platform
