/*
 * Filters the chats as the user types and hands back the picked peer, either as a page popped with
 * a result or embedded in another screen through callbacks. A load fills the chats and contacts,
 * and rebuildRows() derives the shown chats and their row widgets from these and the query. Store
 * revisions start a new load, while typing and theme changes rebuild from what is already held.
 * The search field keeps the keyboard focus throughout; an event filter on it turns the arrow
 * keys, Enter and Escape into moves, picks and closing. The free functions at the end open the
 * screen as a page or a dialog.
 */
#include "app/ui/chat/list/chat_search_screen.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/search_field.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style_bars.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/services/chat_store.h"
#include "app/services/secure_store.h"
#include "app/ui/chat/list/chat_list_item.h"
#include "app/ui/chat/chat_wording.h"
#include "app/ui/shared/root_pages.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace corvane {

namespace chat_search {

// Marks chats as taken by index, so the second pass can append the rest in their old order. With
// chats A, B, C and remembered C, X, A the result is C, A, B: X matches no chat and adds nothing.
QList<ChatSummary> mruFirst(const QList<ChatSummary> &chats, const QStringList &mru)
{
    if (mru.isEmpty())
        return chats;
    QList<ChatSummary> ordered;
    ordered.reserve(chats.size());
    QList<bool> taken(chats.size(), false);
    for (const QString &address : mru) {
        for (qsizetype i = 0; i < chats.size(); ++i) {
            if (!taken[i] && chats[i].peer == address) {
                taken[i] = true;
                ordered.append(chats[i]);
                break;
            }
        }
    }
    for (qsizetype i = 0; i < chats.size(); ++i) {
        if (!taken[i])
            ordered.append(chats[i]);
    }
    return ordered;
}

QList<ChatSummary> filtered(const QList<ChatSummary> &chats, const QString &query,
                            const std::function<QString(const ChatSummary &)> &titleFor)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return chats;
    QList<ChatSummary> out;
    for (const ChatSummary &chat : chats) {
        if (titleFor(chat).toLower().contains(q) || chat.lastText.toLower().contains(q))
            out.append(chat);
    }
    return out;
}

int stepActive(int active, int rows, int step)
{
    if (rows <= 0)
        return 0;
    // The remainder of a negative number is negative in C++, hence the second round: from row 0 of
    // 3, Up gives -1 % 3 = -1, then (-1 + 3) % 3 = 2, the last row.
    return (((active + step) % rows) + rows) % rows;
}

int clampActive(int active, int rows)
{
    // qBound needs a minimum no greater than its maximum, so zero rows, where the maximum would be
    // -1, is answered first.
    return rows <= 0 ? 0 : qBound(0, active, rows - 1);
}

} // namespace chat_search

