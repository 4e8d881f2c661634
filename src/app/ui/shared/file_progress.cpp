/*
 * Runs a modal bottom sheet that shows how far a file task has come. The run owns a shared state;
 * the sheet's view and the report callback hold it only weakly, so neither keeps a finished run
 * alive. A report writes its fraction into the state and arms a one-shot timer in the view, which
 * then redraws from whatever the state holds. Ending the run marks it done, pops the sheet's route
 * and waits for the sheet's own task to complete.
 */
#include "app/ui/shared/file_progress.h"

#include "app/facetkit/linear_progress.h"
#include "app/facetkit/name_style.h"
#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/file_size.h"
#include "platform/core/clock.h"
#include "platform/ui/route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace st {

const FileProgressStyle &fileProgress()
{
    // Built on the first call and shared from then on. Only the bar comes from the kit; the rest
    // keeps the struct's defaults.
    static const FileProgressStyle style = [] {
        FileProgressStyle s;
        s.bar = facetkit::st::linearProgress();
        return s;
    }();
    return style;
}

} // namespace st

namespace {

QString twoDigits(qint64 value)
{
    // Pads to two decimal digits with zeros: 7 becomes "07".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// m:ss below an hour, else h:mm:ss.
QString formatEta(qint64 ms)
{
    // Whole divisions drop the remainder: 65400 ms is 65 s and reads "1:05"; 3725000 ms is 62 min
    // 5 s and reads "1:02:05".
    const qint64 seconds = ms / 1000;
    const qint64 minutes = seconds / 60;
    const QString secondsPart = twoDigits(seconds % 60);
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char(':') + secondsPart;
    return QString::number(minutes / 60) + QLatin1Char(':') + twoDigits(minutes % 60) + QLatin1Char(':') + secondsPart;
}

} // namespace

namespace detail {

// What the run, its sheet and its report callback share. The fraction is kept as reported and only
// made presentable when drawn.
struct FileProgressRun::State {
    QString title;
    std::optional<qint64> totalBytes;
    double progress = 0;
    qint64 startMs = 0;
    bool done = false;
    // Turns null by itself when the widget is destroyed, so closing an already vanished sheet does
    // nothing.
    QPointer<QWidget> sheet;
    // The running sheet's task, empty when no sheet was opened or finish() has taken it.
    std::optional<QCoro::Task<std::optional<bool>>> closing;
    std::function<void()> changed; // set by the sheet
};

} // namespace detail

namespace {

using RunState = detail::FileProgressRun::State;

// The sheet's content. The measured part is redrawn from the run's state
// at most once a frame, however often the task reports.
class FileProgressView : public QWidget {
public:
    FileProgressView(const std::shared_ptr<RunState> &state, const FileProgressStyle &style)
        : m_state(state), m_style(style), m_measured(state->totalBytes.has_value())
    {
        setObjectName(QStringLiteral("fileProgressSheet"));
        auto *column = new QWidget;
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setText(state->title);
        facetkit::setNameStyle(title);
        title->setObjectName(QStringLiteral("fileProgressTitle"));
        title->setAlignment(Qt::AlignHCenter);
        layout->addWidget(title);
        layout->addSpacing(style.titleGap);
        m_bar = new facetkit::LinearProgressBar(nullptr, style.bar);
        m_bar->setObjectName(QStringLiteral("fileProgressBar"));
        layout->addWidget(m_bar);
        // Only a known size gives the bar a value and creates the two labels. Without it both
        // label pointers stay null, so refresh() must return before it touches them.
        if (state->totalBytes) {
            m_bar->setValue(0.0);
            layout->addSpacing(style.detailGap);
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            m_done = detailLabel(QStringLiteral("fileProgressDone"));
            m_left = detailLabel(QStringLiteral("fileProgressLeft"));
            row->addWidget(m_done);
            row->addStretch(1);
            row->addWidget(m_left);
            layout->addLayout(row);
        }
        layout->addSpacing(style.bottomGap);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(new facetkit::AppBottomSheetBody(column, style.bodyInsets));

        m_frame.setSingleShot(true);
        m_frame.setInterval(style.bar.frameMs);
        QObject::connect(&m_frame, &QTimer::timeout, this, [this] { refresh(); });
        // Fills the row at once, so it is not blank until the first report.
        refresh();
    }

    void changed()
    {
        // A running timer is left alone: restarting it on each report would let a fast task push
        // the redraw off again and again. Reports that come in meanwhile are not lost, as
        // refresh() reads the newest fraction.
        if (m_measured && !m_frame.isActive())
            m_frame.start();
    }

private:
    QLabel *detailLabel(const QString &name)
    {
        QLabel *label = facetkit::sheetLabel(QString(), m_style.detailRole, -1, m_style.detail);
        label->setWordWrap(false);
        label->setObjectName(name);
        return label;
    }

