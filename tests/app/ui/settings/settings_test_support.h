/*
 * Gives the settings tests a window with a navigator and replaces the outside flows, such as the
 * owner check, the update check and the sheets, with fakes. Each fake notes its call in a member
 * and most finish at once, while the update check stays open until answerCheck() ends it. The
 * helpers find rows, switches and values by the setting's key, so tests need not know the layout.
 * SetUp() resets the shared flags before the fakes go in, and TearDown() destroys the window
 * before it takes them out.
 */
#pragma once

#include "app/facetkit/settings.h"
#include "app/services/app_flags.h"
#include "app/services/update_check.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_screen.h"
#include "app/ui/contacts/contacts_test_support.h"

#include <QFuture>
#include <QPromise>
#include <qcoro6/qcoro/qcorofuture.h>

#include <memory>

namespace settings_test {

using testing_support::waitUntil;

// A page in a window (the contacts fixture) with fakes for every flow the
// settings start, recording what they were asked.
class Fixture : public contacts_test::Fixture {
protected:
    void SetUp() override
    {
        contacts_test::Fixture::SetUp();
        corvane::AppFlags::resetState();
        corvane::UpdateCheck::resetForTests();
        // Starts from the real calls, so a flow that is not replaced below keeps its normal
        // behaviour. The fakes capture this fixture, and must therefore be uninstalled before it
        // is destroyed.
        corvane::SettingsCalls calls = corvane::defaultSettingsCalls();
        calls.confirmOwner = [this](QWidget *, QString reason) -> QCoro::Task<bool> {
            // Noted before the answer is given, so a refused check counts as asked too.
            ownerReasons.append(reason);
            co_return ownerAnswer;
        };
        calls.applyScreenCapture = [this](bool allowed) -> QCoro::Task<void> {
            captureApplied.append(allowed);
            co_return;
        };
        calls.screenCaptureAvailable = [this] { return captureAvailable; };
        calls.checkNow = [this]() -> QCoro::Task<corvane::UpdateCheckResult> {
            ++checks;
            // Each check gets a new promise, left unfinished so that a test can look at the page
            // while the check runs. A later check replaces the member, but this coroutine keeps
            // its own future.
            checkAnswer = std::make_shared<QPromise<corvane::UpdateCheckResult>>();
            checkAnswer->start();
            QFuture<corvane::UpdateCheckResult> future = checkAnswer->future();
            co_return co_await future;
        };
        calls.showUpdateOfferSheet = [this](QWidget *, corvane::UpdateInfo update) -> QCoro::Task<void> {
            offered.append(update.version);
            co_return;
        };
        calls.showAppIntroSheet = [this](QWidget *) -> QCoro::Task<void> {
            ++intros;
            co_return;
        };
        calls.showLinkTalvinSheet = [this](QWidget *) -> QCoro::Task<void> {
            ++linkOffers;
            co_return;
        };
        calls.printSeedPhrase = [this](QWidget *, QStringList words) -> QCoro::Task<void> {
            printed.append(words.join(QLatin1Char(' ')));
            co_return;
        };
        calls.showShellOverflowMenu = [this](QWidget *, std::function<void()> openContacts) -> QCoro::Task<void> {
            ++menus;
            // Acts as a user who picks the Contacts entry as soon as the menu opens.
            openContacts();
            co_return;
        };
        calls.openLink = [this](QWidget *, QString link, bool) { links.append(link); };
        corvane::setSettingsCalls(calls);
    }
    void TearDown() override
    {
        // The window goes first, and deferred deletes are flushed next, so widgets that still use
        // the calls are gone before the fakes are removed.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        corvane::resetSettingsCalls();
        corvane::UpdateCheck::resetForTests();
        corvane::manualUpdateCheckActive().set(false);
        contacts_test::Fixture::TearDown();
    }

    // Answers the running manual check.
    void answerCheck(corvane::UpdateCheckResult result)
    {
        // Needs a check that has started, as the promise is null until then, and each check can be
        // answered once. The events processed afterwards let the waiting coroutine resume before
        // this returns.
        checkAnswer->addResult(result);
        checkAnswer->finish();
        QCoreApplication::processEvents();
    }

    // A section page as the navigator's only page, once its values loaded.
    corvane::SettingsSectionScreen *openSection(corvane::SettingsSection section, bool embedded = false)
    {
        auto *page = new corvane::SettingsSectionScreen(section, embedded);
        showPage(page);
        // EXPECT is used because ASSERT cannot return from a function with a result; the page is
        // handed back even if loading timed out.
        EXPECT_TRUE(waitUntil([page] { return page->loaded(); }));
        return page;
    }

    // The row for `key` on the page, the newest one built.
    static facetkit::SettingsListRow *rowOf(QWidget *page, const QString &key)
    {
        // Keeps the last visible match. A rebuilt page may still hold an older row with the same
        // name, and hidden rows count as missing.
        facetkit::SettingsListRow *found = nullptr;
        for (auto *row : page->findChildren<facetkit::SettingsListRow *>(corvane::settingsRowName(key))) {
            if (row->isVisible())
                found = row;
        }
        return found;
    }
    static facetkit::SettingsSwitch *switchOf(QWidget *page, const QString &key)
    {
        facetkit::SettingsListRow *row = rowOf(page, key);
        return row ? row->findChild<facetkit::SettingsSwitch *>() : nullptr;
    }
    static QString valueOf(QWidget *page, const QString &key)
    {
        facetkit::SettingsListRow *row = rowOf(page, key);
        // The marker keeps a missing row apart from a row with an empty value, and shows up in the
        // failure message.
        return row ? row->options().value : QStringLiteral("<no row>");
    }
    static void tap(QWidget *page, const QString &key)
    {
        facetkit::SettingsListRow *row = rowOf(page, key);
        // ASSERT leaves only this helper: the calling test is marked as failed but carries on.
        ASSERT_NE(row, nullptr) << key.toStdString();
        click(row);
    }

    // The row titled `title` of the choice sheet on top, once it shows.
    QAbstractButton *choiceRow(const QString &title) const
    {
        // Stays null if the wait runs out, so callers must check the result before clicking it.
        QAbstractButton *found = nullptr;
        waitUntil([&] {
            for (auto *row : window->findChildren<QAbstractButton *>(QStringLiteral("choiceRow"))) {
                if (row->isVisible() && row->accessibleName() == title)
                    found = row;
            }
            return found != nullptr;
        });
        return found;
    }

    // The owner agrees unless a test sets this to false before the change.
    bool ownerAnswer = true;
    QStringList ownerReasons;
    QList<bool> captureApplied;
    bool captureAvailable = true;
    int checks = 0;
    std::shared_ptr<QPromise<corvane::UpdateCheckResult>> checkAnswer;
    QStringList offered;
    int intros = 0;
    int linkOffers = 0;
    QStringList printed;
    int menus = 0;
    QStringList links;
};

} // namespace settings_test
