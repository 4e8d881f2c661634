/*
 * Shows the settings list and, when there is room, the chosen section or the profile beside it.
 * The choice and the badge values are plain members; whatever changes them then rebuilds the list,
 * and if needed the pane, from scratch, so no row is ever updated in place. Resizing, showing and
 * a new stored list width all go through relayout, which rebuilds only when the layout flips
 * between one and two panes. Badge values arrive asynchronously and a ticket drops outdated reads.
 * In one pane, taps open a page or a sheet and leave the stored choice alone.
 */
#include "app/ui/settings/settings_screen.h"

#include "app/facetkit/badge.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/pane_width.h"
#include "app/facetkit/settings.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/backup_store.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/ui/contacts/contact_flow_calls.h"
#include "app/ui/shared/product_links.h"
#include "app/ui/shared/product_marks.h"
#include "app/ui/settings/about_rows.h"
#include "app/ui/settings/settings_calls.h"
#include "app/ui/settings/settings_section_items.h"
#include "app/ui/settings/settings_section_screen.h"
#include "app/ui/settings/settings_style.h"
#include "app/ui/shared/peer_avatar.h"
#include "app/ui/shared/screen_bar.h"
#include "platform/core/spawn.h"
#include "platform/ui/fill_background.h"
#include "platform/ui/navigator.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

SettingsScreen::SettingsScreen(IdentityKeys keys, std::function<void()> onSendMessage,
                               std::function<void()> onOpenContacts,
                               std::function<void(const QString &)> onOpenChat, QWidget *parent)
    : QWidget(parent), m_keys(std::move(keys)), m_onSendMessage(std::move(onSendMessage)),
      m_onOpenContacts(std::move(onOpenContacts)), m_onOpenChat(std::move(onOpenChat))
{
    setObjectName(QStringLiteral("settingsScreen"));
    const QColor background = facetkit::st::settingsScreen().background.color();
    platform::ui::fillBackground(this, background);

    m_left = new QWidget;
    m_leftLayout = new QVBoxLayout(m_left);
    m_leftLayout->setContentsMargins(0, 0, 0, 0);
    m_leftLayout->setSpacing(0);
    m_masterScroll = settingsScrollArea(QStringLiteral("settingsMasterScroll"));
    m_leftLayout->addWidget(m_masterScroll, 1);

    m_divider = new facetkit::PaneDragDivider(facetkit::PaneListWidth::maxFor(width()));
    m_detail = new QWidget;
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_left);
    layout->addWidget(m_divider);
    layout->addWidget(m_detail, 1);

    // Loaded before the first relayout below, which reads the value. The width is shared, so a
    // later change of it lays the columns out again.
    facetkit::PaneListWidth::load();
    connect(&facetkit::PaneListWidth::value(), &platform::ObservableBase::changed, this, [this] { relayout(); });
    connect(&AppFlags::backupRevision(), &platform::Revision::changed, this, [this] { refreshBadgeLater(); });
    connect(&AppFlags::flagsRevision(), &platform::Revision::changed, this, [this] { refreshBadgeLater(); });
    // Without a locale scope the texts stay as built. The pane is rebuilt by force, because its
    // key is the same in each language and would otherwise count as up to date.
    if (LocaleScope *scope = LocaleScope::current()) {
        connect(scope, &LocaleScope::localeChanged, this, [this] {
            rebuildListBar();
            rebuildMaster();
            rebuildDetail(true);
        });
    }
    // Colours are read when widgets are made, so the bar and the list are made anew. The right
    // pane is not rebuilt here, unlike on a language change.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] {
        const QColor color = facetkit::st::settingsScreen().background.color();
        platform::ui::fillBackground(this, color);
        // The bar's icons are drawn in the theme's colours when made.
        rebuildListBar();
        rebuildMaster();
    });

    // The left column gets its bar and list before relayout, which sets their width and
    // visibility. The list starts with the default badge values until the read started last comes
    // back.
    rebuildListBar();
    rebuildMaster();
    relayout();
    refreshBadgeLater();
}

SettingsScreen::~SettingsScreen() = default;

bool SettingsScreen::twoPane() const
{
    // Asked anew on every call, so it can already differ from m_lastWide, which holds the answer
    // of the latest relayout.
    return facetkit::twoPaneLayout(this);
}

