/*
 * Runs the main window: navigation with badges, a screen bar, an update banner and a stack of
 * pages that appears once the keys are loaded. Events store their result in members and end in
 * rebuild(), where buildOnce() derives the view from them and remakes destinations and bar only
 * when a text key of their inputs changed. The constructor wires listeners through start(), load()
 * brings keys and pages, and runOffers() then shows the opening sheets in turn. Coroutines that
 * touch the shell after a wait check a weak pointer first.
 */
#include "app/ui/shell/main_shell.h"

#include "app/facetkit/adaptive_shell.h"
#include "app/facetkit/badge.h"
#include "app/facetkit/bars.h"
#include "app/facetkit/card_fit.h"
#include "app/facetkit/icon_paint.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/rename_sheet.h"
#include "app/facetkit/settings.h"
#include "app/ui/settings/settings_screen.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/sheet_blocks.h"
#include "app/facetkit/style_bars.h"
#include "app/l10n/locale_scope.h"
#include "app/services/app_flags.h"
#include "app/services/archive_store.h"
#include "app/services/auto_backup.h"
#include "app/services/backup_store.h"
#include "app/services/chat_store.h"
#include "app/services/local_api_service.h"
#include "app/services/secure_store.h"
#include "app/services/update_check.h"
#include "app/ui/chat/list/chat_search_screen.h"
#include "app/ui/chat/list/chat_list_screen.h"
#include "app/ui/contacts/contact_add_menu.h"
#include "app/ui/contacts/contact_flow_calls.h"
#include "app/ui/contacts/contact_search_screen.h"
#include "app/ui/contacts/contacts_screen.h"
#include "app/ui/data/data_screen.h"
#include "app/ui/profile/profile_screen.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/shared/root_pages.h"
#include "app/ui/shared/scan_qr_screen.h"
#include "app/ui/lock/lock_screen.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/peer_avatar.h"
#include "app/ui/shell/main_shell_style.h"
#include "app/ui/shell/shell_intake.h"
#include "app/ui/shell/shell_keys.h"
#include "app/ui/shared/screen_bar.h"
#include "app/services/update_check.h"
#include "app/ui/intro/app_intro_sheet.h"
#include "app/ui/offers/link_talvin_sheet.h"
#include "app/ui/offers/update_offer_details.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/app_lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

using facetkit::NavDestination;
using facetkit::NavIconFactory;
using platform::ui::Theme;

namespace {

const QString kComponent = QStringLiteral("MainShell");

const facetkit::MainShellStyle &shellStyle()
{
    return facetkit::st::mainShell();
}

// A destination's icon with its badge: plain without a count or a dot;
// otherwise the icon at the bottom centre of the badge box, with the update
// dot or the count capsule over its top end.
class BadgedNavIcon : public QWidget {
public:
    BadgedNavIcon(const QString &icon, const QColor &tint, const DestinationBadge &badge)
        : m_icon(icon), m_tint(tint), m_badge(badge)
    {
        // The icon lies on top of its destination, so clicks have to fall through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The badge is fixed for the life of the icon. A new count arrives as a new icon, made
        // when buildOnce() sets the destinations again, so the capsule is created here once or not
        // at all.
        if (m_badge.count >= 1) {
            const std::optional<facetkit::ColorSpec> fill =
                m_badge.danger ? std::optional(shellStyle().dangerCount) : std::nullopt;
            m_capsule = new facetkit::BadgeCapsule(m_badge.count, shellStyle().ring, fill, this);
        }
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    bool hasBadge() const { return m_badge.count >= 1 || m_badge.dot; }

    // The badge box, centred in the view; the whole view without a badge.
    QRect boxRect() const
    {
        const QSize box = shellStyle().badgeBox;
        return QRect((width() - box.width()) / 2, (height() - box.height()) / 2, box.width(), box.height());
    }

    QRect iconRect() const
    {
        const int size = shellStyle().badgeIconSize;
        if (!hasBadge())
            return QRect((width() - size) / 2, (height() - size) / 2, size, size);
        const QRect box = boxRect();
        // QRect's center() and bottom() name pixels inside the rectangle, hence the two + 1. For a
        // box 40 wide at x 0, center().x() is 19; adding 1 gives the true middle 20, and an icon
        // of 24 starts at 8.
        return QRect(box.center().x() + 1 - size / 2, box.bottom() + 1 - size, size, size);
    }

    // The dot without its border, in the view's coordinates.
    QRectF dotRect() const
    {
        const QRect box = boxRect();
        const int size = shellStyle().dotSize;
        // Laid out left to right in the box's own coordinates, then mirrored inside the box and
        // moved to its place. With a box 40 wide, an end gap of 2 and a dot of 8, x is 30; right
        // to left it becomes 2.
        const QRect logical(box.width() - shellStyle().dotEnd - size, shellStyle().dotTop, size, size);
        return QRectF(QStyle::visualRect(layoutDirection(), QRect(QPoint(), box.size()), logical)
                          .translated(box.topLeft()));
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeCapsule(); }

    void changeEvent(QEvent *event) override
    {
        // No resize follows either change, yet a new font alters the capsule's size hint and a new
        // direction moves it to the other side.
        if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
            placeCapsule();
        QWidget::changeEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        facetkit::paintNamedIcon(painter, m_icon, iconRect(), m_tint, layoutDirection());
        // A count wins over the dot. The border is a larger disc in the ring colour painted first,
        // so it adds to the dot's size: a dot of 8 with a border of 1 covers 10.
        if (m_badge.count < 1 && m_badge.dot) {
            const qreal border = shellStyle().dotBorder;
            const QRectF dot = dotRect();
            painter.setPen(Qt::NoPen);
            painter.setBrush(shellStyle().ring.color());
            painter.drawEllipse(dot.adjusted(-border, -border, border, border));
            painter.setBrush(shellStyle().dot.color());
            painter.drawEllipse(dot);
        }
    }

private:
    // The capsule starts at the icon's middle, shifted towards the end.
    void placeCapsule()
    {
        if (!m_capsule)
            return;
        // The capsule is in no layout, so its size has to be taken from its hint here before its
        // position is worked out.
        m_capsule->resize(m_capsule->sizeHint());
        const QRect icon = iconRect();
        const int logicalX = icon.center().x() + 1 - rect().left() + shellStyle().countShift;
        QRect logical(QPoint(logicalX, boxRect().top() + shellStyle().countTop), m_capsule->size());
        // Mirrored within the whole view and not within the badge box. As the box is centred in
        // the view, the capsule still ends up beside the icon in a right-to-left layout.
        m_capsule->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
        // Keeps the capsule above any sibling widget; the icon itself is painted by this view and
        // so lies below its children anyway.
        m_capsule->raise();
    }

    QString m_icon;
    QColor m_tint;
    DestinationBadge m_badge;
    facetkit::BadgeCapsule *m_capsule = nullptr;
};

NavIconFactory badgedIcon(const QString &icon, const DestinationBadge &badge)
{
    // Icon name and badge are captured by value, since the navigation may call the factory long
    // after the shell's counts have moved on. The tint comes from the caller at that time.
    return [icon, badge](const QColor &tint) -> QWidget * { return new BadgedNavIcon(icon, tint, badge); };
}

QString badgeKey(const DestinationBadge &badge)
{
    // One text for the three fields, so badges can be compared as part of a larger key: a count of
    // 3 in red without a dot gives 3/1/0.
    return QStringLiteral("%1/%2/%3").arg(badge.count).arg(badge.danger).arg(badge.dot);
}

// The amber box above the body that tells of a newer build.
class UpdateBanner : public QWidget {
public:
    explicit UpdateBanner(std::function<void()> onTap, QWidget *parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("updateBanner"));
        auto *layout = new QVBoxLayout(this);
        const int inset = shellStyle().bannerInset;
        layout->setContentsMargins(inset, inset, inset, 0);
        m_box = new QWidget(this);
        // The box is a plain QWidget without a paint handler of its own, so its background and
        // mask are supplied by eventFilter() below.
        m_box->installEventFilter(this);
        auto *boxLayout = new QVBoxLayout(m_box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_box);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

