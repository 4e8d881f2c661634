/*
 * Turns pending changes into backups through BackupStore without being asked. Every change of the
 * backup revision leads to rearm(), which starts or drops a single one-shot timer, and the timer,
 * like the other triggers, ends in save(). Both rearm() and save() read the enabled flag and the
 * change count from AppFlags afresh, so nothing decided earlier is relied on. start() must run
 * once before changes are followed.
 */
#include "app/services/auto_backup.h"

#include "app/services/app_flags.h"
#include "app/services/backup_store.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/observable.h"
#include "platform/core/spawn.h"

#include <QObject>
#include <QScopeGuard>

#include <algorithm>

namespace corvane {

namespace {

constexpr qint64 kMinIntervalMs = 60'000;
constexpr qint64 kMaxIntervalMs = 1'800'000;
constexpr qint64 kBackgroundQuietMs = 30'000;

std::unique_ptr<AutoBackupService> &slot()
{
    static std::unique_ptr<AutoBackupService> service;
    return service;
}

} // namespace

AutoBackupService &AutoBackupService::instance()
{
    auto &service = slot();
    if (!service)
        service.reset(new AutoBackupService());
    return *service;
}

void AutoBackupService::resetInstance()
{
    slot().reset();
}

AutoBackupService::AutoBackupService() : m_context(std::make_unique<QObject>()) {}

AutoBackupService::~AutoBackupService() = default;

// 2,000 ms gives 200,000 ms; 500 ms gives 50,000, raised to 60,000; anything above 18,000 ms gives
// the cap.
qint64 AutoBackupService::intervalFor(qint64 lastDurationMs)
{
    // Saturating: a duration so large that ×100 overflows is past the cap.
    if (lastDurationMs > kMaxIntervalMs / 100)
        return kMaxIntervalMs;
    return std::clamp(lastDurationMs * 100, kMinIntervalMs, kMaxIntervalMs);
}

bool AutoBackupService::isTimerPending() const
{
    return m_timer != nullptr;
}

void AutoBackupService::start()
{
    if (m_started)
        return;
    m_started = true;
    // m_context ends the connection when the service is destroyed, so the lambda cannot run on a
    // dead `this`.
    QObject::connect(&AppFlags::backupRevision(), &platform::Revision::changed, m_context.get(), [this] { rearm(); });
    rearm();
}

void AutoBackupService::rearm()
{
    try {
        if (!AppFlags::autoBackupEnabled() || AppFlags::backupChangeCount() == 0) {
            m_timer.reset();
            return;
        }
        // A pending timer keeps its deadline: further changes do not postpone the save.
        if (m_timer)
            return;
        const auto delay = std::chrono::milliseconds(intervalFor(AppFlags::lastBackupDurationMs()));
        m_timer = platform::Clock::instance().start(delay, [this] {
            // Forgotten first, so the save's own revision bump can arm the
            // next one.
            m_timer.reset();
            platform::spawn(save(), QStringLiteral("[AutoBackup] save"));
        });
    } catch (...) {
        platform::logFailure(QStringLiteral("[AutoBackup] rearm"), std::current_exception());
    }
}

QCoro::Task<void> AutoBackupService::save()
{
    // A second caller returns at once and does not wait for the running save.
    if (m_saving)
        co_return;
    if (!AppFlags::autoBackupEnabled() || AppFlags::backupChangeCount() == 0)
        co_return;
    m_saving = true;
    auto done = qScopeGuard([this] { m_saving = false; });
    std::exception_ptr failure;
    try {
        co_await BackupStore::createLocalCopy();
        m_lastSaveMs = platform::Clock::instance().nowMs();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        platform::logFailure(QStringLiteral("[AutoBackup] save"), failure);
        AppFlags::setAutoBackupError();
    }
}

QCoro::Task<void> AutoBackupService::onAppBackgrounded()
{
    // Only successful saves set m_lastSaveMs, so a failed one never holds this back. Saved at
    // 100,000, a call at 120,000 is skipped and one at 130,000 saves.
    if (m_lastSaveMs && platform::Clock::instance().nowMs() - *m_lastSaveMs < kBackgroundQuietMs)
        co_return;
    co_await save();
}

} // namespace corvane