    void refresh()
    {
        const std::shared_ptr<RunState> state = m_state.lock();
        if (!state || !state->totalBytes)
            return;
        // NaN needs its own test because std::clamp would hand it back unchanged.
        const double p = std::isnan(state->progress) ? 0.0 : std::clamp(state->progress, 0.0, 1.0);
        const qint64 total = *state->totalBytes;
        m_bar->setValue(p);
        const AppLocalizations &l10n = AppLocalizations::of(this);
        m_done->setText(l10n.progressOfTotal(fileSizeRun(qint64(std::llround(double(total) * p))),
                                             fileSizeRun(total)));
        const qint64 elapsed = platform::Clock::instance().nowMs() - state->startMs;
        QString left;
        // The rest is scaled from the pace so far: 6000 ms for 0.25 gives 6000 * 0.75 / 0.25 =
        // 18000 ms, shown as "0:18". Very early figures would jump about, so nothing is shown
        // before 2 % and half a second; the lower bound also keeps the division away from zero.
        if (p >= 0.02 && p < 1.0 && elapsed > 500)
            left = l10n.progressTimeLeft(formatEta(std::llround(double(elapsed) * (1.0 - p) / p)));
        m_left->setText(left);
        m_left->setVisible(!left.isEmpty());
    }

    std::weak_ptr<RunState> m_state;
    FileProgressStyle m_style;
    facetkit::LinearProgressBar *m_bar = nullptr;
    QLabel *m_done = nullptr;
    QLabel *m_left = nullptr;
    bool m_measured;
    QTimer m_frame;
};

// Does nothing when no sheet was opened or its widget is already gone.
void closeSheetOf(const std::shared_ptr<RunState> &state)
{
    if (!state->sheet)
        return;
    if (platform::ui::Route *route = platform::ui::Route::of(state->sheet))
        route->pop();
}

} // namespace

namespace detail {

FileProgressRun::FileProgressRun(QWidget *context, const QString &title, std::optional<qint64> totalBytes)
    : m_state(std::make_shared<State>())
{
    m_state->title = title;
    m_state->totalBytes = totalBytes;
    m_state->startMs = platform::Clock::instance().nowMs();
    // Without a context there is no sheet: reports are still stored, and finish() has nothing to
    // wait for.
    if (!context)
        return;
    // The state holds the sheet's task, so a strong reference inside the builder could make the
    // two keep each other alive.
    const std::weak_ptr<State> weak = m_state;
    facetkit::SheetBuilder builder = [weak](QWidget *) -> QWidget * {
        const std::shared_ptr<State> state = weak.lock();
        auto *view = new FileProgressView(state, st::fileProgress());
        state->sheet = view;
        // The state can outlive the view, so the callback checks that the view still exists.
        state->changed = [guard = QPointer<FileProgressView>(view)] {
            if (guard)
                guard->changed();
        };
        return view;
    };
    m_state->closing.emplace(facetkit::showAppBottomSheet<bool>(context, std::move(builder), false));
    // Only the run closes the sheet: not Escape, not the back action.
    if (m_state->sheet) {
        if (platform::ui::Route *route = platform::ui::Route::of(m_state->sheet)) {
            route->setEscapeDismissible(false);
            route->setWillPop([] { return false; });
        }
    }
}

FileProgressRun::~FileProgressRun()
{
    // A run dropped without finish() (its coroutine destroyed) still takes
    // its sheet down.
    if (!m_state->done)
        closeSheetOf(m_state);
}

// The callback may be kept longer than the run; it then only returns its argument.
FileProgressReport FileProgressRun::report() const
{
    const std::weak_ptr<State> weak = m_state;
    return [weak](double fraction) {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->progress = fraction;
            if (state->changed)
                state->changed();
        }
        return fraction;
    };
}

QCoro::Task<void> FileProgressRun::finish()
{
    // The coroutine's own reference keeps the state valid across the wait, even if the run object
    // goes away.
    const std::shared_ptr<State> state = m_state;
    // Set before the close, so the destructor does not pop the route a second time.
    state->done = true;
    closeSheetOf(state);
    if (state->closing) {
        // Taken out of the state before waiting, so a second finish() finds no task and completes
        // without one.
        QCoro::Task<std::optional<bool>> closing = std::move(*state->closing);
        state->closing.reset();
        co_await std::move(closing);
    }
}

} // namespace detail

} // namespace corvane
