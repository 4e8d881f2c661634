/*
 * Shows one settings section as a bar above a scrolling card and replaces the whole body whenever
 * something it shows changes. Stored values flow one way: loadFlags and loadIpcClients read them
 * into m_state, buildBody hands that state to the section's item builders, and rebuild swaps the
 * result into the scroll area. Each load takes a ticket from its own counter and checks, after
 * waiting, that the screen is still there and that no newer load has started. The Data section has
 * no scroll area and takes no part in this loop.
 */
#include "app/ui/settings/settings_section_screen.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/choice_sheet.h"
#include "app/facetkit/content_width_limiter.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/secure_store.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/settings/about_rows.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_items.h"
#include "app/ui/settings/settings_style.h"
#include "platform/core/spawn.h"
#include "platform/ui/fill_background.h"
#include "platform/ui/route.h"
#include "platform/ui/theme.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

QCoro::Task<std::optional<QString>> showChoiceDialog(QWidget *context, QString selected,
                                                     QList<SettingsChoice> options, QString title)
{
    QList<facetkit::ChoiceOption<QString>> entries;
    // A choice holds (value, label) but the sheet's option takes the label first, so ("5", "Five")
    // goes in as {"Five", "5"}.
    for (const SettingsChoice &option : options)
        entries.append({option.second, option.first});
    co_return co_await facetkit::showSingleChoiceSheet<QString>(context, std::move(entries), std::move(title),
                                                                std::move(selected));
}

SettingsSectionScreen::SettingsSectionScreen(SettingsSection section, bool embedded, QWidget *parent)
    : QWidget(parent), m_section(section), m_embedded(embedded)
{
    setObjectName(QStringLiteral("settingsSection:") + settingsSectionKey(section));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuildBar();
    platform::ui::fillBackground(this, facetkit::st::settingsScreen().background.color());

    if (section == SettingsSection::data) {
        const int maxWidth = facetkit::st::settingsScreen().contentMaxWidth;
        // m_scroll stays null on this branch, which is what makes rebuild() do nothing for Data.
        m_layout->addWidget(new facetkit::ContentWidthLimiter(settingsCalls().dataScreen(), maxWidth), 1);
    } else {
        m_scroll = settingsScrollArea(QStringLiteral("settingsSectionScroll"));
        m_layout->addWidget(m_scroll, 1);
        // Must exist before the first rebuild(), since buildBody puts m_aboutRows itself into the
        // row list.
        if (section == SettingsSection::about)
            m_aboutRows = new AboutRows;
        // Fills the page at once with the defaults of SettingsSectionState; the reload() below
        // replaces them when the read ends.
        rebuild();
        connect(&AppFlags::flagsRevision(), &platform::Revision::changed, this, [this] { reload(); });
        // Paired applications have their own revision and their own load, so a change there does
        // not read the flags again.
        if (section == SettingsSection::linkedApps) {
            connect(&SecureStore::instance().linkedAppsRevision(), &platform::Revision::changed, this,
                    [this] { platform::spawn(loadIpcClients(), QStringLiteral("[Settings] connected apps")); });
            platform::spawn(loadIpcClients(), QStringLiteral("[Settings] connected apps"));
        }
        reload();
    }
    // Titles and labels are fixed when the widgets are built, so a new language needs a new bar
    // and new rows. The stored values stay the same and are not read again.
    if (LocaleScope *scope = LocaleScope::current()) {
        connect(scope, &LocaleScope::localeChanged, this, [this] {
            rebuildBar();
            rebuild();
        });
    }
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] {
        platform::ui::fillBackground(this, facetkit::st::settingsScreen().background.color());
        rebuild();
    });
}

// Deleting a child takes it out of its Qt parent, so rows still sitting in the card are not
// deleted a second time by the base destructor. In other sections the pointer is null and the
// delete does nothing.
SettingsSectionScreen::~SettingsSectionScreen()
{
    // The About rows live in the card only while it is shown; the screen
    // owns them for the rest of its life.
    delete m_aboutRows;
}

platform::ui::Route *SettingsSectionScreen::route(SettingsSection section)
{
    return new platform::ui::Route(platform::ui::RouteKind::page, new SettingsSectionScreen(section, false));
}

// Changes m_state only; the caller stores the value itself. The next loadFlags that completes
// overwrites everything here except ipcClients.
void SettingsSectionScreen::updateState(const std::function<void(SettingsSectionState &)> &change)
{
    change(m_state);
    rebuild();
}

void SettingsSectionScreen::reload()
{
    platform::spawn(loadFlags(), QStringLiteral("[Settings] load"));
}

