/*
 * Offers a backup import through two buttons and through files handed over by IncomingFiles. Both
 * import routes meet in importFile(), which loads the keys, attaches the archive to them and only
 * then runs the import. setBusy() guards that sequence by keeping the flag and the button actions
 * in step. A successful import or a confirmed "not now" ends in continueTo(), which replaces the
 * flow with the PIN setup and tells it whether data was restored.
 */
#include "app/ui/onboarding/restore_backup_screen.h"

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/name_style.h"
#include "app/generated/app_localizations.h"
#include "app/services/archive_store.h"
#include "app/services/incoming_files.h"
#include "app/services/secure_store.h"
#include "app/ui/backup/backup_transfer.h"
#include "app/ui/onboarding/onboarding_parts.h"
#include "app/ui/onboarding/pin_setup_screen.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QPointer>
#include <QVBoxLayout>

namespace corvane {

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;

RestoreBackupScreen::RestoreBackupScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("restoreBackupScreen"));
    const AppLocalizations &l10n = AppLocalizations::of(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto *keysOnly = new QLabel;
    keysOnly->setTextFormat(Qt::PlainText);
    keysOnly->setText(l10n.restoreBackupKeysOnlyTitle());
    keysOnly->setWordWrap(true);
    facetkit::setNameStyle(keysOnly);
    keysOnly->setObjectName(QStringLiteral("restoreKeysOnly"));
    column->addWidget(keysOnly);
    column->addWidget(verticalGap(12));
    QLabel *offer = onboardingLabel(l10n.restoreBackupOfferMessage(), facetkit::TextRole::titleLarge,
                                    facetkit::ColorSpec{facetkit::ColorRole::onSurface}, 400);
    offer->setObjectName(QStringLiteral("restoreOffer"));
    column->addWidget(offer);
    column->addStretch(1);

    auto *bottom = new QWidget;
    auto *buttons = new QVBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    auto *choose = new facetkit::PrimaryButton(l10n.restoreBackupChooseFile());
    choose->setObjectName(QStringLiteral("restoreChooseFile"));
    m_choose = choose;
    buttons->addWidget(choose);
    auto *later = new facetkit::SecondaryButton(l10n.notNow());
    later->setObjectName(QStringLiteral("restoreNotNow"));
    later->setBottomSafe(true);
    m_notNow = later;
    buttons->addWidget(later);
    // Gives the buttons their first actions, so m_choose and m_notNow must be assigned before this
    // call.
    setBusy(false);

    facetkit::ScreenBarOptions options;
    options.automaticallyImplyLeading = false;
    options.leading = onboardingIcon(QStringLiteral("settings_backup_restore"), 24,
                                     facetkit::ColorSpec{facetkit::KitColor::accent});
    // The options hold a plain widget pointer; the cast relies on onboardingIcon() having made a
    // QLabel.
    static_cast<QLabel *>(options.leading)->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new facetkit::AuthScaffold(facetkit::appScreenBar(l10n.restoreBackupOfferTitle(), options),
                                                 onboardingScroll(content), bottom));

    // The handler is stored outside the page, so it captures a QPointer instead of this. It is
    // installed last because importFile() switches the buttons, which must exist by the time a
    // waiting file is delivered.
    QPointer<RestoreBackupScreen> self(this);
    IncomingFiles::instance().setHandler([self](const QString &path) {
        if (self)
            platform::spawn(self->importFile(path), QStringLiteral("[RestoreBackup] opened file"));
    });
}

RestoreBackupScreen::~RestoreBackupScreen()
{
    // Later files queue again, for the shell.
    IncomingFiles::instance().setHandler({});
}

// Changes the flag and both actions together. The flag alone stops imports from opened files,
// which do not pass through the buttons; removing the actions keeps the buttons from starting
// anything during an import.
void RestoreBackupScreen::setBusy(bool busy)
{
    m_busy = busy;
    auto *choose = static_cast<facetkit::PrimaryButton *>(m_choose);
    auto *later = static_cast<facetkit::SecondaryButton *>(m_notNow);
    if (busy) {
        choose->clearAction();
        later->clearAction();
        return;
    }
    choose->setAction([this] {
        platform::spawn(importFile(std::nullopt), QStringLiteral("[RestoreBackup] choose file"));
    });
    later->setAction([this] { platform::spawn(notNow(), QStringLiteral("[RestoreBackup] not now")); });
}

// Without a value in source, as from the choose button, the existence check is skipped and
// importBackup() gets the empty optional; a path comes from the incoming file handler.
QCoro::Task<void> RestoreBackupScreen::importFile(std::optional<QString> source)
{
    if (m_busy)
        co_return;
    QPointer<RestoreBackupScreen> self(this);
    // Set before the first wait, so a second call that arrives while this one is suspended returns
    // at the check above.
    setBusy(true);
    bool restored = false;
    std::exception_ptr failure;
    try {
        // A file that has gone since it was handed over fails silently.
        if (!source || QFileInfo::exists(*source)) {
            // The order matters: the archive is initialised with the loaded keys, and the import
            // starts only after that has finished. An exception in either step skips the import.
            auto loading = SecureStore::instance().loadKeyPair();
            const IdentityKeys keys = co_await std::move(loading);
            auto attaching = ArchiveStore::instance().init(keys);
            co_await std::move(attaching);
            if (self) {
                // No PIN exists yet and the owner has just typed the seed
                // phrase: the import's owner checks count as given.
                auto importing = importBackup(self, source, OwnerCheck::confirmed);
                restored = co_await std::move(importing);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged before the page check, so a failure is recorded even if the page has gone by now.
    if (failure)
        platform::logFailure(QStringLiteral("[RestoreBackup] import"), failure);
    if (!self)
        co_return;
    // After a success the page stays busy, because it is about to be replaced. A vanished file, an
    // exception or an import that returned false all lead to the other branch, where the buttons
    // work again and the user can retry.
    if (restored)
        self->continueTo(true);
    else
        self->setBusy(false);
}

// Leaves the page only if the sheet is confirmed; otherwise nothing changes and both buttons keep
// their actions.
QCoro::Task<void> RestoreBackupScreen::notNow()
{
    QPointer<RestoreBackupScreen> self(this);
    auto asking = showBackupProceedSheet(this, AppLocalizations::of(this).restoreBackupLaterMessage());
    const bool proceed = co_await std::move(asking);
    if (proceed && self)
        self->continueTo(false);
}

// The flag decides what follows the PIN: true leads from there straight to the main shell, false
// to the security setup page. Without a navigator the call does nothing.
void RestoreBackupScreen::continueTo(bool restored)
{
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    // A predicate that is false for each route keeps none of the earlier pages, so the user cannot
    // go back to this offer.
    navigator->pushRoute(new Route(RouteKind::page, new PinSetupScreen(restored)), [](Route *) { return false; });
}

} // namespace corvane
