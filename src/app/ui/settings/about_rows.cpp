/*
 * Shows the version and build rows of the settings and runs the update check asked for by hand.
 * The rows hold no state: a change of language, of the update check's availability or of
 * m_checking rebuilds them all. checkUpdates() sets m_checking around the wait, then shows the
 * result in a sheet. While it runs, a counting guard keeps a shared flag raised.
 */
#include "app/ui/settings/about_rows.h"

#include "app/facetkit/progress_ring.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tiles.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/locale_scope.h"
#include "app/services/update_check.h"
#include "app/ui/settings/settings_build_info.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_items.h"
#include "app/ui/settings/settings_style.h"
#include "platform/core/clock.h"
#include "platform/core/spawn.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace corvane {

namespace {

// Counts the live guards, so that overlapping checks share one flag: with two running, the first
// to end leaves 1 and the flag stays set, and the second reaches 0 and clears it.
int &raisedChecks()
{
    static int count = 0;
    return count;
}

} // namespace

ManualUpdateCheckGuard::ManualUpdateCheckGuard()
{
    ++raisedChecks();
    manualUpdateCheckActive().set(true);
}

ManualUpdateCheckGuard::~ManualUpdateCheckGuard()
{
    if (--raisedChecks() == 0)
        manualUpdateCheckActive().set(false);
}

AboutRows::AboutRows(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutRows"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&UpdateCheck::active(), &platform::ObservableBase::changed, this, [this] { rebuild(); });
    if (LocaleScope *scope = LocaleScope::current())
        connect(scope, &LocaleScope::localeChanged, this, [this] { rebuild(); });
    rebuild();
}

QString AboutRows::versionText()
{
    const QString version = QApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("—") : version;
}

// m_taps judges by the time of each tap whether this one opens the walkthrough; other taps have no
// effect.
void AboutRows::tapVersion()
{
    if (m_taps.tap(platform::Clock::instance().nowMs()))
        platform::spawn(settingsCalls().showAppIntroSheet(this), QStringLiteral("[Settings] walkthrough"));
}

// A tap during a running check returns at once. The page may be closed while the check is out, so
// the guarded pointer is tested before members are used again.
QCoro::Task<void> AboutRows::checkUpdates()
{
    if (m_checking)
        co_return;
    QPointer<AboutRows> self(this);
    // Lives in the coroutine's frame, so the flag stays raised until the awaited sheet call has
    // finished too, not just the check.
    const ManualUpdateCheckGuard raised;
    m_checking = true;
    rebuild();
    // A failing check still stops the spinner of a page that is still open.
    auto stopSpinner = qScopeGuard([self] {
        if (self && self->m_checking) {
            self->m_checking = false;
            self->rebuild();
        }
    });
    auto checking = settingsCalls().checkNow();
    const UpdateCheckResult result = co_await std::move(checking);
    if (!self)
        co_return;
    // From here the normal path resets the state itself, before a sheet opens; the scope guard is
    // left for an exception from the check.
    stopSpinner.dismiss();
    m_checking = false;
    rebuild();
    const AppLocalizations &l10n = AppLocalizations::of(this);
    switch (result) {
    case UpdateCheckResult::failed:
        co_await facetkit::showInfoBottomSheet(this, l10n.close(), l10n.updateCheckFailed());
        break;
    case UpdateCheckResult::upToDate:
        co_await facetkit::showInfoBottomSheet(this, l10n.close(), l10n.updateUpToDate());
        break;
    case UpdateCheckResult::found:
        // An update found but no longer held in available() shows nothing.
        if (const std::optional<UpdateInfo> update = UpdateCheck::available().value())
            co_await settingsCalls().showUpdateOfferSheet(this, *update);
        break;
    }
}

void AboutRows::rebuild()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::SettingsScreenStyle &style = facetkit::st::settingsScreen();
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once but deleted later: a tap on one of these rows can lead here, and its
            // widget must outlive its own handler. takeAt() hands over the layout item, which is
            // deleted directly.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    QList<QWidget *> rows{
        settingsValueRow(QStringLiteral("version"), QStringLiteral("tag"), l10n.versionLabel(), versionText(),
                         [this] { tapVersion(); }, false),
        settingsValueRow(QStringLiteral("build"), QStringLiteral("build"), l10n.buildLabel(),
                         SettingsBuildInfo::buildNumber(), {}, false),
        settingsValueRow(QStringLiteral("buildDate"), QStringLiteral("calendar_today"), l10n.buildDateLabel(),
                         SettingsBuildInfo::buildDate(), {}, false),
    };
    // The row exists only while the update check is active; a change of that value triggers a
    // rebuild.
    if (UpdateCheck::active().value()) {
        facetkit::SettingsListRowOptions options;
        options.title = l10n.checkUpdatesLabel();
        options.leadingIcon = QStringLiteral("update");
        if (m_checking) {
            auto *spinner = new facetkit::ProgressRing(nullptr, style.rowSpinner);
            spinner->setObjectName(QStringLiteral("updateCheckSpinner"));
            options.trailing = spinner;
        }
        options.onTap = [self = QPointer<AboutRows>(this)] {
            if (self)
                platform::spawn(self->checkUpdates(), QStringLiteral("[Settings] update check"));
        };
        rows.append(settingsRow(QStringLiteral("checkUpdates"), std::move(options)));
    }
    for (int i = 0; i < rows.size(); ++i) {
        // Dividers go between rows only: four rows get three, and neither end has one.
        if (i > 0)
            m_layout->addWidget(facetkit::settingsSectionDivider(true));
        m_layout->addWidget(rows[i]);
    }
}

} // namespace corvane
