#pragma once

// What the widget benches share: a QApplication on the offscreen platform
// (unless another is asked for) without the platform's note for every
// window it shows.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace bench_widgets {

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void dropWindowHintNotes(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")) && previousHandler())
        previousHandler()(type, context, message);
}

// Call before the application is made.
inline void prepareOffscreen()
{
    previousHandler() = qInstallMessageHandler(dropWindowHintNotes);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench_widgets
