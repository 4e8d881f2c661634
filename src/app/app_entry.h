#pragma once

#include <QStringList>

class QMainWindow;

namespace corvane {

// The application library's entry point. The host calls it once, after it
// has created the main window and installed every channel; the program's
// root widget goes into `window`. `arguments` are the command-line arguments
// without the program name.
void runApplication(QMainWindow &window, const QStringList &arguments);

} // namespace corvane
