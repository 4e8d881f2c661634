/*
 * Shows Qt's file panels as coroutines and dresses them in the program's look. getSaveLocation and
 * openFile each put building and awaiting a panel into a lambda, run it through the installed
 * gate, and return the answer the lambda left in a local. The gate, the parent window and the save
 * stub are process-wide settings kept in function-local statics and replaced through their
 * setters.
 */
#include "app/ui/shared/file_dialogs.h"

#include "app/facetkit/theme.h"
#include "app/services/signal_latch.h"
#include "platform/core/errors.h"
#include "platform/ui/text_scale.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace corvane {

namespace {

DialogGate &gate()
{
    static DialogGate g;
    return g;
}

SaveLocationStub &saveStub()
{
    static SaveLocationStub stub;
    return stub;
}

QPointer<QWidget> &parentWindow()
{
    // Turns null when the window is destroyed, and panelOwner then falls back to the active
    // window.
    static QPointer<QWidget> w;
    return w;
}

QCoro::Task<void> runGated(std::function<QCoro::Task<void>()> panel)
{
    if (!gate()) {
        co_await panel();
        co_return;
    }
    // A copy in this coroutine's frame: setDialogGate may replace the installed function while the
    // panel is still open.
    DialogGate current = gate();
    co_await current(std::move(panel));
}

// Shows the panel without a nested loop and waits for its answer. A panel
// whose window goes away before it answers is a failure, not a cancel.
QCoro::Task<std::optional<QString>> runPanel(QFileDialog *raw)
{
    // The dialog may be deleted with its owner during the wait; the QPointer tells so afterwards,
    // where the raw pointer would dangle.
    QPointer<QFileDialog> dialog(raw);
    std::optional<QString> chosen;
    SignalLatch latch;
    // With latch as the context, the connections end with this frame, so the lambdas can't reach
    // its locals later.
    QObject::connect(dialog, &QFileDialog::fileSelected, &latch, [&chosen](const QString &file) { chosen = file; });
    QObject::connect(dialog, &QDialog::finished, &latch, [&latch] { latch.fire(); });
    // Covers a dialog deleted without finishing, which would otherwise leave the wait hanging.
    QObject::connect(dialog, &QObject::destroyed, &latch, [&latch] { latch.fire(); });
    dialog->open();
    co_await latch.wait();
    if (!dialog)
        throw platform::StateError(QStringLiteral("The file panel closed with its window"));
    const bool accepted = dialog->result() == QDialog::Accepted;
    // Deferred, because this code may be resumed from within the dialog's own finished signal.
    dialog->deleteLater();
    // Accepting without a path, or with an empty one, counts as a cancel.
    if (!accepted || !chosen || chosen->isEmpty())
        co_return std::nullopt;
    co_return chosen;
}

// The window a panel belongs to: the one named for it, else the program's
// window the user is working in.
QWidget *panelOwner()
{
    if (parentWindow())
        return parentWindow();
    return QApplication::activeWindow();
}

QFileDialog *newPanel(const QList<AcceptedTypeGroup> &groups, const QString &folder)
{
    QWidget *owner = panelOwner();
    auto *dialog = new QFileDialog(owner);
    dialog->setObjectName(QStringLiteral("corvaneFilePanel"));
    if (owner)
        dialog->setWindowModality(Qt::WindowModal);
    dressSystemDialog(dialog);
    dialog->setDirectory(folder.isEmpty() ? defaultPanelFolder() : folder);
    const QStringList filters = nameFiltersFor(groups);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    return dialog;
}

} // namespace

namespace st {
const SystemDialogStyle &systemDialog()
{
    static const SystemDialogStyle style{
        .windowShare = 0.85,
        .least = QSize(640, 440),
        .most = QSize(1000, 720),
        .textRole = platform::ui::TextRole::bodyMedium,
    };
    return style;
}
} // namespace st

void dressSystemDialog(QDialog *dialog)
{
    const SystemDialogStyle &style = st::systemDialog();
    // A dialog with a parent is measured against that parent's top-level window, one without
    // against the panel owner. With neither, the scale is 1 and the least size stands.
    QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : panelOwner();
    const qreal scale = window ? platform::ui::TextScale::resolve(window) : 1.0;
    // Qt's dialogs are made of plain widgets: a palette and a font set on the
    // dialog reach every one of them, the list of files included.
    dialog->setPalette(facetkit::buildAppTheme(platform::ui::Theme::instance().brightness()).palette);
    dialog->setFont(platform::ui::Theme::font(style.textRole, scale));
    QSize size = style.least * scale;
    if (window) {
        const QSize share = window->size() * style.windowShare;
        // Width and height are bounded separately. At scale 1, a window of 1000 by 700 gives 850
        // by 595, one of 600 by 400 stays at the least 640 by 440, and one of 1600 by 1000 is cut
        // to 1000 by 720.
        size = size.expandedTo(share).boundedTo(style.most * scale);
    }
    dialog->resize(size);
}

QString defaultPanelFolder()
{
    return QDir::homePath();
}

void setDialogGate(DialogGate g)
{
    gate() = std::move(g);
}

QCoro::Task<void> runInDialogGate(std::function<QCoro::Task<void>()> panel)
{
    co_await runGated(std::move(panel));
}

void setDialogParent(QWidget *window)
{
    parentWindow() = window;
}

QStringList nameFiltersFor(const QList<AcceptedTypeGroup> &groups)
{
    QStringList filters;
    for (const AcceptedTypeGroup &group : groups) {
        QStringList patterns;
        for (const QString &ext : group.extensions)
            patterns << QStringLiteral("*.") + ext;
        // A group without extensions takes every file: the label "All" becomes "All (*)".
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        // Both values go into one arg() call, so a "%2" inside a label isn't taken for a
        // placeholder.
        filters << QStringLiteral("%1 (%2)").arg(group.label, patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, QList<AcceptedTypeGroup> acceptedTypeGroups,
                                                    std::optional<QString> initialDirectory, QString defaultSuffix)
{
    // A copy, so the stub stays alive even if it replaces itself while it runs. An installed stub
    // skips the gate and the panel alike.
    if (const SaveLocationStub stub = saveStub())
        co_return stub(suggestedName);
    std::optional<QString> answer;
    // The references stay valid because this coroutine waits for runGated, which keeps its
    // parameters and `answer` alive in the frame.
    auto panel = [&]() -> QCoro::Task<void> {
        QFileDialog *dialog = newPanel(acceptedTypeGroups, initialDirectory.value_or(QString()));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!defaultSuffix.isEmpty())
            dialog->setDefaultSuffix(defaultSuffix);
        dialog->selectFile(suggestedName);
        answer = co_await runPanel(dialog);
    };
    co_await runGated(panel);
    co_return answer;
}

void setSaveLocationStub(SaveLocationStub stub)
{
    saveStub() = std::move(stub);
}

QCoro::Task<std::optional<QString>> openFile(QList<AcceptedTypeGroup> acceptedTypeGroups)
{
    std::optional<QString> answer;
    auto panel = [&]() -> QCoro::Task<void> {
        // The empty folder makes newPanel fall back to defaultPanelFolder.
        QFileDialog *dialog = newPanel(acceptedTypeGroups, {});
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        answer = co_await runPanel(dialog);
    };
    co_await runGated(panel);
    co_return answer;
}

} // namespace corvane
