/*
 * Shows two settings rows whose values are copies of what AppFlags stores. load() fills the copies
 * and showValues() turns them into row labels. Each pick method opens a sheet, updates copy and
 * label at once and then writes to AppFlags; if the write throws, reportStorageError() reads the
 * store again and shows the error. Next marks the introduction as pending before it opens the main
 * shell, and stays here if that cannot be stored.
 */
#include "app/ui/onboarding/security_setup_screen.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/choice_sheet.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/tiles.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/ui/onboarding/onboarding_parts.h"
#include "app/ui/onboarding/onboarding_style.h"
#include "app/ui/shared/storage_error_sheet.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shared/security_labels.h"
#include "app/ui/shared/warning_hint_card.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvane {

using facetkit::ColorRole;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The initial threshold of 5 is one of its entries.
const QList<qint64> &SecuritySetupScreen::wipeThresholds()
{
    static const QList<qint64> values{0, 3, 5, 7};
    return values;
}

// Entries reach relockLabel() and AppFlags::setRelockSeconds() unchanged, so -1 is stored as -1. A
// new entry therefore needs a label there too.
const QList<qint64> &SecuritySetupScreen::relockDelays()
{
    static const QList<qint64> values{0, 30, 60, 300, 600, -1};
    return values;
}

SecuritySetupScreen::SecuritySetupScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("securitySetupScreen"));
    const facetkit::SecuritySetupStyle &style = facetkit::st::securitySetup();
    const AppLocalizations &l10n = AppLocalizations::of(this);

    // A lock where a back button would be: there is no way back from here.
    auto *leading = new QWidget;
    auto *leadingRow = new QHBoxLayout(leading);
    leadingRow->setContentsMargins(style.leadingIconInset, 0, 0, 0);
    leadingRow->addWidget(onboardingIcon(QStringLiteral("lock"), style.leadingIconSize, style.leadingIcon));
    facetkit::ScreenBarOptions bar;
    bar.leading = leading;
    bar.automaticallyImplyLeading = false;
    bar.centerTitle = false;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(style.body);
    column->setSpacing(0);
    column->addWidget(onboardingLabel(l10n.securitySetupIntro(), style.introRole, style.intro));
    column->addWidget(verticalGap(style.introGap));
    // Built with the members' initial values, 5 here and 0 for the relock row; load() at the end
    // of the constructor puts the stored ones in their place.
    m_wipeRow = new facetkit::SettingsListRow({.title = l10n.pinWipeTitle(),
                                               .value = pinWipeLabel(this, m_wipeThreshold),
                                               .leadingIcon = QStringLiteral("shield"),
                                               .onTap = [this] {
                                                   platform::spawn(pickPinWipeThreshold(),
                                                                   QStringLiteral("[SecuritySetup] wipe threshold"));
                                               }});
    m_wipeRow->setObjectName(QStringLiteral("securityWipeRow"));
    m_relockRow = new facetkit::SettingsListRow({.title = l10n.relockTitle(),
                                                 .value = relockLabel(this, m_relockSeconds),
                                                 .leadingIcon = QStringLiteral("lock_clock"),
                                                 .onTap = [this] {
                                                     platform::spawn(pickRelockSeconds(),
                                                                     QStringLiteral("[SecuritySetup] relock delay"));
                                                 }});
    m_relockRow->setObjectName(QStringLiteral("securityRelockRow"));
    column->addWidget(
        new facetkit::ListSection({m_wipeRow, facetkit::settingsSectionDivider(), m_relockRow}, QMargins()));
    column->addWidget(verticalGap(style.hintGap));
    column->addWidget(new WarningHintCard(std::nullopt, l10n.securitySetupHint()));
    column->addStretch(1);

    QScrollArea *scroll = onboardingScroll(content);
    facetkit::PrimaryButton *next = onboardingNextButton(l10n.nextLabel());
    next->setAsyncAction([this] { return continueToShell(); });
    next->setObjectName(QStringLiteral("securitySetupNext"));
    m_next = next;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new facetkit::AuthScaffold(facetkit::appScreenBar(l10n.securitySetupTitle(), bar), scroll, next));

    // Has to come after both rows are made, because it ends by setting their labels.
    load();
}