    void showUpdate(const UpdateInfo &update, const AppLocalizations &l10n)
    {
        // rebuild() comes here on every pass while an update is known. The key holds just what the
        // row displays, the version and the language of its title, so the row is kept, with a
        // press under way on it, until one of them changes.
        const QString key = update.version + QLatin1Char('/') + l10n.localeName();
        if (key != m_key) {
            m_key = key;
            // Null at the first update, where delete does nothing. Later the old row also leaves
            // the box's layout by being deleted.
            delete m_row;
            facetkit::SettingsListRowOptions options;
            options.title = l10n.updateAvailableLabel();
            options.value = update.version;
            options.leadingIcon = QStringLiteral("install_desktop");
            options.showChevron = true;
            options.onTap = m_onTap;
            m_row = new facetkit::SettingsListRow(options);
            m_box->layout()->addWidget(m_row);
        }
        setVisible(true);
    }

    facetkit::SettingsListRow *row() const { return m_row; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events of other watched objects go straight to the base class. For the box the base
        // class is called as well after the work here, so the event still reaches the box.
        if (watched != m_box)
            return QWidget::eventFilter(watched, event);
        if (event->type() == QEvent::Resize) {
            // The row's own highlight stays inside the rounded corners.
            m_box->setMask(QRegion(boxPath().toFillPolygon().toPolygon()));
        } else if (event->type() == QEvent::Paint) {
            QPainter painter(m_box);
            painter.setRenderHint(QPainter::Antialiasing);
            const QPainterPath path = boxPath();
            painter.fillPath(path, shellStyle().bannerSurface.color());
            // The tint gets its alpha here and is painted over the surface fill of the same path,
            // so the amber mixes with the surface and not with whatever lies behind the banner.
            QColor tint = shellStyle().bannerTint.color(Theme::instance().brightness());
            tint.setAlphaF(shellStyle().bannerTintAlpha);
            painter.fillPath(path, tint);
        }
        return QWidget::eventFilter(watched, event);
    }

    QPainterPath boxPath() const
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(m_box->rect()), shellStyle().bannerRadius, shellStyle().bannerRadius);
        return path;
    }

private:
    std::function<void()> m_onTap;
    QWidget *m_box;
    facetkit::SettingsListRow *m_row = nullptr;
    QString m_key;
};

// Raises one of the shell's marks while a step runs and lowers it however the
// step ends, unless the shell went first.
class ShellMark {
public:
    // The mark is a plain flag, not a counter: whoever raises it must first have seen it down, or
    // the inner step's end would lower it while the outer step still runs. As a local of a
    // coroutine it lives in the frame, so it stays up across waits and falls on a return, an
    // exception or the frame's destruction.
    ShellMark(MainShell *shell, bool MainShell::*mark) : m_shell(shell), m_mark(mark) { shell->*mark = true; }
    ~ShellMark()
    {
        if (m_shell)
            m_shell->*m_mark = false;
    }
    ShellMark(const ShellMark &) = delete;
    ShellMark &operator=(const ShellMark &) = delete;

private:
    QPointer<MainShell> m_shell;
    bool MainShell::*m_mark;
};

// Takes the task by value, so the running query belongs to this coroutine's frame. An empty list
// gives 0.
QCoro::Task<int> sumUnread(QCoro::Task<QList<ChatSummary>> chats)
{
    const QList<ChatSummary> list = co_await std::move(chats);
    int total = 0;
    for (const ChatSummary &chat : list)
        total += chat.unreadCount;
    co_return total;
}

} // namespace

void installMainShellPage()
{
    // Registers a maker and not a shell: each call of it builds a new one with the default
    // sources.
    setMainShellPageFactory([] { return new MainShell; });
}

