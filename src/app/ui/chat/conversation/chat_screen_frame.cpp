/*
 * Draws the parts around a conversation: a bar on top and, below it, a text scale area holding a
 * drop target, which holds the body with wallpaper, message area and one bottom widget. The owner
 * pushes state in through setters and gets clicks back through callbacks. The bar is thrown away
 * and rebuilt whenever its state changes, so pointers to its controls last only until then. Body,
 * message area and composer stay and only swap what they hold, and most of their setters compare
 * with the present value first, so that repeated calls cost little.
 */
#include "app/ui/chat/conversation/chat_screen_frame.h"

#include "app/facetkit/bars.h"
#include "app/facetkit/buttons.h"
#include "app/facetkit/chat_composer.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/matrix_wallpaper.h"
#include "app/facetkit/search_field.h"
#include "app/facetkit/style_bars.h"
#include "app/facetkit/style_buttons.h"
#include "app/facetkit/text_scale.h"
#include "app/facetkit/tokens.h"
#include "app/facetkit/voice_recording_overlay.h"
#include "app/generated/app_localizations.h"
#include "app/l10n/follow_language.h"
#include "app/lexcheck/app_spelling.h"
#include "app/lexcheck/focus_node.h"
#include "app/lexcheck/spell_composer_engine.h"
#include "app/ui/chat/conversation/chat_screen_send.h"
#include "app/ui/chat/intake/file_drop_target.h"
#include "app/ui/shared/settings_scope.h"
#include "app/ui/shared/list_selection_controller.h"
#include "app/ui/shared/peer_avatar.h"
#include "platform/core/spawn.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/spell_check_highlighter.h"
#include "platform/ui/text_controller.h"
#include "platform/ui/text_scale.h"

#include <QApplication>
#include <QStyle>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace corvane {

// Selection wins over search: with both flags set the answer is selecting, so a caller that wants
// the search bar must end the selection first.
ChatBarMode chatBarMode(bool selecting, bool searching)
{
    if (selecting)
        return ChatBarMode::selecting;
    return searching ? ChatBarMode::searching : ChatBarMode::normal;
}

// Before the contacts have loaded the peer would look like a stranger, so the strip stays away
// until then: (false, false, false) gives false, (false, true, false) gives true.
bool showAddContactStrip(bool isNotes, bool contactsLoaded, bool peerIsContact)
{
    return !isNotes && contactsLoaded && !peerIsContact;
}

// Says yes once in the life of the object. A no leaves m_scheduled unset, so a call in a narrow
// window does not use up the chance and a later one with room for two panes still gets its yes.
bool PaneMigration::shouldSchedule(bool embedded, bool hasTarget, bool twoPane)
{
    if (m_scheduled || embedded || !hasTarget || !twoPane)
        return false;
    m_scheduled = true;
    return true;
}

namespace {

QPixmap tintedIcon(const QString &name, int size, const ColorSpec &color, const QWidget *context)
{
    return facetkit::iconPixmap(name, size, color.color(), context->layoutDirection(), context->devicePixelRatioF());
}

QIcon barIcon(const QString &name, const QWidget *context)
{
    const facetkit::BarStyle &bar = facetkit::st::bar();
    return QIcon(tintedIcon(name, bar.iconSize, bar.icon, context));
}

} // namespace

// ---- title control ----

