#pragma once

#include "app/crypto/address_text.h"
#include "app/crypto/identity_keys.h"
#include "app/models/chat_message.h"
#include "app/ui/shared/latest_ticket.h"
#include "app/ui/shared/shell_tabs.h"
#include "platform/core/observable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace facetkit {
class AdaptiveShell;
struct NavDestination;
} // namespace facetkit

namespace platform::ui {
class Route;
}

namespace corvane {

class FileDropTarget;
class ListSelectionController;
class ShellIntake;
class ShellKeys;

// Makes the root show MainShell once the program is unlocked.
void installMainShellPage();

struct UpdateInfo;

// Where the shell reads its badge counts and what its offers show; tests
// hand in their own. An empty function is the real one.
struct MainShellSources {
    std::function<QCoro::Task<QList<ChatSummary>>(QString ownAddress)> chats;
    std::function<QCoro::Task<int>()> backupBadgeCount;
    // The offers after the load, in the order they run.
    std::function<QCoro::Task<void>(QWidget *context)> introOffer;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> nameSheet;
    std::function<QCoro::Task<void>(QWidget *context)> companionOffer;
    std::function<void()> clipboardCheck;
    std::function<QCoro::Task<void>(QWidget *context, UpdateInfo update)> updateOffer;
};

// What the chats page is built with.
struct ChatsPageInputs {
    IdentityKeys keys;
    platform::Observable<bool> *active;               // the chats tab is shown
    platform::Observable<std::optional<QString>> *pendingOpen;
    platform::Observable<std::optional<QString>> *pendingShare;
    platform::Observable<std::optional<QString>> *pendingPaste;
    ListSelectionController *selection;
    std::function<void()> openContacts;
};

// The program's home after an unlock: it starts the services that run only
// once the program is unlocked, loads the identity, and hosts the profile,
// chats, data and settings pages in the adaptive shell with their
// destinations and badges. Work for the pages arrives through the pending
// values; a page takes a value and sets it back to none.
class MainShell : public QWidget {
    Q_OBJECT
public:
    explicit MainShell(QWidget *parent = nullptr, MainShellSources sources = {});
    ~MainShell() override;

    // The identity once loaded; the failure to load it, as text.
    const std::optional<IdentityKeys> &keys() const { return m_keys; }
    const std::optional<QString> &loadError() const { return m_loadError; }

    int tab() const { return m_tab; }
    bool showDataTab() const { return m_showDataTab; }
    bool showHelpTab() const { return m_showHelpTab; }
    int totalUnread() const { return m_totalUnread; }
    int backupBadge() const { return m_backupBadge; }
    bool backupDanger() const { return m_backupDanger; }
    // The layout of the last build: two panes from the breakpoint on.
    bool isTwoPane() const;

    platform::Observable<std::optional<QString>> &pendingOpen() { return *m_pendingOpen; }
    platform::Observable<std::optional<ParsedAddress>> &pendingContact() { return *m_pendingContact; }
    platform::Observable<std::optional<QString>> &pendingShare() { return *m_pendingShare; }
    platform::Observable<std::optional<QString>> &pendingPaste() { return *m_pendingPaste; }
    // Shared with the chats page and the contacts page.
    ListSelectionController *selection() const { return m_selection; }
    // Whether the chats page is the one shown (and the keys are loaded).
    platform::Observable<bool> &chatsActive() { return *m_chatsActive; }
    // Null until the keys are loaded.
    std::optional<ChatsPageInputs> chatsPageInputs();

    // The four pages in tab order (profile, chats, data, settings); null
    // until the keys are loaded.
    QWidget *page(int tabId) const;
    QStackedWidget *pages() const { return m_pages; }
    facetkit::AdaptiveShell *adaptiveShell() const { return m_shell; }
    FileDropTarget *dropArea() const { return m_dropArea; }
    // The routing of links, shared texts, files and the clipboard.
    ShellIntake *intake() const { return m_intake; }

    void selectTab(int tabId);
    void openChatWith(const QString &peer);
    void openContacts();
    void openProfilePopup();
    // Offers the available update once, when nothing stands in the way.
    void maybeOfferUpdate();