MainShell::MainShell(QWidget *parent, MainShellSources sources)
    : QWidget(parent), m_sources(std::move(sources)),
      m_pendingOpen(std::make_unique<platform::Observable<std::optional<QString>>>()),
      m_pendingContact(std::make_unique<platform::Observable<std::optional<ParsedAddress>>>()),
      m_pendingShare(std::make_unique<platform::Observable<std::optional<QString>>>()),
      m_pendingPaste(std::make_unique<platform::Observable<std::optional<QString>>>()),
      m_chatsActive(std::make_unique<platform::Observable<bool>>(false))
{
    // Made before the pages because the chats page is handed this pointer; the destructor deletes
    // it after them for the same reason.
    m_selection = new ListSelectionController(this);
    // Sources the caller left empty are filled with the real services, and those it gave are kept.
    // The clipboard check is the exception: it stays empty, and runOffers() then asks the intake,
    // which does not exist yet at this point.
    if (!m_sources.chats) {
        m_sources.chats = [](QString ownAddress) { return ChatStore::instance().chats(std::move(ownAddress)); };
    }
    if (!m_sources.backupBadgeCount)
        m_sources.backupBadgeCount = [] { return BackupStore::badgeCount(); };
    if (!m_sources.introOffer)
        m_sources.introOffer = [](QWidget *context) { return maybeShowAppIntro(context); };
    if (!m_sources.nameSheet) {
        m_sources.nameSheet = [](QWidget *context) {
            const AppLocalizations &l10n = AppLocalizations::of(context);
            return facetkit::showRenameSheet(context, l10n.nameLabel(), QString(), l10n.myName(),
                                             l10n.profileNameHint(), l10n.profileNameOfferHelper());
        };
    }
    if (!m_sources.companionOffer)
        m_sources.companionOffer = [](QWidget *context) { return maybeOfferLinkTalvin(context); };
    if (!m_sources.updateOffer)
        m_sources.updateOffer = [](QWidget *context, UpdateInfo update) {
            return showUpdateOfferSheet(context, std::move(update));
        };

    // The body: a spinner while the keys load, the failure, or the pages.
    m_body = new QStackedWidget;
    m_spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(m_spinnerPage);
    auto *spinner = new facetkit::ProgressRing(m_spinnerPage);
    spinner->setColor(shellStyle().spinner.color());
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_spinnerPage);
    m_errorLabel = facetkit::sheetLabel(QString(), shellStyle().loadErrorRole, -1, shellStyle().loadError);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setContentsMargins(shellStyle().loadErrorPadding, 0, shellStyle().loadErrorPadding, 0);
    m_body->addWidget(m_errorLabel);

    m_dropArea = new FileDropTarget(m_body, {}, AppLocalizations::of(this).dropFileHint(), false);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    // The banner is made once and starts hidden; updateBanner() shows it when an update is known.
    // It sits above the drop area in the column, so it stays in view whichever page is current.
    m_banner = new UpdateBanner([this] { openUpdateFromBanner(); }, column);
    m_banner->setVisible(false);
    columnLayout->addWidget(m_banner);
    columnLayout->addWidget(m_dropArea, 1);

    facetkit::AdaptiveShellOptions options;
    options.body = column;
    // Nothing is selected until the first rebuild has set the destinations and knows the position.
    options.selectedIndex = -1;
    options.onSelect = [this](int position) {
        // The navigation reports a position, which is mapped to a tab id through the same list
        // that the destinations were made from. The bounds check covers a position that no longer
        // exists after a tab was hidden.
        const QList<int> visible = visibleTabs(m_showDataTab, m_showHelpTab);
        if (position >= 0 && position < visible.size())
            selectTab(visible[position]);
    };
    m_shell = new facetkit::AdaptiveShell(options, facetkit::st::adaptiveShell(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);

    // The colours are already baked into the icons and the bar, and the keys do not mention the
    // theme. Without clearing them the rebuild would find both unchanged and leave the old colours
    // standing.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        m_barKey.clear();
        m_destinationsKey.clear();
        rebuild();
    });
    if (LocaleScope *scope = LocaleScope::current()) {
        connect(scope, &LocaleScope::localeChanged, this, [this] {
            // The drop hint is outside what rebuild() refreshes, so it is set here. The
            // destinations key carries no label text, which is why it has to be cleared for a new
            // language.
            m_dropArea->setHint(AppLocalizations::of(this).dropFileHint());
            m_barKey.clear();
            m_destinationsKey.clear();
            rebuild();
        });
    }
    // start() begins load(), which runs at once up to its first wait and may already call
    // rebuild(). The stack, the banner, the drop area and the adaptive shell must therefore exist
    // before this line.
    start();
    rebuild();
}

MainShell::~MainShell()
{
    // The intake holds raw pointers to the pending values reset further down, so its handlers are
    // taken out first.
    removeIntakeHandlers();
    m_keyHandler.reset();
    // Qt would drop these connections by itself in the QObject destructor, but that runs after
    // this body. A signal sent while the pages are being deleted would otherwise still call into a
    // shell that is half gone.
    for (const QMetaObject::Connection &listener : std::as_const(m_updateListeners))
        disconnect(listener);
    disconnect(m_chatStoreListener);
    disconnect(m_backupListener);
    disconnect(m_flagsListener);
    disconnect(m_lockListener);
    for (const QMetaObject::Connection &listener : std::as_const(m_lifecycleListeners))
        disconnect(listener);
    // The pages go before the values they were handed.
    delete m_shell;
    m_shell = nullptr;
    delete m_selection;
    m_selection = nullptr;
    m_pendingOpen.reset();
    m_pendingContact.reset();
    m_pendingShare.reset();
    m_pendingPaste.reset();
}

void MainShell::start()
{
    setApiUnlocked(true);

    // The host gives the intake functions for state that changes, so it reads the keys, the open
    // route and the name offer as they are at the time of the call. The three pending values are
    // raw pointers that the shell keeps alive.
    ShellIntakeHost host;
    host.context = this;
    host.keys = [this] { return m_keys; };
    host.selectTab = [this](int tabId) { selectTab(tabId); };
    host.openChatWith = [this](const QString &peer) { openChatWith(peer); };
    host.pendingShare = m_pendingShare.get();
    host.pendingPaste = m_pendingPaste.get();
    host.pendingContact = m_pendingContact.get();
    host.contactsRouteOpen = [this] { return !m_contactsRoute.isNull(); };
    host.offeringName = [this] { return m_offeringName; };
    host.maybeOfferUpdate = [this] { maybeOfferUpdate(); };
    m_intake = new ShellIntake(std::move(host), defaultShellIntakeCalls(), this);
    m_lockListener = connect(&LockScreen::visibleCount(), &platform::ObservableBase::changed, this,
                             [this] { onLockVisibilityChanged(); });
    m_dropArea->setOnDrop([this](const DropDetails &details) {
        QStringList paths;
        for (const DroppedItem &item : details.items)
            paths.append(item.path);
        m_intake->onDrop(paths);
    });

    platform::ui::AppLifecycle &lifecycle = platform::ui::AppLifecycle::instance();
    m_lifecycleListeners.append(
        connect(&lifecycle, &platform::ui::AppLifecycle::resumed, this, [this] { onResumed(); }));
    m_lifecycleListeners.append(
        connect(&lifecycle, &platform::ui::AppLifecycle::inactive, this, [this] { onInactive(); }));
    // The bar's title carries the number of selected chats and its buttons depend on the
    // selection, so each change of it goes through a rebuild.
    connect(m_selection, &ListSelectionController::changed, this, [this] { rebuild(); });

    m_chatStoreListener = connect(&ChatStore::instance().revision(), &platform::Revision::changed, this, [this] {
        platform::spawn(refreshTotalUnread(), QStringLiteral("[MainShell] unread"));
    });
    m_backupListener = connect(&AppFlags::backupRevision(), &platform::Revision::changed, this, [this] {
        platform::spawn(refreshBackupBadge(), QStringLiteral("[MainShell] backup badge"));
    });
    m_flagsListener = connect(&AppFlags::flagsRevision(), &platform::Revision::changed, this, [this] { reloadTabPrefs(); });
    AutoBackupService::instance().start();
    // A change of the available update can both open the offer and alter the banner and the
    // settings dot. A change of the dismissed build, connected below, affects the dot and so needs
    // the rebuild alone.
    m_updateListeners.append(connect(&UpdateCheck::available(), &platform::ObservableBase::changed, this, [this] {
        maybeOfferUpdate();
        rebuild();
    }));
    m_updateListeners.append(
        connect(&UpdateCheck::dismissedBuild(), &platform::ObservableBase::changed, this, [this] { rebuild(); }));
    platform::spawn(UpdateCheck::start(), QStringLiteral("[MainShell] update check"));
    // An update that was known before the shell existed sends no change signal, so it is asked for
    // once here. The zero timer puts that off until the constructor has returned, since the offer
    // uses the shell as the context of a sheet.
    QTimer::singleShot(0, this, [this] { maybeOfferUpdate(); });

    // The actions are given by position: the state, the introduction, the settings and the paste.
    // The state is a function, so a key press is judged by the keys, lock, tab and focus of that
    // moment and not by those at start.
    m_keyHandler = std::make_unique<ShellKeys>(ShellKeys::Actions{
        [this] {
            return ShellKeyState{m_keys.has_value(), true, LockScreen::isVisible(), m_tab,
                                 platform::ui::focusedInEditableText()};
        },
        [this] { showIntro(); },
        [this] { selectTab(shell_tab::settings); },
        [this] { m_intake->pasteFromClipboard(); }});

    platform::spawn(load(), QStringLiteral("[MainShell] load"));
}