ChatTitleControl::ChatTitleControl(bool isNotes, const QString &peer, const QString &title,
                                   const ChatFrameStyle &style, QWidget *parent)
    : QAbstractButton(parent), m_style(style), m_title(title)
{
    setObjectName(QStringLiteral("chatTitleControl"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    m_avatar = chatAvatar(isNotes, peer, title, style.avatarRadius, this);
    // The avatar and both labels let the mouse through, so a press on them is a press on the
    // button as a whole.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A button's children would inherit its ButtonText role.
    m_label->setForegroundRole(QPalette::WindowText);
    platform::ui::TextScale::setTextRole(m_label, style.titleRole);
    // The title's width follows its font, which the chat's text scale sets
    // on the label alone.
    m_label->installEventFilter(this);
    m_expand = new QLabel(this);
    m_expand->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A null event stands for no event in particular and applies colours, chevron and layout at
    // once.
    changeEvent(nullptr);
}

void ChatTitleControl::setInteractive(bool interactive)
{
    m_interactive = interactive;
    // Without a preview the mouse passes through the control to what lies behind it, and Tab skips
    // it. The changeEvent(nullptr) below redraws the chevron in its dimmed form.
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    changeEvent(nullptr);
    update();
}

void ChatTitleControl::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    m_avatar->setPeer(m_avatar->peer(), title);
    // The label's text is set in here and not by this method, because the new title must first be
    // cut to the room there is.
    layoutParts();
    updateGeometry();
}

QSize ChatTitleControl::sizeHint() const
{
    const QMargins &pad = m_style.titlePadding;
    const QSize avatar = m_avatar->sizeHint();
    // Measured on the full title and not on the label, whose text may be cut short; otherwise a
    // control once squeezed would not ask for its width back. The extra pixel is the same one
    // layoutParts() adds.
    const int text = m_label->fontMetrics().horizontalAdvance(m_title) + 1;
    const int height = std::max({avatar.height(), m_label->sizeHint().height(), m_style.expandIconSize});
    return {pad.left() + avatar.width() + m_style.titleGap + text + m_style.titleGap / 2 + m_style.expandIconSize
                + pad.right(),
            pad.top() + height + pad.bottom()};
}

QSize ChatTitleControl::minimumSizeHint() const
{
    const QMargins &pad = m_style.titlePadding;
    const QSize avatar = m_avatar->sizeHint();
    // Leaves the title no room at all, so a narrow bar can squeeze it down to avatar and chevron.
    // With no padding, an avatar of 40, a gap of 8 and an icon of 20 it is 68, where layoutParts()
    // gets 68 - 48 - 4 - 20 = -4 and takes 0.
    return {pad.left() + avatar.width() + m_style.titleGap + m_style.expandIconSize + pad.right(),
            sizeHint().height()};
}

bool ChatTitleControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label && event->type() == QEvent::FontChange) {
        updateGeometry();
        layoutParts();
    }
    return QAbstractButton::eventFilter(watched, event);
}

void ChatTitleControl::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    layoutParts();
}

void ChatTitleControl::changeEvent(QEvent *event)
{
    if (event)
        QAbstractButton::changeEvent(event);
    // Goes on for a null event and for the four kinds that affect what is drawn: colours, reading
    // direction, enabled state and font. The icon is a finished picture, so a new colour or
    // direction needs a new one.
    if (event && event->type() != QEvent::PaletteChange && event->type() != QEvent::LayoutDirectionChange
        && event->type() != QEvent::EnabledChange && event->type() != QEvent::FontChange)
        return;
    facetkit::setTextColor(m_label, m_style.titleText.color());
    // Without a peer preview to open, the chevron is drawn disabled, so the
    // title does not promise a menu.
    const facetkit::ColorSpec chevron =
        m_interactive ? m_style.expandIcon
                      : m_style.expandIcon.withAlpha(m_style.expandIcon.alpha * facetkit::st::stateAlphas().disabledContent);
    m_expand->setPixmap(tintedIcon(QStringLiteral("expand_more"), m_style.expandIconSize, chevron, this));
    layoutParts();
}