SettingsSectionScreen *SettingsScreen::paneSection() const
{
    // The cast gives null both for an empty pane and for the profile column, so callers must check
    // it.
    return qobject_cast<SettingsSectionScreen *>(m_detailContent.data());
}

QWidget *SettingsScreen::masterList() const
{
    // Each rebuildMaster puts another widget here, so the pointer must not be kept across a change
    // of choice, badge, theme or language.
    return m_masterScroll->widget();
}

void SettingsScreen::openSection(SettingsSection section)
{
    // In one pane the choice is left untouched: if the window is widened later, the pane shows the
    // section chosen there before, not the page opened here.
    if (!twoPane()) {
        if (platform::ui::Navigator *navigator = platform::ui::Navigator::maybeOf(this)) {
            // The navigator and the route are passed as parameters because a coroutine copies
            // those into its own frame. Captures would live in the temporary lambda and be gone
            // once the push is waiting.
            platform::spawn(
                [](platform::ui::Navigator *navigator, platform::ui::Route *route) -> QCoro::Task<void> {
                    co_await navigator->push<bool>(route);
                }(navigator, SettingsSectionScreen::route(section)),
                QStringLiteral("[Settings] section page"));
        }
        return;
    }
    // m_section keeps its value while the profile is chosen, so both must be tested. Going from
    // Interface to the profile and back to Interface would otherwise do nothing.
    if (!m_profileSelected && m_section == section)
        return;
    m_section = section;
    m_profileSelected = false;
    rebuildMaster();
    rebuildDetail();
}

void SettingsScreen::openProfile()
{
    if (!twoPane()) {
        platform::spawn(showProfileSheet(), QStringLiteral("[Settings] profile"));
        return;
    }
    if (m_profileSelected)
        return;
    // m_section is left as it is; the flag alone takes precedence over it in the row marks and in
    // the pane.
    m_profileSelected = true;
    rebuildMaster();
    rebuildDetail();
}

QCoro::Task<void> SettingsScreen::showProfileSheet()
{
    QPointer<SettingsScreen> self(this);
    // The sheet's content works on copies, so its builder and its message button do not reach back
    // into this screen.
    const IdentityKeys keys = m_keys;
    const std::function<void()> onSend = m_onSendMessage;
    auto showing = facetkit::showAppBottomSheet<bool>(this, [keys, onSend](QWidget *) -> QWidget * {
        // The button's callback is made before the content it has to close exists. The shared
        // holder bridges that: it is filled right after the content is made, and its QPointer
        // turns null once the content is destroyed.
        auto holder = std::make_shared<QPointer<QWidget>>();
        QWidget *content = settingsCalls().profileDetails(keys, [holder, onSend] {
            // The sheet goes first: the chat opens on the page beneath it.
            if (*holder)
                facetkit::closeSheet(*holder);
            if (onSend)
                onSend();
        });
        *holder = content;
        return content;
    });
    co_await std::move(showing);
}

void SettingsScreen::refreshBadgeLater()
{
    // Not waited for, so several reads can be under way at once; the ticket in refreshDataBadge
    // sorts them out.
    platform::spawn(refreshDataBadge(), QStringLiteral("[Settings] data badge"));
}

QCoro::Task<void> SettingsScreen::refreshDataBadge()
{
    QPointer<SettingsScreen> self(this);
    // Taken before waiting, so that tickets follow the order of the requests. If read A starts,
    // then read B, and A's count arrives last, A no longer holds the latest ticket and is dropped.
    const quint64 ticket = m_badgeTicket.next();
    const int count = co_await BackupStore::badgeCount();
    // The flags are read after the wait, so they are as recent as the count. A backup error counts
    // only while automatic backup is on.
    const bool failed = AppFlags::autoBackupEnabled() && AppFlags::autoBackupError();
    const bool shown = AppFlags::showDataTab();
    // The screen may have been destroyed during the wait, so `self` is tested before any member is
    // touched.
    if (!self || !self->m_badgeTicket.isLatest(ticket))
        co_return;
    // Equal values end here, which spares the list a rebuild when a revision changes something the
    // badge does not show.
    if (count == m_badgeCount && failed == m_backupFailed && shown == m_showDataTab)
        co_return;
    m_badgeCount = count;
    m_backupFailed = failed;
    m_showDataTab = shown;
    rebuildMaster();
}

void SettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs for every step of a window drag; usually it only sets widths, since the rebuilds wait
    // for a change of layout.
    relayout();
}

void SettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
}

void SettingsScreen::relayout()
{
    const bool wide = twoPane();
    if (wide) {
        // The divider's limit depends on the window's width, so it is set again on each pass, like
        // the column's own width.
        const double upper = facetkit::PaneListWidth::maxFor(width());
        m_left->setFixedWidth(int(settingsListWidth(facetkit::PaneListWidth::value().value(), width())));
        m_divider->setMaxWidth(upper);
        m_divider->show();
        m_detail->show();
    } else {
        // setFixedWidth set both the minimum and the maximum, so both must be released, or the
        // single column would keep its two-pane width.
        m_left->setMinimumWidth(0);
        m_left->setMaximumWidth(QWIDGETSIZE_MAX);
        m_divider->hide();
        m_detail->hide();
    }
    if (m_listBar)
        m_listBar->setVisible(wide);
    // m_lastWide is empty at first and an empty optional equals neither true nor false, so the
    // first pass always counts as a change.
    if (m_lastWide != wide) {
        // The selection marks and the pane exist only beside each other.
        m_lastWide = wide;
        rebuildMaster();
        // Going narrow only hides the pane. Its content stays, and on the way back rebuildDetail
        // keeps it if the choice is still the same.
        if (wide)
            rebuildDetail();
    }
}

void SettingsScreen::rebuildListBar()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    QPointer<SettingsScreen> self(this);
    // Stays empty where scanning is not supported, and is handed to the bar's actions that way.
    std::function<void()> scan;
    if (contactFlowCalls().scanSupported()) {
        scan = [self] {
            if (!self)
                return;
            // Copied out of the screen, so the callback can still open the chat if the screen is
            // gone by the time the contact is added.
            const std::function<void(const QString &)> openChat = self->m_onOpenChat;
            platform::spawn(addContactFromQr(self, self->m_keys,
                                             [openChat](const Contact &contact) {
                                                 if (openChat)
                                                     openChat(contact.address);
                                             }),
                            QStringLiteral("[Settings] scan"));
        };
    }
    const auto more = [self] {
        if (self)
            platform::spawn(settingsCalls().showShellOverflowMenu(self, self->m_onOpenContacts),
                            QStringLiteral("[Settings] overflow menu"));
    };
    facetkit::ScreenBarOptions options;
    options.automaticallyImplyLeading = false;
    options.actions = screenBarActions(this, more, scan);
    QWidget *bar = facetkit::appScreenBar(l10n.tabSettings(), options);
    bar->setObjectName(QStringLiteral("settingsListBar"));
    if (m_listBar) {
        m_leftLayout->replaceWidget(m_listBar, bar);
        // Out of the layout the old bar is still a child widget and would stay visible, so it is
        // hidden at once; the deletion waits for the event loop.
        m_listBar->hide();
        m_listBar->deleteLater();
    } else {
        m_leftLayout->insertWidget(0, bar);
    }
    m_listBar = bar;
    // A rebuild for a new theme or language is not followed by relayout, so the new bar must get
    // its visibility here.
    m_listBar->setVisible(twoPane());
}