QCoro::Task<void> MainShell::load()
{
    QPointer<MainShell> self(this);
    // The tab preferences are read at once; a failure keeps the defaults so
    // the keys still load.
    try {
        // The three values are read into locals before a member is touched. If any read throws,
        // the members keep their defaults together and no half-loaded mixture is shown.
        const std::optional<qint64> stored = AppFlags::uiTab();
        const bool showData = AppFlags::showDataTab();
        const bool showHelp = AppFlags::showHelpTab();
        m_showDataTab = showData;
        m_showHelpTab = showHelp;
        m_tab = restoredTab(stored, showData);
        rebuild();
    } catch (...) {
        platform::logFailure(QStringLiteral("[MainShell] tab prefs"), std::current_exception());
    }

    std::optional<IdentityKeys> keys;
    try {
        auto loading = SecureStore::instance().loadKeyPair();
        keys = co_await std::move(loading);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        platform::logFailure(QStringLiteral("[MainShell] key load"), error);
        // The failure is logged even when the shell has gone meanwhile, but its members may be
        // touched only while it lives.
        if (!self)
            co_return;
        // The keys stay empty from here on, so buildOnce() shows this text in place of the
        // spinner. The signal is sent on this path too: it means that loading has ended, not that
        // it succeeded.
        m_loadError = platform::describe(error);
        rebuild();
        Q_EMIT loaded();
        co_return;
    }
    // A shell that went while the keys loaded (its profile wiped, the root
    // replaced) opens nothing for them.
    if (!self)
        co_return;
    // The archive reports its own failures.
    platform::spawn(ArchiveStore::instance().init(*keys), QStringLiteral("[ArchiveStore] init"));
    // The move comes after the archive was given the local keys. Once m_keys is set buildOnce()
    // switches to the page stack, so buildPages() has to run before the next rebuild; no wait lies
    // between the two that could let another rebuild in.
    m_keys = std::move(keys);
    buildPages();
    rebuild();
    // Handlers go in when both keys and pages stand, so whatever they deliver has a page that can
    // receive it.
    installIntakeHandlers();
    LocalApiService::instance().checkMailbox();
    platform::spawn(refreshTotalUnread(), QStringLiteral("[MainShell] unread"));
    platform::spawn(refreshBackupBadge(), QStringLiteral("[MainShell] backup badge"));
    // The offers start one turn of the event loop later, after this function has reported that
    // loading is over.
    QTimer::singleShot(0, this, [this] { platform::spawn(runOffers(), QStringLiteral("[MainShell] offers")); });
    Q_EMIT loaded();
}

void MainShell::installIntakeHandlers()
{
    m_intake->installHandlers();
}

void MainShell::removeIntakeHandlers()
{
    if (m_intake)
        m_intake->removeHandlers();
}

// The introduction, the display-name and companion-link offers and the
// clipboard check, one after another once the keys are loaded, so that no
// two of their sheets ever show at once. A failing step ends the chain.
QCoro::Task<void> MainShell::runOffers()
{
    // A lock can come up while a sheet is open, so it is looked at again before each offer. The
    // naming step makes that test itself. An offer passed over because of the lock is not tried
    // again in this run of the chain; the next step simply follows.
    QPointer<MainShell> self(this);
    if (!LockScreen::isVisible()) {
        auto intro = m_sources.introOffer(this);
        co_await std::move(intro);
        if (!self)
            co_return;
    }
    auto naming = maybeOfferProfileName();
    co_await std::move(naming);
    if (!self)
        co_return;
    if (!LockScreen::isVisible()) {
        auto companion = m_sources.companionOffer(this);
        co_await std::move(companion);
        if (!self)
            co_return;
    }
    // The clipboard comes last and without a lock test here. A source given by the caller replaces
    // the intake's scan entirely.
    if (m_sources.clipboardCheck)
        m_sources.clipboardCheck();
    else
        m_intake->scanClipboard();
}

// Asked once per profile: the flag is stored before the sheet shows, so an
// offer closed early or cut short by a quit is not repeated.
QCoro::Task<void> MainShell::maybeOfferProfileName()
{
    // Tested before the flag is stored: a locked start leaves the question unasked and keeps it
    // for a later one.
    if (LockScreen::isVisible())
        co_return;
    const std::optional<QString> name = AppFlags::displayName();
    // A stored name made of blanks counts as no name, so the question is still put; a name with
    // text in it ends the matter without setting the flag.
    if ((name && !name->trimmed().isEmpty()) || AppFlags::nameOfferAsked())
        co_return;
    AppFlags::setNameOfferAsked();
    // The intake sees this mark through its host while the sheet is open. It is lowered when this
    // coroutine ends.
    const ShellMark offering(this, &MainShell::m_offeringName);
    auto asking = m_sources.nameSheet(this);
    const std::optional<QString> answer = co_await std::move(asking);
    // A dismissed sheet and a blank answer both leave the stored name untouched. What is stored is
    // trimmed.
    if (answer && !answer->trimmed().isEmpty())
        AppFlags::setDisplayName(answer->trimmed());
}

QCoro::Task<void> MainShell::refreshTotalUnread()
{
    if (!m_keys)
        co_return;
    QPointer<MainShell> self(this);
    // Queries may overlap and finish out of order. If the first takes ticket 1 and a second ticket
    // 2 before the first answers, the first result is dropped even when it comes last, so an old
    // sum cannot replace a newer one.
    const quint64 ticket = m_unreadTicket.next();
    auto counting = sumUnread(m_sources.chats(m_keys->address()));
    const int total = co_await std::move(counting);
    // The weak pointer is tested first because the ticket and the old total are members. An
    // unchanged total ends here and saves the rebuild.
    if (!self || !m_unreadTicket.isLatest(ticket) || total == m_totalUnread)
        co_return;
    m_totalUnread = total;
    rebuild();
}