void ChatTitleControl::layoutParts()
{
    const QRect inner = rect().marginsRemoved(m_style.titlePadding);
    const QSize avatar = m_avatar->sizeHint();
    const int iconSide = m_style.expandIconSize;
    const int labelHeight = m_label->sizeHint().height();
    int x = inner.left();
    // Positions are worked out from left to right and mirrored here for right-to-left languages:
    // in a control 200 wide, a part at 10 with width 40 ends up at 150.
    const auto place = [this, &inner](QWidget *w, int left, int width, int height) {
        QRect r(left, inner.top() + (inner.height() - height) / 2, width, height);
        w->setGeometry(QStyle::visualRect(layoutDirection(), rect(), r));
    };
    place(m_avatar, x, avatar.width(), avatar.height());
    x += avatar.width() + m_style.titleGap;
    // QRect::right() is one less than left plus width, hence the + 1. For an inner area from 0
    // with width 200, x at 48, a gap of 8 and an icon of 20 this leaves 200 - 48 - 4 - 20 = 128
    // for the title, and less than nothing becomes 0.
    const int available = std::max(0, inner.right() + 1 - x - m_style.titleGap / 2 - iconSide);
    const QString shown = m_label->fontMetrics().elidedText(m_title, Qt::ElideRight, available);
    m_label->setText(shown);
    // The label is only as wide as the text shown, so the chevron follows the title closely
    // instead of standing at the far edge.
    const int textWidth = std::min(available, m_label->fontMetrics().horizontalAdvance(shown) + 1);
    place(m_label, x, textWidth, labelHeight);
    x += textWidth + m_style.titleGap / 2;
    place(m_expand, x, iconSide, iconSide);
}

void ChatTitleControl::paintEvent(QPaintEvent *)
{
    if (!m_interactive)
        return;
    const qreal alpha = m_style.titleStates.overlay(isDown(), hasFocus(), underMouse() && isEnabled());
    if (alpha <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_style.titleRadius, m_style.titleRadius);
    painter.fillPath(path, facetkit::faded(m_style.titleOverlay.color(), alpha));
}

// ---- app bar ----

ChatAppBar::ChatAppBar(ChatBarActions actions, const ChatFrameStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("chatAppBar"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_searchField = new facetkit::AppBarSearchField(l10n.search(), true);
    m_searchField->setObjectName(QStringLiteral("chatSearchField"));
    m_searchField->hide();
    m_searchField->setParent(this);
    m_searchField->lineEdit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    followLanguage(this, [this] {
        m_searchField->lineEdit()->setPlaceholderText(AppLocalizations::of(this).search());
        if (m_built)
            rebuild();
    });
}

QLineEdit *ChatAppBar::searchEdit() const
{
    return m_searchField->lineEdit();
}

void ChatAppBar::setState(const ChatBarState &state)
{
    // m_built lets the very first state through even if it equals the default one, since there is
    // no bar yet.
    if (m_built && state == m_state)
        return;
    m_state = state;
    rebuild();
}

void ChatAppBar::rebuild()
{
    m_built = true;
    // The search field outlives every bar.
    m_searchField->hide();
    // Taking the field back here keeps it alive: as a child of the search bar it would be deleted
    // along with it below.
    m_searchField->setParent(this);
    QWidget *bar = nullptr;
    switch (m_state.mode) {
    case ChatBarMode::normal:
        bar = buildNormalBar();
        break;
    case ChatBarMode::searching:
        bar = buildSearchBar();
        break;
    case ChatBarMode::selecting:
        bar = buildSelectionBar();
        break;
    }
    if (m_bar) {
        m_layout->removeWidget(m_bar);
        m_bar->hide();
        // Deleted later and not at once, because the rebuild may have been started by a click on a
        // button of this very bar, which is still handling it.
        m_bar->deleteLater();
    }
    m_bar = bar;
    m_layout->addWidget(bar);
    if (m_state.mode == ChatBarMode::searching) {
        // A change of parent hides a widget, so the field is shown again here, and it gets the
        // focus once it is part of the new bar.
        m_searchField->show();
        m_searchField->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *ChatAppBar::buildNormalBar()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *title = new ChatTitleControl(m_state.isNotes, m_state.peer, m_state.title, m_style);
    title->setInteractive(bool(m_actions.previewPeer));
    if (m_actions.previewPeer)
        connect(title, &QAbstractButton::clicked, this, [this] { m_actions.previewPeer(); });
    m_titleControl = title;

    auto *search = new facetkit::BarIconButton(barIcon(QStringLiteral("search"), this), l10n.search());
    search->setObjectName(QStringLiteral("chatSearchButton"));
    search->setEnabled(bool(m_actions.openSearch));
    connect(search, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openSearch)
            m_actions.openSearch();
    });
    m_searchButton = search;

    auto *more = new facetkit::BarIconButton(barIcon(QStringLiteral("more_vert"), this));
    more->setObjectName(QStringLiteral("chatMoreButton"));
    more->setEnabled(bool(m_actions.showChatMenu));
    if (m_actions.showChatMenu)
        connect(more, &QAbstractButton::clicked, this, [this] { m_actions.showChatMenu(); });
    m_moreButton = more;

    QWidget *strip = nullptr;
    m_addContact = nullptr;
    if (m_state.showStrip) {
        strip = new QWidget;
        strip->setObjectName(QStringLiteral("addContactStrip"));
        strip->setFixedHeight(m_style.stripHeight);
        auto *stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(m_style.stripPadding);
        auto *add = new facetkit::PrimaryButton(l10n.addToContacts());
        add->setObjectName(QStringLiteral("addContactButton"));
        add->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("person_add"), facetkit::st::primaryButton().iconSize,
                                                facetkit::st::primaryButton().content.color(),
                                                layoutDirection())));
        add->setIconPosition(facetkit::PrimaryButtonIconPosition::left);
        add->setMargin(QMargins());
        if (m_actions.addToContacts)
            add->setAction([this] { m_actions.addToContacts(); });
        else
            add->clearAction();
        stripLayout->addWidget(add);
        m_addContact = add;
    }

    facetkit::ScreenBarOptions options;
    options.titleWidget = title;
    options.centerTitle = false;
    options.actions = {search, more};
    options.bottom = strip;
    return facetkit::appScreenBar(m_state.title, options);
}

