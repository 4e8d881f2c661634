#pragma once

// The modal progress sheet that long file work runs under.

#include "app/facetkit/linear_progress.h"
#include "app/facetkit/style.h"

#include <QMargins>
#include <QString>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QWidget;

namespace corvane {

// The progress sheet of long file work: the title, the bar, and with a
// known size a row of the bytes done and the time left under it.
struct FileProgressStyle {
    QMargins bodyInsets{16, 8, 16, 0};
    // The title takes the kit's name style.
    int titleGap = 20;   // between the title and the bar
    int detailGap = 8;   // between the bar and the row under it
    int bottomGap = 20;
    facetkit::TextRole detailRole = facetkit::TextRole::bodySmall;
    facetkit::ColorSpec detail{facetkit::KitColor::listSecondary};
    facetkit::LinearProgressStyle bar;
};

namespace st {
const FileProgressStyle &fileProgress();
} // namespace st

// What a task under the progress sheet reports: the fraction done (0..1;
// anything outside is shown clamped). It answers the number it was given.
// Cheap enough to call for every piece: the sheet repaints at most once a
// frame, whatever the rate.
using FileProgressReport = std::function<double(double fraction)>;

namespace detail {

// The sheet of one withFileProgress call: opened when it is made, closed by
// finish(). Kept apart from the template so the sheet is built once.
class FileProgressRun {
public:
    FileProgressRun(QWidget *context, const QString &title, std::optional<qint64> totalBytes);
    ~FileProgressRun();
    FileProgressRun(const FileProgressRun &) = delete;
    FileProgressRun &operator=(const FileProgressRun &) = delete;

    FileProgressReport report() const;
    // The task has ended: closes the sheet and completes once it is closed.
    QCoro::Task<void> finish();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace detail

// Runs `task` under a modal sheet titled `title` that neither Escape, the
// back action nor a click outside closes, and returns its result once the
// sheet has closed again (also when the task ends before the sheet was first
// drawn). Without `totalBytes` the sheet shows an indeterminate bar; with it
// a bar, the bytes done of the total and, once it can be told, the time
// left (measured on platform::Clock). A failing task closes the sheet
// first; its exception then reaches the caller unchanged.
//
// `task` is called once with the report callback and returns a
// QCoro::Task<T>:
//   auto sealed = withFileProgress(context, [&](FileProgressReport report) { return work(report); },
//                                  l10n.encryptingFile(), length);
template <typename F>
auto withFileProgress(QWidget *context, F task, QString title, std::optional<qint64> totalBytes = std::nullopt)
    -> QCoro::Task<typename std::invoke_result_t<F &, FileProgressReport>::value_type>
{
    using T = typename std::invoke_result_t<F &, FileProgressReport>::value_type;
    detail::FileProgressRun run(context, title, totalBytes);
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
        auto working = task(run.report());
        if constexpr (std::is_void_v<T>) {
            co_await std::move(working);
        } else {
            result.emplace(co_await std::move(working));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    auto closing = run.finish();
    co_await std::move(closing);
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*result);
}

} // namespace corvane