QCoro::Task<void> MainShell::refreshBackupBadge()
{
    QPointer<MainShell> self(this);
    const quint64 ticket = m_backupTicket.next();
    auto counting = m_sources.backupBadgeCount();
    const int count = co_await std::move(counting);
    if (!self || !m_backupTicket.isLatest(ticket))
        co_return;
    // Read after the wait, together with taking the count, so that both describe the same moment
    // as nearly as possible. An error left over from a time when automatic backup was on does not
    // colour the badge once it is off.
    const bool danger = AppFlags::autoBackupEnabled() && AppFlags::autoBackupError();
    if (count == m_backupBadge && danger == m_backupDanger)
        co_return;
    m_backupBadge = count;
    m_backupDanger = danger;
    rebuild();
}

void MainShell::reloadTabPrefs()
{
    bool showData = m_showDataTab;
    bool showHelp = m_showHelpTab;
    // Both flags are read into locals, so a failure at the second does not leave the first one
    // applied alone.
    try {
        showData = AppFlags::showDataTab();
        showHelp = AppFlags::showHelpTab();
    } catch (...) {
        platform::logFailure(QStringLiteral("[MainShell] tab prefs"), std::current_exception());
        return;
    }
    if (showData == m_showDataTab && showHelp == m_showHelpTab)
        return;
    m_showDataTab = showData;
    m_showHelpTab = showHelp;
    // The open tab has just lost its destination, so the chats take its place. The stored tab is
    // left as it is; restoredTab() makes the same choice at the next start, and returns to the
    // data tab if that is shown again by then.
    if (!m_showDataTab && m_tab == shell_tab::data)
        m_tab = shell_tab::chats;
    rebuild();
}

void MainShell::selectTab(int tabId)
{
    // Help and, in two panes, the profile open something over the shell and return early: the
    // current tab and the stored one stay as they were.
    switch (tabSelection(tabId, isTwoPane())) {
    case TabSelection::showIntro:
        showIntro();
        return;
    case TabSelection::openProfilePopup:
        openProfilePopup();
        return;
    case TabSelection::select:
        break;
    }
    // The tab is shown before it is stored, so a failing store costs no more than the memory of it
    // at the next start.
    m_tab = tabId;
    rebuild();
    try {
        AppFlags::setUiTab(tabId);
    } catch (...) {
        platform::logFailure(QStringLiteral("[MainShell] tab store"), std::current_exception());
    }
    if (tabId == shell_tab::data)
        platform::spawn(AutoBackupService::instance().save(), QStringLiteral("[AutoBackup] save"));
}

void MainShell::openChatWith(const QString &peer)
{
    // The tab changes first, so the chats page is already the current one when the peer is
    // announced. The peer goes through a pending value and not a direct call, so it can also wait
    // for a page that takes it later.
    selectTab(shell_tab::chats);
    setPendingValue(*m_pendingOpen, peer);
}

platform::ui::Route *MainShell::profilePopup() const
{
    return m_profilePopup;
}

platform::ui::Route *MainShell::contactsRoute() const
{
    return m_contactsRoute;
}

void MainShell::openContacts()
{
    if (m_contactsRoute)
        return;
    pushContactsRoute(isTwoPane());
}

// The contacts page, as a card in two panes and a page of its own in one.
// A page that is still alive (it is moving between the two forms) goes into
// the new route as it is, with its search and selection.
void MainShell::pushContactsRoute(bool twoPane)
{
    if (!m_keys)
        return;
    // Looked up before a page is made: with no navigator to take it, a new page would be left
    // without an owner.
    platform::ui::Navigator *root = platform::ui::Navigator::maybeOf(this, true);
    if (!root)
        return;
    // A surviving page means a change of layout is under way. Otherwise the pointer is null, as
    // the last push cleared it or the page was deleted, and a new one is made.
    QWidget *page = m_contactsPage ? m_contactsPage.data() : makeContactsPage();
    m_contactsPage = page;
    platform::ui::Route *route = nullptr;
    if (twoPane) {
        // The builder returns the page that already exists instead of making one, so both forms of
        // the route carry the same widget.
        route = facetkit::centeredSheetDialogRoute([page](QWidget *) { return page; }, this);
    } else {
        route = new platform::ui::Route(platform::ui::RouteKind::page, page);
        route->setEscapeDismissible(true);
        platform::ui::RouteTransition transition;
        transition.style = platform::ui::TransitionStyle::slideUp;
        route->setTransition(transition);
    }
    // A page that moved in from the other form was hidden on its way.
    page->show();
    route->setObjectName(QStringLiteral("contactsRoute"));
    if (twoPane && route->content())
        route->content()->setObjectName(QStringLiteral("contactsCard"));
    m_contactsRoute = route;
    // Numbers the pushes so that a finished one can tell whether it is still the newest. Opening
    // the contacts is push 1; crossing the breakpoint makes push 2. When the coroutine of push 1
    // then goes on, it finds 2 and leaves the new route and page alone.
    const quint64 push = ++m_contactsPushes;
    // The lambda captures nothing and takes its values as parameters. A coroutine copies
    // parameters into its frame, whereas captures stay in the lambda object, a temporary that is
    // gone after this statement while the push is still waiting.
    platform::spawn(
        [](QPointer<MainShell> self, platform::ui::Navigator *navigator, platform::ui::Route *route,
           quint64 push) -> QCoro::Task<void> {
            auto shown = navigator->push<bool>(route);
            co_await std::move(shown);
            // A route taken down to move the page to its other form is
            // followed by a newer push; only the newest one is forgotten.
            if (self && self->m_contactsPushes == push) {
                self->m_contactsRoute = nullptr;
                self->m_contactsPage = nullptr;
            }
        }(QPointer<MainShell>(this), root, route, push),
        QStringLiteral("[MainShell] contacts"));
}

void MainShell::closeContactsRoute()
{
    // Only asks the route to close. The two members are cleared by the coroutine that pushed it,
    // once that push has completed.
    if (m_contactsRoute)
        m_contactsRoute->pop();
}

QWidget *MainShell::makeContactsPage()
{
    QPointer<MainShell> self(this);
    const auto openChat = [self](const QString &address) {
        if (!self)
            return;
        self->closeContactsRoute();
        self->openChatWith(address);
    };
    // The keys are dereferenced without a test, since pushContactsRoute() returns early when there
    // are none. The page also keeps the raw pointer to the pending contact, so it must go before
    // the shell resets that value.
    return new ContactsPopup(ContactsPageFields{*m_keys, m_pendingContact.get(),
                                                [openChat](const Contact &contact) { openChat(contact.address); },
                                                openChat});
}

void MainShell::openNotesChat()
{
    if (m_keys)
        openChatWith(m_keys->address());
}