QWidget *ChatAppBar::buildSearchBar()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *close = new facetkit::BarIconButton(barIcon(QStringLiteral("close"), this), l10n.close());
    close->setObjectName(QStringLiteral("chatSearchClose"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_actions.closeSearch)
            m_actions.closeSearch();
    });
    // These controls belong to the bar being replaced and have no counterpart in this one.
    m_titleControl = nullptr;
    m_searchButton = nullptr;
    m_moreButton = nullptr;
    m_addContact = nullptr;
    facetkit::ScreenBarOptions options;
    // The bar only borrows the field; rebuild() takes it back before the bar is deleted.
    options.titleWidget = m_searchField;
    options.leading = close;
    options.automaticallyImplyLeading = false;
    facetkit::ScreenBar *bar = facetkit::appScreenBar(QString(), options);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, m_style.searchBackground.color());
    bar->setPalette(palette);
    return bar;
}

QWidget *ChatAppBar::buildSelectionBar()
{
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_titleControl = nullptr;
    m_searchButton = nullptr;
    m_moreButton = nullptr;
    m_addContact = nullptr;
    facetkit::ScreenBarOptions options;
    options.automaticallyImplyLeading = false;
    if (m_state.selection) {
        options.leading = selectionBarLeading(this, m_state.selection);
        options.actions = selectionBarActions(this, m_state.selection, false);
    }
    return facetkit::appScreenBar(l10n.selectedCount(m_state.selectedCount), options);
}

// ---- message area ----

ChatMessageArea::ChatMessageArea(const ChatFrameStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chatMessageArea"));
    m_animation->setDuration(style.accessoryMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    // Each step of the animation stores its height and lays the row out again, so
    // m_accessoryHeight is the height shown, not the one aimed at.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_accessoryHeight = value.toInt();
        place();
    });
}

void ChatMessageArea::setList(QWidget *list)
{
    if (list == m_list)
        return;
    // The list before it is only hidden: it stays a child of the area and is not deleted.
    if (m_list)
        m_list->hide();
    m_list = list;
    if (list) {
        // setParent() hides the list, so it is shown again; lower() keeps it beneath the accessory
        // row.
        list->setParent(this);
        list->show();
        list->lower();
    }
    place();
}

