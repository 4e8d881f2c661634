// Jumps within a conversation: to a message (a search hit, "Go to message"
// after an intake) and to a day (the dates sheet), and the flash that
// marks the message reached.
#include "app/ui/chat/conversation/chat_screen.h"

#include "app/facetkit/message_list_view.h"
#include "app/ui/chat/conversation/chat_screen_style.h"
#include "platform/core/clock.h"
#include "platform/core/observable.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"

#include <qcoro6/qcoro/qcorosignal.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

namespace {

using std::chrono::milliseconds;

// How long a jump waits for its message to arrive with a load: what 100
// frames at 60 Hz take. A load through the keychain can take a third of a
// second, so loop turns are no measure.
constexpr milliseconds kLoadWait{1600};
// How long the flash stays named after the jump.
constexpr milliseconds kFlashHold{1600};
// Bounds the rounds of reaching the oldest end, whose extent grows as the
// rows there are measured.
constexpr int kOldestEndRounds = 20;

// Wakes its awaiter on `signal` of `sender`, when `sender` goes, or after
// `deadline` on the program's clock. Answers true on the signal.
template <typename Sender, typename Signal>
QCoro::Task<bool> wakeOn(QPointer<Sender> sender, Signal signal, std::optional<milliseconds> deadline = std::nullopt)
{
    if (!sender)
        co_return false;
    auto tick = std::make_shared<platform::Observable<int>>(0);
    auto signalled = std::make_shared<bool>(false);
    QObject::connect(sender.data(), signal, tick.get(), [tick, signalled] {
        *signalled = true;
        tick->set(tick->value() + 1);
    });
    QObject::connect(sender.data(), &QObject::destroyed, tick.get(), [tick] { tick->set(tick->value() + 1); });
    std::unique_ptr<platform::Timer> timer;
    if (deadline)
        timer = platform::Clock::instance().start(*deadline, [tick] { tick->set(tick->value() + 1); });
    co_await qCoro(tick.get(), &platform::ObservableBase::changed);
    co_return *signalled;
}

} // namespace

QList<QDate> ChatScreen::chatDays() const
{
    QList<QDate> days = m_entries.memory.days;
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

QCoro::Task<bool> ChatScreen::waitForMessage(QPointer<ChatScreen> self, QString messageId)
{
    const auto loaded = [&] { return self && self->messageById(messageId).has_value(); };
    const qint64 until = platform::Clock::instance().nowMs() + kLoadWait.count();
    // Checked on every applied load, not on frames.
    while (self && !loaded()) {
        const qint64 left = until - platform::Clock::instance().nowMs();
        if (left <= 0)
            co_return false;
        auto waking = wakeOn(self, &ChatScreen::stateChanged, milliseconds(left));
        co_await std::move(waking);
    }
    co_return loaded();
}

QCoro::Task<void> ChatScreen::scrollIntoView(QPointer<ChatScreen> self, QString key, qreal alignment)
{
    const MessageListStyle &style = st::messageList();
    QPointer<facetkit::MessageListView> list = self ? self->m_list : nullptr;
    if (!list)
        co_return;
    // The list knows every entry's place, however far up: a row not built
    // yet is first reached without animation, so it is built and measured.
    if (!list->isBuilt(key)) {
        list->ensureVisible(key, alignment, 0);
        auto reached = wakeOn(list, &facetkit::MessageListView::scrollFinished);
        co_await std::move(reached);
        if (!list)
            co_return;
    }
    const int ms = platform::ui::Navigator::animationsEnabled() ? style.jumpMs : 0;
    list->ensureVisible(key, alignment, ms, QEasingCurve(QEasingCurve::OutCubic));
    auto scrolled = wakeOn(list, &facetkit::MessageListView::scrollFinished);
    co_await std::move(scrolled);
}

QCoro::Task<void> ChatScreen::jump(QPointer<ChatScreen> self, QString messageId)
{
    auto waiting = waitForMessage(self, messageId);
    co_await std::move(waiting);
    if (!self)
        co_return;
    const QString key = messageEntryKey(messageId);
    QPointer<facetkit::MessageListView> list = self->m_list;
    if (list->indexOf(key) < 0) {
        // Not in the list: the whole history was looked through.
        for (int round = 0; round < kOldestEndRounds && list && list->offset() < list->maxExtent(); ++round) {
            list->jumpTo(list->maxExtent());
            list->requestLayout();
            auto laidOut = wakeOn(list, &facetkit::MessageListView::laidOut);
            co_await std::move(laidOut);
        }
        co_return;
    }
    auto scrolling = scrollIntoView(self, key, st::messageList().jumpAlignment);
    co_await std::move(scrolling);
    if (!self)
        co_return;
    const int token = ++self->m_flashToken;
    self->m_flashId = messageId;
    self->updateEntries();
    platform::spawn(clearFlashLater(self, token), QStringLiteral("[Chat] flash"));
}

QCoro::Task<void> ChatScreen::clearFlashLater(QPointer<ChatScreen> self, int token)
{
    co_await platform::Clock::instance().sleep(kFlashHold);
    // A later jump owns the flash now.
    if (!self || self->m_flashToken != token)
        co_return;
    self->m_flashId.reset();
    self->updateEntries();
}

QCoro::Task<void> ChatScreen::jumpToDay(QPointer<ChatScreen> self, QDate day)
{
    if (!self)
        co_return;
    const QString key = dayEntryKey(day);
    QPointer<facetkit::MessageListView> list = self->m_list;
    if (list->indexOf(key) < 0) {
        list->jumpTo(list->maxExtent());
        co_return;
    }
    // The chip at the top edge, its day's messages below it.
    auto scrolling = scrollIntoView(self, key, 0.0);
    co_await std::move(scrolling);
}

} // namespace corvane