// The profile card over the shell (the rail's Profile item in two panes).
void MainShell::openProfilePopup()
{
    // A second tap while the card is open does nothing, and neither does one before the keys are
    // loaded or without a navigator to show the card.
    if (m_profilePopup || !m_keys || !platform::ui::Navigator::maybeOf(this, true))
        return;
    QPointer<MainShell> self(this);
    // A copy, because the builder captures the keys by value and must not depend on the shell's
    // member when it runs.
    const IdentityKeys keys = *m_keys;
    const facetkit::detail::Presentation shown =
        facetkit::detail::prepareCenteredSheetDialog(this, [self, keys](QWidget *) -> QWidget * {
            auto *page = new ProfileScreen(keys, true, true, [self] {
                if (!self)
                    return;
                if (self->m_profilePopup)
                    self->m_profilePopup->pop();
                self->openNotesChat();
            });
            facetkit::setCardFitsContent(page);
            return page;
        });
    // A route that will not be pushed has no navigator to own it, so it is deleted here.
    if (!shown.navigator) {
        delete shown.route;
        return;
    }
    shown.route->setObjectName(QStringLiteral("profilePopup"));
    if (shown.route->content())
        shown.route->content()->setObjectName(QStringLiteral("profileCard"));
    // Set before the push, so a further tap during the opening already finds the card.
    m_profilePopup = shown.route;
    platform::spawn(
        [](QPointer<MainShell> self, platform::ui::Navigator *navigator,
           platform::ui::Route *route) -> QCoro::Task<void> {
            auto shown = navigator->push<bool>(route);
            co_await std::move(shown);
            // Leaving two panes clears the member at once, and another card may have been opened
            // before this push completes. Comparing the route keeps this one from clearing its
            // successor.
            if (self && self->m_profilePopup == route)
                self->m_profilePopup = nullptr;
        }(self, shown.navigator, shown.route),
        QStringLiteral("[MainShell] profile popup"));
}

void MainShell::showIntro()
{
    platform::spawn(showAppIntroSheet(this), QStringLiteral("[MainShell] intro"));
}

void MainShell::openChatSearch()
{
    if (!m_keys)
        return;
    // The keys and the weak pointer are passed as coroutine parameters, so they outlive this call.
    // A search closed without a choice gives no peer and opens nothing.
    platform::spawn(
        [](QPointer<MainShell> self, IdentityKeys keys) -> QCoro::Task<void> {
            std::optional<QString> peer = co_await pushChatSearch(self, std::move(keys));
            if (self && peer)
                self->openChatWith(*peer);
        }(QPointer<MainShell>(this), *m_keys),
        QStringLiteral("[MainShell] chat search"));
}

void MainShell::onLockVisibilityChanged()
{
    m_intake->onLockVisibilityChanged();
}

// Carries an open profile or contacts page over when the window crosses the breakpoint. It runs
// one turn after buildOnce() noticed the crossing, so no route is pushed or popped in the middle
// of a build.
void MainShell::onLayoutModeChanged(bool twoPane)
{
    // The window may have crossed back already; that crossing comes next.
    if (!m_sized || isTwoPane() != twoPane)
        return;
    // Read before the profile card is opened or closed below, as either can change which route is
    // the active one.
    const bool contactsOpen = m_contactsRoute && m_contactsRoute->isActive();
    if (twoPane) {
        // In two panes the profile tab displays the chats, so its content has to come up as a
        // card. The tab id itself stays, and with it the way back to the profile page.
        if (m_tab == shell_tab::profile)
            openProfilePopup();
    } else if (m_profilePopup) {
        // The member is cleared at once and not when the closing ends. selectTab() then finds one
        // pane and really selects the profile page, where in two panes it would have opened the
        // card again.
        m_profilePopup->pop();
        m_profilePopup = nullptr;
        selectTab(shell_tab::profile);
    }
    if (contactsOpen && m_contactsPage) {
        // The page leaves the old route before it goes, so only the frame
        // around it changes.
        platform::ui::Route *old = m_contactsRoute;
        // Without a parent the page would count as a window of its own, so it is hidden first.
        // Taken out of the old route it survives that route's pop, and pushContactsRoute() finds
        // it through m_contactsPage and adopts it.
        m_contactsPage->hide();
        m_contactsPage->setParent(nullptr);
        m_contactsRoute = nullptr;
        old->pop();
        pushContactsRoute(twoPane);
    }
}

void MainShell::maybeOfferUpdate()
{
    platform::spawn(offerUpdate(), QStringLiteral("[MainShell] update offer"));
}

// At most one offer at a time, none while the settings check by hand or a
// lock screen shows, and none for a build the user has already seen.
QCoro::Task<void> MainShell::offerUpdate()
{
    const std::optional<UpdateInfo> update = UpdateCheck::available().value();
    // Start, resume, a changed update and the intake can all ask, also while a sheet is open. An
    // offer held back here is not queued; a later call asks again.
    if (!update || m_offeringUpdate || manualUpdateCheckActive().value() || LockScreen::isVisible())
        co_return;
    // Nothing waits between the test above and this line, so two calls cannot both pass. The mark
    // falls at once when the build is not to be offered, and otherwise when the sheet is done.
    const ShellMark offering(this, &MainShell::m_offeringUpdate);
    if (UpdateCheck::shouldOffer(*update)) {
        auto showing = m_sources.updateOffer(this, *update);
        co_await std::move(showing);
    }
}

void MainShell::openUpdateFromBanner()
{
    platform::spawn(showBannerUpdate(), QStringLiteral("[MainShell] update banner"));
}

// The banner stays after the offer was dismissed, so a click shows the sheet
// for that build again; one sheet at a time still holds.
QCoro::Task<void> MainShell::showBannerUpdate()
{
    // Unlike the automatic offer this one does not consult shouldOffer(), since the user asked for
    // it. It shares the mark with offerUpdate(), so a click during an open offer is ignored.
    const std::optional<UpdateInfo> update = UpdateCheck::available().value();
    if (!update || m_offeringUpdate)
        co_return;
    const ShellMark offering(this, &MainShell::m_offeringUpdate);
    auto showing = m_sources.updateOffer(this, *update);
    co_await std::move(showing);
}

std::function<void()> MainShell::overflowAction()
{
    return [this] {
        QPointer<MainShell> self(this);
        std::function<void()> onDelete;
        // Decided at the click: deleting is offered only while the chats page is active and its
        // list has entries.
        if (m_chatsActive->value() && m_selection->hasItems()) {
            QPointer<ListSelectionController> selection(m_selection);
            // The selection is looked up again when the entry is chosen, because the menu may have
            // stood open while the list changed. Either the controller or its action may be gone
            // by then, and the entry does nothing in that case.
            onDelete = [selection] {
                if (selection && selection->onEnter())
                    selection->onEnter()();
            };
        }
        platform::spawn(showShellOverflowMenu(
                            this,
                            [self] {
                                if (self)
                                    self->openContacts();
                            },
                            std::move(onDelete)),
                        QStringLiteral("[MainShell] overflow"));
    };
}