void ChatMessageArea::setAccessory(QWidget *row)
{
    if (row == m_accessory)
        return;
    // The area owns the row it is given and deletes it when another or none takes its place, so a
    // row must not be handed in again after that.
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = row;
    if (row) {
        row->setParent(this);
        row->setAttribute(Qt::WA_TranslucentBackground);
        row->show();
        row->raise();
    }
    animateTo(row ? accessoryHeightFor(row) : 0);
}

// A row that wraps (the format toolbar's chips) gets the height of its lines
// at the area's width.
int ChatMessageArea::accessoryHeightFor(const QWidget *row) const
{
    // Before the first layout the width may be 0 and says nothing about line breaks, so the size
    // hint serves instead. A hint of 40 under a minimum height of 48 gives 48.
    const int height =
        row->hasHeightForWidth() && width() > 0 ? row->heightForWidth(width()) : row->sizeHint().height();
    return std::max(height, row->minimumHeight());
}

void ChatMessageArea::animateTo(int height)
{
    m_animation->stop();
    if (!isVisible() || m_style.accessoryMs <= 0) {
        m_accessoryHeight = height;
        place();
        return;
    }
    // Starts from the height shown at the moment: a row closed while it stands at 30 of 48 goes
    // from 30 to 0 without a jump.
    m_animation->setStartValue(m_accessoryHeight);
    m_animation->setEndValue(height);
    m_animation->start();
}

void ChatMessageArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a new width can change the line breaks. While the animation runs its goal is moved and
    // it goes on to the new height; at rest the height is set directly.
    if (m_accessory && event->size().width() != event->oldSize().width()) {
        const int height = accessoryHeightFor(m_accessory);
        if (m_animation->state() == QAbstractAnimation::Running)
            m_animation->setEndValue(height);
        else
            m_accessoryHeight = height;
    }
    place();
}

void ChatMessageArea::place()
{
    // The list keeps the full area and the row lies over its lower end, so opening the row does
    // not shrink the list. In an area 600 high a row of 48 starts at 552.
    if (m_list)
        m_list->setGeometry(rect());
    if (m_accessory)
        m_accessory->setGeometry(0, height() - m_accessoryHeight, width(), m_accessoryHeight);
}

// ---- body ----

ChatBody::ChatBody(const ChatFrameStyle &style, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatBody"));
    // Created before the column, the wallpaper lies beneath it; the two share the same rectangle,
    // which resizeEvent() sets, as no layout holds them.
    m_wallpaper = new facetkit::MatrixWallpaper(this);
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_area = new ChatMessageArea(style);
    m_columnLayout->addWidget(m_area, 1);
}

// The widget taken out is hidden but stays a child of the column, so its owner can put it back
// later with its contents. Null leaves the whole column to the message area.
void ChatBody::setBottom(QWidget *bottom)
{
    if (bottom == m_bottom)
        return;
    if (m_bottom) {
        m_columnLayout->removeWidget(m_bottom);
        m_bottom->hide();
    }
    m_bottom = bottom;
    if (bottom) {
        bottom->setParent(m_column);
        m_columnLayout->addWidget(bottom);
        bottom->show();
    }
}

void ChatBody::mousePressEvent(QMouseEvent *event)
{
    // Reached only by presses that no control took.
    if (QWidget *focus = QApplication::focusWidget(); focus && focus->window() == window())
        focus->clearFocus();
    event->accept();
}

void ChatBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_wallpaper->setGeometry(rect());
    m_column->setGeometry(rect());
}

// ---- frame ----

ChatScreenFrame::ChatScreenFrame(ChatBarActions actions, DropHandler onDrop, const ChatFrameStyle &style,
                                 QWidget *parent)
    : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("chatScreenFrame"));
    const AppLocalizations &l10n = AppLocalizations::of(this);
    m_appBar = new ChatAppBar(std::move(actions), style);
    m_body = new ChatBody(style);
    // From the inside out: the drop target wraps the body and the scale area wraps the drop
    // target. The bar stands outside, so the chat's text scale does not reach it.
    m_drop = new FileDropTarget(m_body, std::move(onDrop), l10n.dropFileHint(), true);
    followLanguage(this, [this] { m_drop->setHint(AppLocalizations::of(this).dropFileHint()); });
    m_scaleArea = new facetkit::TextScaleArea(false, 1.0, 1.0, m_drop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(m_scaleArea, 1);
}