    // The open profile card and contacts route, and the contacts page they
    // show (it moves between a card and a page with the window's width).
    platform::ui::Route *profilePopup() const;
    platform::ui::Route *contactsRoute() const;
    QWidget *contactsPage() const { return m_contactsPage; }
    bool offeringName() const { return m_offeringName; }

Q_SIGNALS:
    // The keys are loaded, or failed to load.
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Start and load.
    void start();
    QCoro::Task<void> load();
    void installIntakeHandlers();
    void removeIntakeHandlers();
    QCoro::Task<void> runOffers();
    QCoro::Task<void> maybeOfferProfileName();

    // Badges.
    QCoro::Task<void> refreshTotalUnread();
    QCoro::Task<void> refreshBackupBadge();
    void reloadTabPrefs();

    // Building.
    void rebuild();
    void buildOnce();
    void buildPages();
    QWidget *makeChatsPage(const ChatsPageInputs &inputs);
    QWidget *makeContactsPage();
    void updateBanner();
    QList<facetkit::NavDestination> destinations(const QList<int> &visible) const;
    QList<QWidget *> barActions(bool selectionMode);
    QString title(bool selectionMode) const;
    bool selectionMode() const;

    // Actions the other screens fill in.
    void onLockVisibilityChanged();
    void onLayoutModeChanged(bool twoPane);
    QCoro::Task<void> offerUpdate();
    void openUpdateFromBanner();
    QCoro::Task<void> showBannerUpdate();
    void pushContactsRoute(bool twoPane);
    void closeContactsRoute();
    void openNotesChat();
    void openChatSearch();
    std::function<void()> overflowAction();
    std::function<void()> scanAction();
    std::optional<std::function<void()>> chatSearchAction();
    void showIntro();

    // Life cycle.
    void onResumed();
    void onInactive();

    MainShellSources m_sources;

    // The state, in the order the shell's design lists it.
    int m_tab = shell_tab::chats;
    bool m_showDataTab = true;
    bool m_showHelpTab = true;
    std::optional<IdentityKeys> m_keys;
    std::optional<QString> m_loadError;
    std::unique_ptr<platform::Observable<std::optional<QString>>> m_pendingOpen;
    std::unique_ptr<platform::Observable<std::optional<ParsedAddress>>> m_pendingContact;
    std::unique_ptr<platform::Observable<std::optional<QString>>> m_pendingShare;
    std::unique_ptr<platform::Observable<std::optional<QString>>> m_pendingPaste;
    int m_totalUnread = 0;
    int m_backupBadge = 0;
    bool m_backupDanger = false;
    ShellIntake *m_intake = nullptr; // holds the pending text and files
    std::unique_ptr<ShellKeys> m_keyHandler;
    ListSelectionController *m_selection = nullptr; // a child: it goes with the shell
    bool m_offeringName = false;
    QPointer<platform::ui::Route> m_profilePopup;
    QPointer<platform::ui::Route> m_contactsRoute;
    QPointer<QWidget> m_contactsPage;
    quint64 m_contactsPushes = 0; // which push the open route came from
    bool m_offeringUpdate = false;
    std::optional<bool> m_lastTwoPane;
    // The window's navigator: a page pushed over the shell hides it, and a
    // hidden shell hears of no resize, yet the routes it opened must follow
    // the window.
    QPointer<QWidget> m_rootNavigator;

    // What the build keeps.
    std::unique_ptr<platform::Observable<bool>> m_chatsActive;
    LatestTicket m_unreadTicket;
    LatestTicket m_backupTicket;
    QMetaObject::Connection m_lockListener;
    QMetaObject::Connection m_chatStoreListener;
    QMetaObject::Connection m_backupListener;
    QMetaObject::Connection m_flagsListener;
    QList<QMetaObject::Connection> m_updateListeners;
    QList<QMetaObject::Connection> m_lifecycleListeners;
    facetkit::AdaptiveShell *m_shell = nullptr;
    QWidget *m_banner = nullptr;
    FileDropTarget *m_dropArea = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QLabel *m_errorLabel = nullptr;
    QStackedWidget *m_pages = nullptr;
    QString m_barKey;
    QString m_destinationsKey;
    bool m_sized = false;
    bool m_building = false;
    bool m_rebuildAgain = false;
};

} // namespace corvane
