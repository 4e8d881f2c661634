#pragma once

// The window the file sheets show in, what the tests read off it, and a
// task for the progress sheet that reports what the test says and ends
// when the test lets it.

#include "app/ui/shared/file_progress.h"
#include "app/ui/shared/shared_test_support.h"
#include "platform/core/errors.h"

#include <QChar>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPromise>
#include <QWidget>
#include <qcoro6/qcoro/qcorofuture.h>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace file_progress_test {

// Turns the event loop for a little longer than a frame.
inline void nextFrame()
{
    QDeadlineTimer deadline(40);
    while (!deadline.hasExpired())
        testing_support::pumpEvents(10);
}

// The window a fixture opens for the sheets, and what the tests read off it.
struct SheetWindow {
    QWidget *page() const { return win->page; }
    QWidget *progressSheet() const { return win->find(QStringLiteral("fileProgressSheet")); }
    // A shown label's text without the marks that isolate values in it.
    QString label(const char *name) const
    {
        auto *found = win->find<QLabel>(QString::fromLatin1(name));
        if (!found)
            return QStringLiteral("<hidden>");
        QString text = found->text();
        text.remove(QChar(0x2068));
        text.remove(QChar(0x2069));
        return text;
    }
    // The routes above the page: open sheets.
    qsizetype sheetsOpen() const { return win->root->routes().size() - 1; }

    std::unique_ptr<shared_test::Window> win;
};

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