// Reads the threshold first, then the delay, within one try. If the threshold reads as 7 and the
// delay then throws, the page shows 7 beside the delay it already had.
void SecuritySetupScreen::load()
{
    try {
        m_wipeThreshold = AppFlags::pinWipeThreshold();
        m_relockSeconds = AppFlags::relockSeconds();
    } catch (...) {
        // The defaults stay shown; storing a choice reports the storage.
        platform::logFailure(QStringLiteral("[SecuritySetup] load"), std::current_exception());
    }
    // Outside the try, so the labels match the members even after a partial read.
    showValues();
}

// The rows do not follow the members by themselves; call this after changing either one.
void SecuritySetupScreen::showValues()
{
    m_wipeRow->setValue(pinWipeLabel(this, m_wipeThreshold));
    m_relockRow->setValue(relockLabel(this, m_relockSeconds));
}

// Reloads before the sheet opens, so the rows behind it are already corrected. Nothing touches the
// page after the wait, which is why no QPointer is needed here.
QCoro::Task<void> SecuritySetupScreen::reportStorageError(std::exception_ptr error)
{
    platform::logFailure(QStringLiteral("[SecuritySetup] save"), error);
    // What the store holds now is what the page shows.
    load();
    co_await showStorageAccessError(this, error);
}

QCoro::Task<void> SecuritySetupScreen::pickPinWipeThreshold()
{
    QPointer<SecuritySetupScreen> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QList<facetkit::ChoiceOption<qint64>> choices;
    for (qint64 value : wipeThresholds())
        choices.append({pinWipeLabel(this, value), value});
    auto shown = facetkit::showSingleChoiceSheet<qint64>(this, choices, l10n.pinWipeTitle(), m_wipeThreshold);
    const std::optional<qint64> chosen = co_await std::move(shown);
    // Ends without a write if the page is gone, the sheet was closed without a choice or the value
    // is the current one. Picking 5 again while 5 is set thus leaves the failed count as it is,
    // whereas picking 3 resets it to 0.
    if (!self || !chosen || *chosen == m_wipeThreshold)
        co_return;
    // Shown before it is stored, so the row changes at once; a failed write is taken back through
    // reportStorageError().
    m_wipeThreshold = *chosen;
    showValues();
    // C++ does not allow co_await inside a catch block, so the exception is kept and reported
    // after it.
    std::exception_ptr failure;
    try {
        // If this throws, the failed count below is not touched.
        AppFlags::setPinWipeThreshold(*chosen);
        // A new threshold starts counting afresh.
        AppFlags::setPinFailedCount(0);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await reportStorageError(failure);
}

// Works like pickPinWipeThreshold(), except that there is a single value to write and no count to
// reset.
QCoro::Task<void> SecuritySetupScreen::pickRelockSeconds()
{
    QPointer<SecuritySetupScreen> self(this);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QList<facetkit::ChoiceOption<qint64>> choices;
    for (qint64 value : relockDelays())
        choices.append({relockLabel(this, value), value});
    auto shown = facetkit::showSingleChoiceSheet<qint64>(this, choices, l10n.relockTitle(), m_relockSeconds);
    const std::optional<qint64> chosen = co_await std::move(shown);
    if (!self || !chosen || *chosen == m_relockSeconds)
        co_return;
    m_relockSeconds = *chosen;
    showValues();
    std::exception_ptr failure;
    try {
        AppFlags::setRelockSeconds(*chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_await reportStorageError(failure);
}

// The flag is stored first and the shell opens only if that worked. After a failure the user is
// still on this page and can press Next again.
QCoro::Task<void> SecuritySetupScreen::continueToShell()
{
    std::exception_ptr failure;
    try {
        AppFlags::setIntroPending(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        platform::logFailure(QStringLiteral("[SecuritySetup] save"), failure);
        co_await showStorageAccessError(this, failure);
        co_return;
    }
    showMainShell(this);
}

} // namespace corvane
