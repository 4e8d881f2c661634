#pragma once

#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <optional>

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

// The save panel: the chosen path, or nothing when the user cancels. With
// `defaultSuffix` the panel adds it to a name typed without one, so its own
// overwrite question names the file that is really written.
QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName,
                                                    QList<AcceptedTypeGroup> acceptedTypeGroups = {},
                                                    std::optional<QString> initialDirectory = std::nullopt,
                                                    QString defaultSuffix = {});
// Answers the save panel's question in its place (benchmarks measuring what
// follows the panel); none restores the panel.
using SaveLocationStub = std::function<std::optional<QString>(const QString &suggestedName)>;
void setSaveLocationStub(SaveLocationStub stub);
// The open panel for one file: its path, or nothing when the user cancels.
QCoro::Task<std::optional<QString>> openFile(QList<AcceptedTypeGroup> acceptedTypeGroups = {});

// The panels' name filters for the groups ("Images (*.png *.jpg)").
QStringList nameFiltersFor(const QList<AcceptedTypeGroup> &groups);

} // namespace corvane
