#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include "platform/ui/theme.h"

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace corvane {

// A group of files the panel offers, as a label and its extensions
// ("png", without the dot). No groups accepts every file.
struct AcceptedTypeGroup {
    QString label;
    QStringList extensions;
};

// Runs a panel inside the dialog gate, so that the panel taking the focus
// does not count as the user going away. The lock screen installs the real
// gate; the default runs the panel directly.
using DialogGate = std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()> panel)>;
void setDialogGate(DialogGate gate);
// Runs `panel` inside the gate installed now (directly without one).
QCoro::Task<void> runInDialogGate(std::function<QCoro::Task<void>()> panel);

// The window the panels are modal to (the main window).
void setDialogParent(QWidget *window);

// How Qt's own dialogs sit over the program's window: a share of the
// window's size within bounds (at the interface's text scale), and the text
// of the program's body role.
struct SystemDialogStyle {
    qreal windowShare = 0;
    QSize least;
    QSize most;
    platform::ui::TextRole textRole = platform::ui::TextRole::bodyMedium;
};
namespace st {
const SystemDialogStyle &systemDialog();
}

// Dresses one of Qt's own dialogs (file panels, the print dialog) in the
// program's palette and text size, sized to the window it belongs to. Every
// place that opens such a dialog goes through here.
void dressSystemDialog(QDialog *dialog);

// The folder a panel opens in when its caller names none: the user's home,
// not whatever folder the program was started from.
QString defaultPanelFolder();

// The save panel: the chosen path, or nothing when the user cancels. With
// `defaultSuffix` the panel adds it to a name typed without one, so its own
// overwrite question names the file that is really written. Without
// `initialDirectory` it opens in the home folder.
QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName,
                                                    QList<AcceptedTypeGroup> acceptedTypeGroups = {},
                                                    std::optional<QString> initialDirectory = std::nullopt,
                                                    QString defaultSuffix = {});
// Answers the save panel's question in its place (benchmarks measuring what
// follows the panel); none restores the panel.
using SaveLocationStub = std::function<std::optional<QString>(const QString &suggestedName)>;
void setSaveLocationStub(SaveLocationStub stub);
// The open panel for one file: its path, or nothing when the user cancels.
// It opens in the home folder.
QCoro::Task<std::optional<QString>> openFile(QList<AcceptedTypeGroup> acceptedTypeGroups = {});

// The panels' name filters for the groups ("Images (*.png *.jpg)").
QStringList nameFiltersFor(const QList<AcceptedTypeGroup> &groups);

} // namespace corvane