std::function<void()> MainShell::scanAction()
{
    // An empty function stands for no scanning. Whether the keys are there is part of the bar's
    // key, so the bar is made again with this action once they have loaded.
    if (!m_keys || !contactFlowCalls().scanSupported())
        return {};
    return [this] {
        QPointer<MainShell> self(this);
        platform::spawn(addContactFromQr(this, *m_keys,
                                         [self](const Contact &contact) {
                                             if (self)
                                                 self->openChatWith(contact.address);
                                         }),
                        QStringLiteral("[MainShell] scan"));
    };
}

std::optional<std::function<void()>> MainShell::chatSearchAction()
{
    return std::function<void()>([this] { openChatSearch(); });
}

void MainShell::onResumed()
{
    m_intake->scanClipboard();
    platform::spawn(UpdateCheck::onUsed(), QStringLiteral("[MainShell] update check"));
    // An offer held back earlier, for instance by the lock screen, gets another chance when the
    // program is used again.
    maybeOfferUpdate();
}

void MainShell::onInactive()
{
    platform::spawn(AutoBackupService::instance().onAppBackgrounded(), QStringLiteral("[AutoBackup] background save"));
}

std::optional<ChatsPageInputs> MainShell::chatsPageInputs()
{
    if (!m_keys)
        return std::nullopt;
    // Apart from the keys, the page receives raw pointers to objects of the shell. The destructor
    // relies on this order: pages first, then selection and pending values.
    return ChatsPageInputs{*m_keys,
                           m_chatsActive.get(),
                           m_pendingOpen.get(),
                           m_pendingShare.get(),
                           m_pendingPaste.get(),
                           m_selection,
                           [this] { openContacts(); }};
}

QWidget *MainShell::page(int tabId) const
{
    // Tab ids double as indexes of the stack. Help, id 4, lies past its four pages and gives null,
    // as does any id before the keys are loaded.
    if (!m_pages || tabId < 0 || tabId >= m_pages->count())
        return nullptr;
    return m_pages->widget(tabId);
}

void MainShell::buildPages()
{
    if (m_pages)
        return;
    // A page may ask for a rebuild while it is made (the chats page
    // publishes its selection): the shell builds once all of them stand.
    const QScopedValueRollback<bool> building(m_building, true);
    // The pages must be added in the order of the tab ids, profile 0, chats 1, data 2 and settings
    // 3, because buildOnce() and page() use the id as the index. The data page is made even while
    // its tab is hidden, or settings would slide to 2.
    m_pages = new QStackedWidget;
    QPointer<MainShell> self(this);
    const auto notes = [self] {
        if (self)
            self->openNotesChat();
    };
    m_pages->addWidget(new ProfileScreen(*m_keys, false, true, notes));
    m_pages->addWidget(makeChatsPage(*chatsPageInputs()));
    m_pages->addWidget(new DataScreen);
    m_pages->addWidget(new SettingsScreen(
        *m_keys, notes,
        [self] {
            if (self)
                self->openContacts();
        },
        [self](const QString &peer) {
            if (self)
                self->openChatWith(peer);
        }));
    m_body->addWidget(m_pages);
}

QWidget *MainShell::makeChatsPage(const ChatsPageInputs &inputs)
{
    return new ChatListScreen(ChatListScreenFields{inputs.keys, inputs.active, inputs.pendingOpen, inputs.pendingShare,
                                             inputs.pendingPaste, inputs.selection, inputs.openContacts});
}

bool MainShell::selectionMode() const
{
    // A selection counts only while the chats page is shown, so on another tab the bar keeps that
    // tab's own title and actions.
    return m_chatsActive->value() && m_selection->active();
}

QString MainShell::title(bool selection) const
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    if (selection)
        return l10n.selectedCount(m_selection->count());
    // Goes by the chosen tab, not the shown one. The two differ for the profile in two panes,
    // where the chats are shown and, once the keys are there, buildOnce() hides the bar.
    switch (m_tab) {
    case shell_tab::profile: return l10n.tabProfile();
    case shell_tab::chats: return l10n.tabChats();
    case shell_tab::data: return l10n.dataSection();
    case shell_tab::settings: return l10n.tabSettings();
    case shell_tab::help: return l10n.tabHelp();
    default: return QString();
    }
}

QList<NavDestination> MainShell::destinations(const QList<int> &visible) const
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    // These inputs have to match the ones buildOnce() puts into its key, since that key decides
    // whether this function runs. A badge input used here but absent there would leave old icons
    // on display.
    const BadgeInputs inputs{m_totalUnread, m_backupBadge, m_backupDanger, m_showDataTab,
                             updateOffered(UpdateCheck::available().value(), UpdateCheck::dismissedBuild().value())};
    QList<NavDestination> out;
    for (int id : visible) {
        const DestinationBadge badge = destinationBadge(id, inputs);
        switch (id) {
        case shell_tab::profile: {
            // The own picture, which follows the contacts' revision itself.
            const std::optional<QString> own = m_keys ? std::optional<QString>(m_keys->address()) : std::nullopt;
            // The picture takes no tint, so the factory ignores the colour it is given. Without
            // keys there is no address and the icon is made for none.
            out.append({[own](const QColor &) -> QWidget * { return ownerAvatarIcon(own); }, {}, l10n.tabProfile()});
            break;
        }
        case shell_tab::chats:
            out.append({badgedIcon(QStringLiteral("chat_bubble_outline"), badge),
                        badgedIcon(QStringLiteral("chat_bubble"), badge), l10n.tabChats()});
            break;
        case shell_tab::data:
            out.append({badgedIcon(QStringLiteral("storage"), badge), {}, l10n.dataSection()});
            break;
        case shell_tab::settings:
            out.append({badgedIcon(QStringLiteral("settings"), badge),
                        badgedIcon(QStringLiteral("settings_filled"), badge), l10n.tabSettings()});
            break;
        case shell_tab::help:
            out.append({facetkit::navIcon(QStringLiteral("help_outline")), {}, l10n.tabHelp()});
            break;
        default:
            break;
        }
    }
    return out;
}

QList<QWidget *> MainShell::barActions(bool selection)
{
    if (selection)
        return selectionBarActions(this, m_selection);
    if (!m_keys)
        return {};
    // Left empty unless the chats page is active, so the search is offered on that page alone.
    // buildOnce() sets that state before it comes here.
    std::optional<std::function<void()>> search;
    if (m_chatsActive->value())
        search = chatSearchAction();
    return screenBarActions(this, overflowAction(), scanAction(), std::move(search));
}

void MainShell::updateBanner()
{
    // The constructor makes this widget as an UpdateBanner and nothing replaces it, so the cast
    // holds.
    auto *banner = static_cast<UpdateBanner *>(m_banner);
    const std::optional<UpdateInfo> &update = UpdateCheck::available().value();
    if (!update) {
        banner->setVisible(false);
        return;
    }
    banner->showUpdate(*update, AppLocalizations::of(this));
}