ChatMessageArea *ChatScreenFrame::messageArea() const
{
    return m_body->messageArea();
}

void ChatScreenFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The scope is looked up from this widget, which may have no parent yet when it is built, so
    // the lookup waits for the show and is repeated at each one.
    followSettings();
}

void ChatScreenFrame::followSettings()
{
    CorvaneSettingsScope *scope = CorvaneSettingsScope::maybeOf(this);
    if (scope != m_settings) {
        // The old scope is let go before the new one is connected, so a scope left behind can no
        // longer change the text size here. The same scope found again keeps its one connection.
        disconnect(m_settingsConnection);
        m_settings = scope;
        if (scope)
            m_settingsConnection =
                connect(scope, &CorvaneSettingsScope::changed, this, [this] { applySettings(); });
    }
    applySettings();
}

void ChatScreenFrame::applySettings()
{
    const auto *scope = qobject_cast<const CorvaneSettingsScope *>(m_settings.data());
    if (!scope) {
        m_scaleArea->setScales(false, 1.0, 1.0);
        return;
    }
    m_scaleArea->setScales(scope->chatTextScaleOn(), scope->textScale(), scope->chatTextScale());
}

void ChatScreenFrame::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_style.background.color());
}

// ---- edit banner ----

ChatEditBanner::ChatEditBanner(std::function<void()> onCancel, const ChatFrameStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style)
{
    setObjectName(QStringLiteral("chatEditBanner"));
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(style.editPadding);
    layout->setSpacing(style.editGap);
    m_icon = new QLabel;
    m_text = new QLabel(l10n.editingMessage());
    m_text->setTextFormat(Qt::PlainText);
    platform::ui::TextScale::setTextRole(m_text, style.editTextRole);
    // The icon is left empty here and filled in by applyColors(), which has to wait until all
    // three parts exist.
    auto *cancel = new facetkit::BarIconButton(QIcon(), l10n.cancel(), true);
    cancel->setObjectName(QStringLiteral("chatEditCancel"));
    connect(cancel, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    m_cancel = cancel;
    layout->addWidget(m_icon);
    layout->addWidget(m_text, 1);
    layout->addWidget(cancel);
    applyColors();
    followLanguage(this, [this] {
        const AppLocalizations &now = AppLocalizations::of(this);
        m_text->setText(now.editingMessage());
        platform::ui::setPlainToolTip(m_cancel, now.cancel());
        m_cancel->setAccessibleName(now.cancel());
    });
}

void ChatEditBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        applyColors();
}

void ChatEditBanner::applyColors()
{
    const QColor content = m_style.editContent.color();
    m_icon->setPixmap(facetkit::iconPixmap(QStringLiteral("edit"), m_style.editIconSize, content, layoutDirection(),
                                           devicePixelRatioF()));
    facetkit::setTextColor(m_text, content);
    m_cancel->setIcon(QIcon(facetkit::iconPixmap(QStringLiteral("close"), m_style.editIconSize, content,
                                                 layoutDirection(), devicePixelRatioF())));
}

// ---- composer ----

