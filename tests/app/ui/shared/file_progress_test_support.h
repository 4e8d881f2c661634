#pragma once

// A task for the progress sheet's tests: it reports what the test says and
// ends when the test lets it.

#include "app/ui/shared/file_progress.h"
#include "platform/core/errors.h"

#include <QPromise>
#include <qcoro6/qcoro/qcorofuture.h>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace file_progress_test {

struct GatedTask {
    corvane::FileProgressReport report;
    QPromise<void> gate;
    bool fail = false;

    GatedTask() { gate.start(); }
    std::function<QCoro::Task<int>(corvane::FileProgressReport)> fn()
    {
        return [this](corvane::FileProgressReport r) -> QCoro::Task<int> {
            report = r;
            co_await gate.future();
            if (fail)
                throw platform::StateError(QStringLiteral("sealing broke"));
            co_return 7;
        };
    }
};

} // namespace file_progress_test