// The address is read from m_options because the parameter has been moved from by then; this
// relies on m_options being declared before m_ownAddress.
ChatSearchScreen::ChatSearchScreen(ChatSearchScreenOptions options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_ownAddress(m_options.keys.address())
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    const facetkit::ChatListStyle &style = facetkit::st::chatList();
    const facetkit::BarStyle &bar = facetkit::st::bar();

    auto *barWidget = new QWidget(this);
    barWidget->setAutoFillBackground(true);
    QPalette barPalette = barWidget->palette();
    barPalette.setColor(QPalette::Window, facetkit::ListColors::background());
    barWidget->setPalette(barPalette);
    auto *barLayout = new QHBoxLayout(barWidget);
    barLayout->setContentsMargins(4, 0, 0, 0);
    barLayout->setSpacing(0);
    const QIcon leadingIcon = m_options.picker
                                  ? QIcon(facetkit::iconPixmap(QStringLiteral("close"), bar.iconSize, bar.icon.color()))
                                  : QIcon(); // the bar's back arrow
    auto *leading = new facetkit::BarIconButton(leadingIcon, l10n.close());
    leading->setObjectName(QStringLiteral("chatSearchClose"));
    connect(leading, &QAbstractButton::clicked, this, [this] { close(); });
    barLayout->addWidget(leading);
    m_field = new facetkit::AppBarSearchField(m_options.picker ? l10n.pickRecipientTitle() : l10n.search(), true);
    barLayout->addWidget(m_field, 1);
    barWidget->setMinimumHeight(facetkit::ScreenBar::kToolbarHeight);

    m_body = new QStackedWidget(this);
    m_nothingFound = new QLabel(l10n.nothingFound());
    m_nothingFound->setTextFormat(Qt::PlainText);
    m_nothingFound->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_nothingFound);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_list->setAutoFillBackground(true);
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Window, style.listBackground.color());
    m_list->setPalette(listPalette);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // This stretch stays the last item of the layout and pushes few rows to the top. rebuildRows()
    // inserts before it and clears down to it, so nothing may be added after it.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_body->addWidget(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(barWidget);
    layout->addWidget(m_body, 1);
    setAutoFillBackground(true);

    // The filter sees key presses before the line edit does, so the list can be driven while the
    // cursor stays in the text.
    m_field->lineEdit()->installEventFilter(this);
    connect(m_field->lineEdit(), &QLineEdit::textChanged, this, &ChatSearchScreen::onTextChanged);
    connect(&ChatStore::instance().revision(), &platform::Revision::changed, this, [this] { reload(); });
    connect(&SecureStore::instance().contactsRevision(), &platform::Revision::changed, this, [this] { reload(); });
    // Palettes hold resolved colours, so a theme change has to set the list's background again and
    // remake the separators, which rebuildRows() does.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, [this] {
        QPalette palette = m_list->palette();
        palette.setColor(QPalette::Window, facetkit::st::chatList().listBackground.color());
        m_list->setPalette(palette);
        rebuildRows();
    });
    // No chats are held yet, so this shows the nothing-found page until a load is applied;
    // isLoaded() tells the two cases apart.
    rebuildRows();
    reload();
}

ChatSearchScreen::~ChatSearchScreen() = default;

QLineEdit *ChatSearchScreen::searchEdit() const
{
    return m_field->lineEdit();
}

// Clamped on each read because a reload can shrink the list while m_active keeps its value: with
// m_active at 4 and 3 rows left, the active row is 2.
int ChatSearchScreen::activeRow() const
{
    return chat_search::clampActive(m_active, int(m_shown.size()));
}

bool ChatSearchScreen::showsNothingFound() const
{
    return m_body->currentWidget() == m_nothingFound;
}

void ChatSearchScreen::reload()
{
    platform::spawn(load(), QStringLiteral("[Chat] chats load"));
}

QCoro::Task<void> ChatSearchScreen::load()
{
    // The screen may be destroyed while the load is suspended. After the co_await, members are
    // reached through this pointer, and only once it has been checked.
    QPointer<ChatSearchScreen> self(this);
    const quint64 ticket = m_loads.next();
    // Copied before the suspension, so the code after it needn't read the options through the
    // screen.
    const bool picker = m_options.picker;
    auto loading = loadChatListOrLog(m_ownAddress);
    std::optional<ChatListData> data = co_await std::move(loading);
    // After a failure the list keeps what it showed; the next revision tries again.
    if (!data || !self || !self->m_loads.isLatest(ticket))
        co_return;
    // The remembered order is applied when a load arrives, not on each rebuild, so typing filters
    // the list without reordering it.
    if (picker)
        data->chats = chat_search::mruFirst(data->chats, AppFlags::recipientMru());
    self->m_chats = std::move(data->chats);
    self->m_contacts = std::move(data->contacts);
    self->m_loaded = true;
    self->rebuildRows();
}

QString ChatSearchScreen::titleFor(const ChatSummary &summary) const
{
    return chatTitle(this, m_contacts, m_ownAddress, summary.peer);
}