QWidget *SettingsScreen::buildMasterList()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::SettingsScreenStyle &style = facetkit::st::settingsScreen();
    // In one pane no row is marked, although the choice is still remembered; this is why relayout
    // rebuilds the list when the layout flips.
    const bool marks = twoPane();
    QPointer<SettingsScreen> self(this);

    QList<QWidget *> rows;
    facetkit::SettingsListRowOptions profile;
    profile.title = l10n.tabProfile();
    profile.leading = ownerAvatarIcon(m_keys.address());
    profile.showChevron = true;
    profile.selected = marks && m_profileSelected;
    profile.onTap = [self] {
        if (self)
            self->openProfile();
    };
    rows.append(settingsRow(QStringLiteral("profile"), std::move(profile)));
    for (const SettingsSection section : kSettingsSections) {
        facetkit::SettingsListRowOptions options;
        options.title = settingsSectionTitle(this, section);
        options.leadingIcon = settingsSectionIcon(section);
        options.showChevron = true;
        options.selected = marks && !m_profileSelected && section == m_section;
        options.onTap = [self, section] {
            if (self)
                self->openSection(section);
        };
        if (section == SettingsSection::data) {
            // A count of 0 makes no badge at all. With the Data tab hidden and 2 from the store,
            // the row gets a capsule with 2, in the danger colour if the last backup failed.
            const int count = settingsDataBadgeCount(m_showDataTab, m_badgeCount);
            if (count > 0) {
                auto *badge = new facetkit::BadgeCapsule(count, style.badgeRing,
                                                         m_backupFailed ? style.badgeDangerFill : style.badgeFill);
                badge->setObjectName(QStringLiteral("dataBadge"));
                options.trailing = badge;
            }
        }
        if (section == SettingsSection::about) {
            const QString version = AboutRows::versionText();
            // A lone dash stands for no version text here, so the row shows no value instead of
            // the dash.
            options.value = version == QStringLiteral("—") ? QString() : version;
        }
        rows.append(settingsRow(QStringLiteral("section:") + settingsSectionKey(section), std::move(options)));
    }

    // This helper is only called within this function, so it can hold `style` by reference. The
    // tap handler lives as long as its row and therefore copies the address.
    const auto appRow = [self, &style](const QString &key, ProductMark mark, const QString &title,
                                       const QString &subtitle, const QString &site) {
        facetkit::SettingsListRowOptions options;
        options.title = title;
        options.subtitle = subtitle;
        options.leading = productMark(mark, style.appMarkSide);
        options.onTap = [self, site] {
            // The table is read at the tap, not when the row is built. With false, a failed launch
            // shows no toast.
            if (self)
                settingsCalls().openLink(self, site, false);
        };
        return static_cast<QWidget *>(settingsRow(key, std::move(options)));
    };
    QWidget *ourApps = facetkit::settingsListSection(
        l10n.ourAppsSection(),
        {appRow(QStringLiteral("retyvo"), ProductMark::retyvo, QStringLiteral("Retyvo"),
                l10n.retyvoSettingsSubtitle(), retyvoSite()),
         appRow(QStringLiteral("talvin"), ProductMark::talvin, QStringLiteral("Talvin Chat"),
                l10n.talvinSettingsSubtitle(), integrationsPage())});

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("settingsMasterList"));
    platform::ui::fillBackground(column, style.background.color());
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(style.listPadding);
    layout->setSpacing(0);
    layout->addWidget(settingsCard(rows));
    layout->addWidget(ourApps);
    layout->addStretch(1);
    return column;
}

void SettingsScreen::rebuildMaster()
{
    // The scroll position survives the swap, so a new badge or choice does not throw the list back
    // to the top.
    replaceScrollContent(m_masterScroll, buildMasterList());
}

QWidget *SettingsScreen::buildProfilePane()
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("settingsProfilePane"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    facetkit::ScreenBarOptions options;
    options.automaticallyImplyLeading = false;
    layout->addWidget(facetkit::appScreenBar(AppLocalizations::of(this).tabProfile(), options));
    // The page comes through the table and its width is limited; the stretch of 1 gives it all the
    // height below the bar.
    layout->addWidget(new facetkit::ContentWidthLimiter(settingsCalls().profileScreen(m_keys, m_onSendMessage),
                                                        facetkit::st::settingsScreen().contentMaxWidth),
                      1);
    return column;
}

void SettingsScreen::rebuildDetail(bool force)
{
    // Nothing is built for a pane not yet needed. Content that already exists is still renewed
    // while hidden, so a language change reaches it too.
    if (!twoPane() && !m_detailContent)
        return;
    // The word for the profile shares one namespace with the section keys, so no section may use
    // it as its key.
    const QString key = m_profileSelected ? QStringLiteral("profile") : settingsSectionKey(m_section);
    // The content is tested as well as the key, since the QPointer turns null if the widget was
    // destroyed from elsewhere.
    if (!force && key == m_detailKey && m_detailContent)
        return;
    m_detailKey = key;
    // Hidden first, so it takes no room beside its successor in the layout, and deleted later, in
    // case the call came from inside it.
    if (m_detailContent) {
        m_detailContent->hide();
        m_detailContent->deleteLater();
    }
    QWidget *content = m_profileSelected ? buildProfilePane() : new SettingsSectionScreen(m_section, true);
    m_detailLayout->addWidget(content);
    m_detailContent = content;
}

} // namespace corvane