ChatComposerPanel::ChatComposerPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatComposerPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_composer = new facetkit::ChatComposer();
    layout->addWidget(m_composer);

    const auto retext = [this] {
        const AppLocalizations &now = AppLocalizations::of(this);
        m_composer->setHint(now.messageHint());
        m_composer->setEmojiTooltip(now.chatComposerEmojiButton());
        m_composer->setAttachTooltip(now.attachFileTooltip());
        m_composer->setSendTooltip(now.encryptTooltip());
    };
    retext();
    followLanguage(this, retext);
    m_composer->setSendIcon(QStringLiteral("arrow_upward"));
    // The chat's chrome gives the emoji, attach and action buttons their
    // actions; until then the send circle shows.
    m_composer->setOnEmoji({});
    m_composer->setOnAttach({});
    m_composer->setActionButton(nullptr);
    m_composer->setVoiceOverlay(nullptr);

    // The order counts: the spell engine needs the focus node, and the highlighter takes its check
    // function from the engine.
    m_focus = new lexcheck::FocusNode(QStringLiteral("chat-composer"), this);
    m_focus->attach(m_composer->field());
    m_spell = lexcheck::createAppSpellComposerEngine(m_composer->controller(), m_focus, this);
    new platform::ui::SpellCheckHighlighter(m_composer->field(),
                                            m_spell->service().checkFunction(lexcheck::appSpellLocale));
    m_composer->setKeyHook(
        [this](QWidget *field, const platform::ui::KeyEvent &event) { return handleComposerKey(field, event); });

    // The buttons are brought up to date before the signal goes out, so listeners find them
    // settled. Focus and spell changes only signal, since refresh() depends on neither.
    connect(m_composer->field(), &QPlainTextEdit::textChanged, this, [this] {
        refresh();
        Q_EMIT composerChanged();
    });
    connect(m_focus, &lexcheck::FocusNode::focusChanged, this, &ChatComposerPanel::composerChanged);
    connect(m_spell, &lexcheck::SpellComposerEngine::changed, this, &ChatComposerPanel::composerChanged);
    refresh();
}

ChatComposerPanel::~ChatComposerPanel()
{
    // The panel's children are deleted only after this body, so the engine is shut down while the
    // field it works on still exists.
    if (m_spell)
        m_spell->dispose();
}

QString ChatComposerPanel::text() const
{
    return m_composer->controller()->text();
}

// Puts the caret behind the last character: for "abc" it stands at 3.
void ChatComposerPanel::setText(const QString &text)
{
    m_composer->controller()->setValue(
        platform::ui::TextValue{text, platform::ui::TextSelection::collapsed(int(text.size()))});
}

void ChatComposerPanel::clear()
{
    m_composer->controller()->setValue(platform::ui::TextValue{});
}

void ChatComposerPanel::focusComposer()
{
    m_focus->requestFocus();
}

void ChatComposerPanel::setOnSend(std::function<void()> send)
{
    m_composer->setOnSend(std::move(send));
}

void ChatComposerPanel::setActionButton(QWidget *button)
{
    m_actionButton = button;
    refresh();
}

void ChatComposerPanel::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    refresh();
}

void ChatComposerPanel::setEditing(bool editing, std::function<void()> onCancel)
{
    // The banner itself is the flag, so a repeated call changes nothing and its onCancel is
    // dropped; the callback in use is the one that came when the banner was built.
    if (editing == bool(m_editBanner))
        return;
    if (editing) {
        m_editBanner = new ChatEditBanner(std::move(onCancel));
        m_composer->setHeader(m_editBanner);
    } else {
        m_composer->setHeader(nullptr);
        m_editBanner = nullptr;
    }
}

bool ChatComposerPanel::handleComposerKey(QWidget *, const platform::ui::KeyEvent &event)
{
    return m_spell && event.raw && m_spell->handleComposerKey(event.raw);
}

void ChatComposerPanel::primeSpellCheck()
{
    if (m_spell)
        platform::spawn(m_spell->primeSpellCheck(), QStringLiteral("[Chat] spell check"));
}

void ChatComposerPanel::refresh()
{
    // Line by line rather than the whole text: this runs on every keystroke.
    bool blank = true;
    // Stops at the first line with anything but white space: for "hi" and a thousand lines after
    // it one is read, for an empty line and then "hi" two.
    for (QTextBlock block = m_composer->field()->document()->begin(); blank && block.isValid(); block = block.next())
        blank = QStringView(block.text()).trimmed().isEmpty();
    m_composer->setCanSend(!m_sending && !blank);
    m_composer->setBusy(m_sending);
    // Three outcomes: blank text at rest shows the action button, if there is one; other text at
    // rest enables sending; during a send neither holds and the composer is busy.
    const bool showAction = m_actionButton && !m_sending && blank;
    m_composer->setActionButton(showAction ? m_actionButton.data() : nullptr);
}

} // namespace corvane