QCoro::Task<void> SettingsSectionScreen::loadFlags()
{
    // The screen can be closed during the wait below, so nothing after it may touch a member
    // before `self` has been checked.
    QPointer<SettingsSectionScreen> self(this);
    // If load 1 is still waiting when load 2 starts, m_flagsLoad is 2; load 1 then finds 1 != 2
    // and leaves without showing anything.
    const quint64 ticket = ++m_flagsLoad;
    SettingsSectionState next;
    next.pinWipeThreshold = AppFlags::pinWipeThreshold();
    next.relockSeconds = AppFlags::relockSeconds();
    next.biometricsEnabled = AppFlags::biometricsEnabled();
    next.clipboardAutoDecrypt = AppFlags::clipboardAutoDecrypt();
    next.contactsOnlyIntake = AppFlags::contactsOnlyIntake();
    // The only wait in this method. The reads after it are static calls into a local value, so
    // they may run before the check of `self`.
    next.duressPinSet = co_await SecureStore::instance().hasDuressPin();
    next.spellAutocorrect = AppFlags::spellAutocorrect();
    next.spellCustomWords = AppFlags::spellCustomWords();
    next.allowScreenshots = AppFlags::allowScreenshots();
    next.showDataTab = AppFlags::showDataTab();
    next.showHelpTab = AppFlags::showHelpTab();
    // Only the newest read is shown: an older one that ends later would
    // bring back a value changed meanwhile.
    if (!self || ticket != self->m_flagsLoad)
        co_return;
    // `next` starts without a client list; leaving out this line would bring the loading ring back
    // in Connected apps after every flags change.
    next.ipcClients = self->m_state.ipcClients;
    self->m_state = std::move(next);
    self->m_loaded = true;
    self->rebuild();
}

// Works like loadFlags but counts in m_appsLoad, so neither load cancels the other. Storing even
// an empty list sets the optional, which tells "no apps" from "not loaded yet".
QCoro::Task<void> SettingsSectionScreen::loadIpcClients()
{
    QPointer<SettingsSectionScreen> self(this);
    const quint64 ticket = ++m_appsLoad;
    QList<IpcClient> clients = co_await SecureStore::instance().loadIpcClients();
    if (!self || ticket != self->m_appsLoad)
        co_return;
    self->m_state.ipcClients = std::move(clients);
    self->rebuild();
}

// The result is good only until the next rebuild, which makes new rows; look it up again instead
// of keeping it.
QWidget *SettingsSectionScreen::row(const QString &key) const
{
    return findChild<QWidget *>(settingsRowName(key));
}

// `rows` share one card and `after` holds the widgets placed below it. The Data case is there for
// the switch alone, as rebuild() returns before calling this without a scroll area.
QWidget *SettingsSectionScreen::buildBody()
{
    QList<QWidget *> rows;
    QList<QWidget *> after;
    switch (m_section) {
    case SettingsSection::interface:
        rows = interfaceItems(this);
        after.append(tabsConfigSection(this));
        break;
    case SettingsSection::security:
        rows = securityItems(this);
        break;
    case SettingsSection::spelling:
        rows = spellingItems(this);
        after.append(spellingDictionarySection(this));
        break;
    case SettingsSection::linkedApps:
        rows = linkedAppsItems(this);
        break;
    case SettingsSection::about:
        // The same AboutRows object goes into every new card, so what it holds survives a rebuild.
        rows.append(m_aboutRows);
        after = aboutExtraSections(this);
        break;
    case SettingsSection::data:
        break;
    }
    const facetkit::SettingsScreenStyle &style = facetkit::st::settingsScreen();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(style.listPadding);
    layout->setSpacing(0);
    layout->addWidget(settingsCard(rows));
    for (QWidget *widget : std::as_const(after))
        layout->addWidget(widget);
    // Takes up the spare height, keeping the cards at the top when they are shorter than the view.
    layout->addStretch(1);
    auto *limiter = new facetkit::ContentWidthLimiter(column, style.contentMaxWidth);
    platform::ui::fillBackground(limiter, style.background.color());
    return limiter;
}

void SettingsSectionScreen::rebuild()
{
    if (!m_scroll)
        return;
    // The About rows outlive the card they sit in.
    if (m_aboutRows)
        m_aboutRows->setParent(nullptr);
    replaceScrollContent(m_scroll, buildBody());
}

// Looks for the scope at each show, so a page that was moved to another window meanwhile picks up
// that window's scope.
void SettingsSectionScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchScope();
}

// The scope is the window's: known once the page stands in one.
void SettingsSectionScreen::watchScope()
{
    if (m_section != SettingsSection::interface)
        return;
    CorvaneSettingsScope *scope = CorvaneSettingsScope::maybeOf(this);
    // Nothing to do when there was and is no scope, or when this scope is already connected;
    // otherwise each show would rebuild the list.
    if (scope == m_scope.data() && (scope == nullptr || m_scopeChanged))
        return;
    // Without this, a former scope that still exists would go on rebuilding the page.
    disconnect(m_scopeChanged);
    m_scope = scope;
    if (scope)
        m_scopeChanged = connect(scope, &CorvaneSettingsScope::changed, this, [this] { rebuild(); });
    rebuild();
}

void SettingsSectionScreen::rebuildBar()
{
    facetkit::ScreenBarOptions options;
    options.automaticallyImplyLeading = !m_embedded;
    QWidget *bar = facetkit::appScreenBar(settingsSectionTitle(this, m_section), options);
    // replaceWidget keeps the bar's place in the layout but leaves the old bar a child of the
    // page. It is hidden at once so it does not show beside the new one until deleteLater takes
    // effect.
    if (m_bar) {
        m_layout->replaceWidget(m_bar, bar);
        m_bar->hide();
        m_bar->deleteLater();
    } else {
        m_layout->insertWidget(0, bar);
    }
    m_bar = bar;
}

} // namespace corvane