// Replaces all row widgets. Afterwards m_rows[i] shows m_shown[i], which the key handling relies
// on when it uses one index for both.
void ChatSearchScreen::rebuildRows()
{
    m_shown = chat_search::filtered(m_chats, m_query, [this](const ChatSummary &s) { return titleFor(s); });
    // Out of sight at once; deleted later, as a row's tap may be what
    // rebuilds the list.
    m_rows.clear();
    // Stops at one item to keep the trailing stretch. Deleting the layout item doesn't delete its
    // widget, so the widget is released separately.
    while (m_listLayout->count() > 1) {
        QLayoutItem *item = m_listLayout->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const facetkit::ChatListStyle &style = facetkit::st::chatList();
    const QString query = m_query.trimmed();
    const int active = activeRow();
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const ChatSummary &summary = m_shown[i];
        const QString peer = summary.peer;
        ChatListItemOptions options;
        options.summary = summary;
        options.title = titleFor(summary);
        options.query = query;
        options.isSelf = peer == m_ownAddress;
        // The pick waits for the next pass of the event loop, so the row's tap handler has
        // returned before the screen may close. The peer is captured by value because a rebuild
        // replaces m_shown, and the timer's context drops the call if the screen is gone.
        options.onTap = [this, peer] { QTimer::singleShot(0, this, [this, peer] { pick(peer); }); };
        options.highlighted = i == active;
        auto *row = new ChatListItem(std::move(options), m_list);
        // A separator goes in before every row but the first. Layout positions therefore differ
        // from row numbers; use m_rows to find a row.
        if (i > 0) {
            auto *separator = new QWidget(m_list);
            separator->setFixedHeight(style.separatorHeight);
            separator->setAutoFillBackground(true);
            QPalette palette = separator->palette();
            palette.setColor(QPalette::Window, style.separator.color());
            separator->setPalette(palette);
            m_listLayout->insertWidget(m_listLayout->count() - 1, separator);
        }
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        m_rows.append(row);
    }
    m_body->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget *>(m_nothingFound) : m_scroll);
}

// Ends the screen at most once when it is a page: a second tap already queued finds m_closed set
// and does nothing. An embedded screen never sets the flag, so its owner can receive further
// picks.
void ChatSearchScreen::pick(const QString &peer)
{
    if (m_closed)
        return;
    if (m_options.picker) {
        try {
            AppFlags::bumpRecipientMru(peer);
        } catch (...) {
            // The pick still goes through; only its place in the order is lost.
            platform::logFailure(QStringLiteral("[Chat] recipient order save"), std::current_exception());
        }
    }
    if (m_options.embedded) {
        if (m_options.onPicked)
            m_options.onPicked(peer);
        return;
    }
    // The flag is set only when there is a route to pop; without one the screen stays usable.
    if (platform::ui::Route *route = platform::ui::Route::of(this)) {
        m_closed = true;
        route->pop(peer);
    }
}

void ChatSearchScreen::close()
{
    if (m_closed)
        return;
    if (m_options.embedded) {
        if (m_options.onClose)
            m_options.onClose();
        return;
    }
    if (platform::ui::Route *route = platform::ui::Route::of(this)) {
        m_closed = true;
        // Popping without a value is what the awaiting caller sees as no pick.
        route->pop();
    }
}

// New text starts again at the first row, whereas a reload leaves m_active alone.
void ChatSearchScreen::onTextChanged(const QString &text)
{
    m_query = text;
    m_active = 0;
    rebuildRows();
}

bool ChatSearchScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->lineEdit() && event->type() == QEvent::KeyPress)
        return handleSearchKey(static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

// Returning true keeps the key from the line edit; other keys return false and edit the text as
// usual.
bool ChatSearchScreen::handleSearchKey(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key != Qt::Key_Down && key != Qt::Key_Up && key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    const int rows = int(m_shown.size());
    // Arrows and Enter are swallowed even with no rows, so they do nothing instead of reaching the
    // field.
    if (rows == 0)
        return true;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        pick(m_shown[activeRow()].peer);
        return true;
    }
    // Read before the move, so the old highlight can be taken off. Only two rows change, and no
    // rebuild is needed.
    const int previous = activeRow();
    m_active = chat_search::stepActive(m_active, rows, key == Qt::Key_Down ? 1 : -1);
    if (previous < m_rows.size())
        m_rows[previous]->setHighlighted(false);
    m_rows[activeRow()]->setHighlighted(true);
    ensureActiveVisible();
    return true;
}

