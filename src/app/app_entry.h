#pragma once

#include <QStringList>

class QMainWindow;

namespace corvane {

// The application library's entry point. The host calls it once, after it
// has created the main window and installed every channel; the program's
// root widget goes into `window`, and the window is shown once its bounds
// are restored. `arguments` are the command-line arguments without the
// program name. The start runs as one task; this returns at once.
void runApplication(QMainWindow &window, const QStringList &arguments);

// The arguments that name files to open: those whose last four characters,
// in lower case, are ".cvf" or ".cvb".
QStringList openedFileArguments(const QStringList &arguments);

} // namespace corvane