void MainShell::rebuild()
{
    // The destructor deletes the adaptive shell and clears the pointer; a change that arrives
    // after that has nothing left to build.
    if (!m_shell)
        return;
    // A page may answer a change made by the build (the chats page becoming
    // active publishes its selection) with another change: that one is
    // built right after, never dropped.
    if (m_building) {
        m_rebuildAgain = true;
        return;
    }
    m_building = true;
    // Two passes are the usual case: the first makes the chats page active, its answer raises the
    // flag through a nested rebuild(), and the second builds with the new selection. The limit of
    // four stops pages that keep answering each other from holding the program here.
    constexpr int kMaxPasses = 4;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // Lowered before the pass, not after it, so that a request made during the pass is still
        // seen by the test below.
        m_rebuildAgain = false;
        buildOnce();
        if (!m_rebuildAgain)
            break;
    }
    m_building = false;
}

void MainShell::buildOnce()
{
    const bool twoPane = isTwoPane();
    // The mode is tracked from the first real size on; the size a widget
    // has before it is laid out says nothing.
    if (m_sized) {
        // The first sized build has no earlier mode to compare with and just records it, so
        // opening the window counts as no crossing. The mode is handed along by value, and
        // onLayoutModeChanged() compares it with the mode in force when it runs.
        if (m_lastTwoPane && *m_lastTwoPane != twoPane)
            QTimer::singleShot(0, this, [this, twoPane] { onLayoutModeChanged(twoPane); });
        m_lastTwoPane = twoPane;
    }
    const int shown = shownTab(m_tab, twoPane);

    if (m_keys) {
        // Loaded keys win over an error text, and with neither of them loading is still under way.
        m_body->setCurrentWidget(m_pages);
        m_pages->setCurrentIndex(shown);
    } else if (m_loadError) {
        m_errorLabel->setText(AppLocalizations::of(this).keysLoadError(*m_loadError));
        m_body->setCurrentWidget(m_errorLabel);
    } else {
        m_body->setCurrentWidget(m_spinnerPage);
    }
    const bool chatsActive = m_keys && shown == shell_tab::chats;
    // Set before the bar is worked out below, because selectionMode() and barActions() read this
    // value. Listeners may react at once; a rebuild they ask for becomes another pass.
    m_chatsActive->set(chatsActive);
    m_dropArea->setDropEnabled(m_keys.has_value() && !chatsActive);
    updateBanner();

    const bool selection = selectionMode();
    const QString barTitle = title(selection);
    const QList<int> visible = visibleTabs(m_showDataTab, m_showHelpTab);

    // Sums up what the destinations depend on, so unrelated changes leave the icon widgets alone.
    // With the data tab shown, help hidden and 3 unread chat messages it reads
    // 10|0/0/0|3/0/0|0/0/0|0/0/0, followed by the own address. Theme, language and direction are
    // not in it; their handlers clear it.
    QString destinationsKey = QString::number(m_showDataTab) + QString::number(m_showHelpTab);
    const BadgeInputs inputs{m_totalUnread, m_backupBadge, m_backupDanger, m_showDataTab,
                             updateOffered(UpdateCheck::available().value(), UpdateCheck::dismissedBuild().value())};
    for (int id : visible)
        destinationsKey += QLatin1Char('|') + badgeKey(destinationBadge(id, inputs));
    if (m_keys)
        destinationsKey += QLatin1Char('|') + m_keys->address();
    if (destinationsKey != m_destinationsKey) {
        m_destinationsKey = destinationsKey;
        m_shell->setDestinations(destinations(visible));
    }
    // Set on every pass and after the destinations, as the same tab can have a new position:
    // settings moves from 3 to 2 when the data tab is hidden.
    m_shell->setSelectedIndex(selectedDestination(visible, shown).value_or(-1));

    // The overflow menu offers deleting chats only while the list has some.
    const bool canDelete = chatsActive && m_selection->hasItems();
    // The title already contains the number of selected chats, so picking one more changes the
    // key. The remaining parts stand for the buttons that come and go.
    const QString barKey = QStringLiteral("%1|%2|%3|%4|%5")
                               .arg(barTitle)
                               .arg(selection)
                               .arg(m_keys.has_value())
                               .arg(chatsActive)
                               .arg(canDelete);
    // A new bar means new button widgets. Leaving them in place when nothing relevant changed
    // keeps, for example, a new unread count from replacing a button that is being pressed.
    if (barKey != m_barKey) {
        m_barKey = barKey;
        m_shell->setScreenBar(barTitle, barActions(selection),
                              selection ? selectionBarLeading(this, m_selection) : nullptr);
    }
    const bool settingsBeside = twoPane && shown == shell_tab::settings && m_keys;
    // Chats in two panes hide the bar and use the full width; in one pane they keep the bar but
    // still use the full width. Settings do the same as chats in two panes, while in one pane they
    // have the bar and a limited width, like the remaining pages.
    m_shell->setHideBar((chatsActive && twoPane) || settingsBeside);
    m_shell->setLimitBodyWidth(!(chatsActive || settingsBeside));
}

bool MainShell::isTwoPane() const
{
    // Hidden under a page, the shell is not laid out: the window's
    // navigator tells its width.
    const int shown = isVisible() || !m_rootNavigator ? width() : m_rootNavigator->width();
    // A width equal to the breakpoint already counts as two panes. Before the first show no
    // navigator is known and the shell's own width is used.
    return shown >= facetkit::st::adaptiveShell().breakpoint;
}

void MainShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Raised before the rebuild, so this very pass records the layout mode.
    m_sized = true;
    rebuild();
}

void MainShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_rootNavigator)
        return;
    // Looked up on showing and not in the constructor, where the shell may not yet sit inside a
    // navigator. When none is found the next show tries again; once found, the filter is installed
    // a single time.
    m_rootNavigator = platform::ui::Navigator::maybeOf(this, true);
    if (m_rootNavigator)
        m_rootNavigator->installEventFilter(this);
}

bool MainShell::eventFilter(QObject *watched, QEvent *event)
{
    // The navigator passes its new size on to its routes after this.
    if (watched == m_rootNavigator && event->type() == QEvent::Resize && !isVisible())
        QTimer::singleShot(0, this, [this] { rebuild(); });
    // The event is only observed, so it goes on to the navigator. While the shell is visible its
    // own resizeEvent() does this work instead.
    return QWidget::eventFilter(watched, event);
}

bool MainShell::event(QEvent *event)
{
    // Neither key mentions the direction, so both are cleared to have the icons and the bar made
    // again for the new side.
    if (event->type() == QEvent::LayoutDirectionChange) {
        m_barKey.clear();
        m_destinationsKey.clear();
        rebuild();
    }
    return QWidget::event(event);
}

} // namespace corvane