// Scrolls by the least amount that brings the active row fully into view, and not at all if it
// already is.
void ChatSearchScreen::ensureActiveVisible()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int active = activeRow();
    if (active >= m_rows.size())
        return;
    // The row's own place: rows grow with the text size.
    const QRect row = m_rows[active]->geometry();
    // Row geometry is relative to the scrolled widget, as is the scroll value. QRect::bottom() is
    // the last pixel inside, hence the + 1: a row at 300 with height 60 ends at 360, so a 200 high
    // viewport at offset 100 moves to 160.
    const int offset = bar->value();
    const int viewport = m_scroll->viewport()->height();
    int target = offset;
    if (row.top() < offset)
        target = row.top();
    else if (row.bottom() + 1 > offset + viewport)
        target = row.bottom() + 1 - viewport;
    else
        return;
    target = qBound(bar->minimum(), target, bar->maximum());
    // Two animations would both write to the scroll bar. The stopped one deletes itself, and the
    // QPointer then turns null; the new one starts from the offset reached so far.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    if (!platform::ui::Navigator::animationsEnabled()) {
        bar->setValue(target);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(offset);
    animation->setEndValue(target);
    animation->setDuration(facetkit::st::chatList().scrollMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, bar, [bar](const QVariant &v) { bar->setValue(v.toInt()); });
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ChatSearchScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    // Focus is taken on the first show only, so showing the screen again doesn't pull it from
    // elsewhere. The zero timer delays it until the show event has been handled.
    m_focusedOnce = true;
    QTimer::singleShot(0, this, [this] { m_field->lineEdit()->setFocus(Qt::OtherFocusReason); });
}

namespace {

// Makes the route the parent of the content, so the screen is destroyed with its page, and names
// the search field as the initial focus.
platform::ui::Route *searchPage(QWidget *content)
{
    auto *route = new platform::ui::Route(platform::ui::RouteKind::page, content);
    content->setParent(route);
    if (auto *search = qobject_cast<ChatSearchScreen *>(content))
        route->setInitialFocus(search->searchEdit());
    return route;
}

} // namespace

// Picks the dialog or the sliding page once, from the layout at the time of opening, and suspends
// until that route is popped.
QCoro::Task<std::optional<QString>> showChatRecipientPicker(QWidget *context, IdentityKeys keys)
{
    platform::ui::Navigator *navigator = rootNavigator();
    if (!navigator)
        navigator = platform::ui::Navigator::of(context, true);
    ChatSearchScreenOptions options{std::move(keys)};
    options.picker = true;
    platform::ui::Route *route = nullptr;
    if (facetkit::twoPaneLayout(context)) {
        // The builder captures the options by value, since it makes the screen from its own copy
        // whenever the route calls it.
        route = facetkit::centeredSheetDialogRoute(
            [options](QWidget *) { return new ChatSearchScreen(options); }, context);
    } else {
        route = searchPage(new ChatSearchScreen(options));
        platform::ui::RouteTransition transition;
        transition.style = platform::ui::TransitionStyle::slideUp;
        route->setTransition(transition);
    }
    co_return co_await navigator->push<QString>(route);
}

// Leaves the picker option off, so the chats keep the store's order and a pick isn't remembered.
QCoro::Task<std::optional<QString>> pushChatSearch(QWidget *context, IdentityKeys keys)
{
    platform::ui::Navigator *navigator = platform::ui::Navigator::of(context);
    ChatSearchScreenOptions options{std::move(keys)};
    co_return co_await navigator->push<QString>(searchPage(new ChatSearchScreen(options)));
}

} // namespace corvane
