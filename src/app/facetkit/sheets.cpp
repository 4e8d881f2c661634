/*
 * Turns a builder's widget into a card, a bottom sheet or a popup menu, and builds the ready-made
 * confirmation and information sheets. The content is wrapped in a surface, with a handle or a
 * host where the form needs one, and put into a Route; the prepare functions pair that route with
 * the navigator to show it on. A CenteredSheetHost lays a navigator of its own over its content,
 * so that a further sheet can open inside a card. Hosts enter a shared list, which back handling
 * walks from the newest. The ready-made sheets close through a shared reference that is filled
 * once their widgets are built.
 */
#include "app/facetkit/sheets.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/card_fit.h"
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/primary_action_shortcuts.h"
#include "app/facetkit/tokens.h"
#include "platform/core/errors.h"
#include "platform/ui/text_scale.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace facetkit {

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;
using platform::ui::RouteTransition;
using platform::ui::TransitionStyle;

namespace {

// Hosts in the order they were made, not owned: the constructor appends and the destructor
// removes. maybePopCenteredCardSheet() relies on this order.
QList<CenteredSheetHost *> &hosts()
{
    static QList<CenteredSheetHost *> list;
    return list;
}

// The height of a surface's inside at a width of its inside.
int innerHeightFor(const SheetSurface *surface, int width)
{
    // The surface measures with its shadow margins included, so they are added to the width that
    // is asked for and taken off the height that comes back.
    const QMargins m = surface->contentsMargins();
    const int outer = surface->hasHeightForWidth() ? surface->heightForWidth(width + m.left() + m.right())
                                                   : surface->sizeHint().height();
    return outer - m.top() - m.bottom();
}

// A centred card: `maxWidth` wide where the window allows, as tall as its
// content (or the most it may take, for a whole flow) up to the limit.
QRect cardPlacement(const QRect &area, const SheetSurface *surface, const SheetsStyle &style, bool fill)
{
    const int width = qMax(0, qMin(style.maxCardWidth, area.width() - 2 * style.cardMargin));
    // The stricter of two limits applies, the share of the height or the height less both margins.
    // With a factor of 0.9 and a margin of 24, an area 800 high gives min(720, 752) = 720, and one
    // 400 high gives min(360, 352) = 352.
    const int maxHeight =
        qMax(0, qMin(int(std::floor(area.height() * style.maxHeightFactor)), area.height() - 2 * style.cardMargin));
    const int height = fill ? maxHeight : qMin(innerHeightFor(surface, width), maxHeight);
    QRect card(0, 0, width, height);
    card.moveCenter(area.center());
    // The shadow's margins are added after centring. They are uneven above and below, so centring
    // the larger rectangle would put the visible card off the middle.
    return card.marginsAdded(surface->contentsMargins());
}

// A bottom sheet across the whole width, as tall as its content up to the
// limit.
QRect bottomPlacement(const QRect &area, const SheetSurface *surface, qreal maxHeightFactor)
{
    const int height =
        qMin(innerHeightFor(surface, area.width()), int(std::floor(area.height() * maxHeightFactor)));
    // Anchored at the area's lower edge: content 300 high in an area of 800 starts 500 below its
    // top. Taller content is held to the limit and starts higher up.
    return QRect(area.left(), area.top() + area.height() - height, area.width(), height)
        .marginsAdded(surface->contentsMargins());
}

RouteTransition cardTransition(int durationMs, qreal scaleFrom)
{
    RouteTransition t;
    t.durationMs = durationMs;
    t.curve = QEasingCurve::OutCubic;
    t.style = TransitionStyle::fadeScale;
    t.scaleFrom = scaleFrom;
    return t;
}

RouteTransition sheetTransition(int durationMs)
{
    RouteTransition t;
    t.durationMs = durationMs;
    t.curve = QEasingCurve::OutCubic;
    t.style = TransitionStyle::slideUp;
    return t;
}

// The sheet of showAppBottomSheet opened from a screen: a card from 600 up,
// a bottom sheet with a handle below. The same surface, host and content
// serve both forms, so crossing the breakpoint keeps everything in them
// (typed text, scroll, focus, a sheet open inside); only the shape changes.
class AdaptiveSheetRoute : public Route {
public:
    AdaptiveSheetRoute(QWidget *content, bool isDismissible, bool wide, const SheetsStyle &style)
        : Route(RouteKind::translucent), m_style(style)
    {
        // From the inside out: content, handle, host, surface. With the handle inside the host, a
        // sheet opened in the host can lie over the handle too.
        setBarrierDismissible(isDismissible);
        m_handle = new AppBottomSheetHandle(content);
        m_host = new CenteredSheetHost(m_handle);
        m_surface = new SheetSurface(style.card);
        m_surface->setChild(m_host);
        setContent(m_surface);
        // Forced, because m_wide starts as false: a sheet that opens narrow would otherwise count
        // as unchanged and get neither its surface style nor its transition.
        applyForm(wide, true);
        setPlacement([this](const QRect &area, QWidget *) {
            return m_wide ? cardPlacement(area, m_surface, m_style, false)
                          : bottomPlacement(area, m_surface, m_style.maxHeightFactor);
        });
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // A width of 0 says nothing about the window yet and would turn a wide sheet narrow. The
        // form is settled before the base class handles the resize, so a placement made from there
        // already reads the new m_wide.
        if (width() > 0)
            applyForm(twoPaneLayout(qreal(width())), false);
        Route::resizeEvent(event);
    }

private:
    void applyForm(bool wide, bool force)
    {
        if (!force && wide == m_wide)
            return;
        // Set before the setters below, since they can ask for a new layout and the placement
        // chooses card or bottom sheet by this flag. The transition is replaced along with the
        // shape, so that the two keep matching.
        m_wide = wide;
        m_surface->setSurfaceStyle(wide ? m_style.card : m_style.sheet);
        m_host->setTopInset(wide ? m_style.cardTopInset : 0);
        m_handle->setHandleShown(!wide);
        setTransition(wide ? cardTransition(m_style.adaptiveDurationMs, m_style.cardScaleFrom)
                           : sheetTransition(m_style.adaptiveDurationMs));
    }

    SheetsStyle m_style;
    AppBottomSheetHandle *m_handle = nullptr;
    CenteredSheetHost *m_host = nullptr;
    SheetSurface *m_surface = nullptr;
    bool m_wide = false;
};

// A bottom sheet inside a host: the narrow form over the host's area. Null
// when the host is too small to show the whole sheet (a confirmation opened
// from a short card would be squashed into it); `content` is then left
// without a parent for the caller to show elsewhere.
Route *hostedSheetRoute(QWidget *content, bool isDismissible, const SheetsStyle &style, const QWidget *host)
{
    auto *surface = new SheetSurface(style.sheet);
    surface->setChild(new AppBottomSheetHandle(content));
    const QMargins margins = surface->contentsMargins();
    // The height left for the inside of the surface. A host 500 high with a factor of 0.9 and no
    // shadow margins has room for 450, so content that needs 460 is turned down and content that
    // needs 450 still fits.
    const int room = int(std::floor(host->height() * style.maxHeightFactor)) - margins.top() - margins.bottom();
    // Measured at the text scale it will be shown at.
    platform::ui::TextScale::setFactor(surface, platform::ui::TextScale::resolve(host));
    const int needed = innerHeightFor(surface, host->width() - margins.left() - margins.right());
    // The factor served the measurement alone and is put back before the surface goes into a
    // route.
    platform::ui::TextScale::setFactor(surface, 1.0);
    // A host without a size yet cannot be judged, so it is not turned down.
    if (host->width() > 0 && host->height() > 0 && needed > room) {
        // The content now sits inside the surface's handle and would be deleted with it, so it is
        // taken out first.
        content->setParent(nullptr);
        delete surface;
        return nullptr;
    }
    auto *route = new Route(RouteKind::translucent);
    route->setBarrierDismissible(isDismissible);
    route->setContent(surface);
    route->setTransition(sheetTransition(style.adaptiveDurationMs));
    const qreal factor = style.maxHeightFactor;
    route->setPlacement(
        [surface, factor](const QRect &area, QWidget *) { return bottomPlacement(area, surface, factor); });
    return route;
}

QWidget *buildContent(QWidget *context, const SheetBuilder &builder)
{
    // Both failures are thrown before a route exists: an empty builder, and a builder that returns
    // null.
    if (!builder)
        throw platform::ArgumentError(QStringLiteral("A sheet needs a builder"));
    QWidget *content = builder(context);
    if (!content)
        throw platform::ArgumentError(QStringLiteral("The sheet's builder gave no widget"));
    return content;
}

Navigator *rootNavigatorOf(QWidget *context)
{
    if (!context)
        throw platform::ArgumentError(QStringLiteral("A sheet needs the widget it is opened from"));
    return Navigator::of(context, true);
}

} // namespace

// ---- the host ----

CenteredSheetHost::CenteredSheetHost(QWidget *content, int topInset, QWidget *parent)
    : QWidget(parent), m_content(content), m_navigator(new Navigator(this)), m_topInset(topInset)
{
    if (content)
        content->setParent(this);
    // The first route shows nothing and never closes: Escape and clicks on
    // it go on to what holds the host.
    auto *empty = new Route(RouteKind::popup);
    empty->setBarrierDismissible(false);
    empty->setEscapeDismissible(false);
    empty->setFocusPolicy(Qt::NoFocus);
    m_navigator->pushRoute(empty);
    // The navigator covers the whole content, so clicks must pass through it while no sheet is
    // open. The depth report below switches this over.
    m_navigator->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // The navigator was created before the content was given this parent, so the content would
    // otherwise lie above it and hide an inner sheet.
    m_navigator->raise();
    connect(m_navigator, &Navigator::routesChanged, this, &CenteredSheetHost::scheduleDepthReport);
    hosts().append(this);
    place();
}

CenteredSheetHost::~CenteredSheetHost()
{
    // Without this, active() and the back handling would meet a dangling pointer.
    hosts().removeOne(this);
}

const QList<CenteredSheetHost *> &CenteredSheetHost::active()
{
    return hosts();
}

CenteredSheetHost *CenteredSheetHost::of(const QWidget *widget)
{
    // The search starts at the widget itself and stops at the nearest host, so in nested cards the
    // innermost one is found. Null in gives null out.
    for (QWidget *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *host = qobject_cast<CenteredSheetHost *>(w))
            return host;
    }
    return nullptr;
}

void CenteredSheetHost::setTopInset(int inset)
{
    if (m_topInset == inset)
        return;
    m_topInset = inset;
    // The inset can change while the host keeps its size, and then no resize event would move the
    // content.
    place();
    updateGeometry();
}

void CenteredSheetHost::scheduleDepthReport()
{
    // Several route changes within one turn of the loop share a single report.
    if (m_reportScheduled)
        return;
    m_reportScheduled = true;
    // Reported once the navigator has settled, on the next turn of the loop.
    QTimer::singleShot(0, this, [this] {
        m_reportScheduled = false;
        // The empty first route is always counted, so a depth of 1 means closed and 2 or more
        // means open. A sheet pushed and popped within one turn leaves the state as it was and
        // sends no signal.
        const bool open = m_navigator->routes().size() > 1;
        if (open == m_open)
            return;
        m_open = open;
        m_navigator->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
        Q_EMIT sheetOpenChanged(open);
    });
}

void CenteredSheetHost::place()
{
    // The content starts below the inset, but the navigator takes the whole host, so an inner
    // sheet can use that strip as well. In a host lower than its inset the content gets height 0,
    // not a negative one.
    if (m_content)
        m_content->setGeometry(0, m_topInset, width(), qMax(0, height() - m_topInset));
    m_navigator->setGeometry(rect());
}

QSize CenteredSheetHost::sizeHint() const
{
    const QSize inner = m_content ? m_content->sizeHint() : QSize(0, 0);
    return {inner.width(), inner.height() + m_topInset};
}

QSize CenteredSheetHost::minimumSizeHint() const
{
    const QSize inner = m_content ? m_content->minimumSizeHint() : QSize(0, 0);
    return {inner.width(), inner.height() + m_topInset};
}

bool CenteredSheetHost::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

int CenteredSheetHost::heightForWidth(int width) const
{
    if (!m_content)
        return m_topInset;
    // The inset takes height but no width: content that needs 300 at this width under an inset of
    // 16 gives 316.
    return (m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height())
           + m_topInset;
}

void CenteredSheetHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool CenteredSheetHost::event(QEvent *event)
{
    // The host has no layout, so a size change of the content would end here. updateGeometry()
    // passes it on to the surface, which does the same for its own parent.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

Navigator *CenteredSheetScope::sheetHostContextOf(const QWidget *context)
{
    CenteredSheetHost *host = CenteredSheetHost::of(context);
    return host ? host->sheetNavigator() : nullptr;
}

// ---- presenting ----

namespace detail {

Presentation prepareAppBottomSheet(QWidget *context, const SheetBuilder &builder, bool isDismissible)
{
    // A tooltip of the control that opened the sheet would stay over it.
    QToolTip::hideText();
    // Looked up before the content is built, so that a null context throws while there is no
    // widget to lose yet.
    Navigator *root = rootNavigatorOf(context);
    QWidget *content = buildContent(context, builder);
    // A menu is a popup wherever it is opened from and however wide the
    // window is.
    if (auto *menu = qobject_cast<AppBottomSheetMenu *>(content))
        return preparePopupMenu(context, new DesktopPopupMenuCard(menu, st::popupMenu().maxWidth));
    // Inside a host the sheet opens on the host's own navigator. If the host is too small,
    // hostedSheetRoute() has handed the content back without a parent, and it goes on to the root
    // navigator below.
    if (Navigator *inHost = CenteredSheetScope::sheetHostContextOf(context)) {
        if (Route *hosted = hostedSheetRoute(content, isDismissible, st::sheets(), inHost))
            return {inHost, hosted};
    }
    return {root, new AdaptiveSheetRoute(content, isDismissible, twoPaneLayout(qreal(root->width())), st::sheets())};
}

Presentation prepareCenteredSheetDialog(QWidget *context, const SheetBuilder &builder)
{
    QToolTip::hideText();
    Navigator *root = rootNavigatorOf(context);
    // Unlike a bottom sheet, this goes to the root navigator even when the context lies inside a
    // host.
    return {root, centeredSheetDialogRoute(builder, context)};
}

} // namespace detail

Route *centeredSheetDialogRoute(SheetBuilder builder, QWidget *context)
{
    const SheetsStyle &style = st::sheets();
    QWidget *content = buildContent(context, builder);
    auto *route = new Route(RouteKind::translucent);
    route->setAccessibleName(QStringLiteral("dismiss"));
    auto *surface = new SheetSurface(style.card);
    // This card has a host too, so sheets opened from its content can appear inside it.
    surface->setChild(new CenteredSheetHost(content, 0));
    route->setContent(surface);
    route->setTransition(cardTransition(style.dialogDurationMs, style.cardScaleFrom));
    // A guarded pointer, because the placement below is stored in the route and can be asked for
    // after the content has been deleted.
    QPointer<QWidget> page(content);
    // The style is copied into the placement. cardFitsContent() is asked at each placement, so the
    // answer may change while the card is open: a page that fits its content sets the height,
    // another one gets the full allowed height.
    route->setPlacement([surface, style, page](const QRect &area, QWidget *) {
        return cardPlacement(area, surface, style, !cardFitsContent(page));
    });
    return route;
}

bool maybePopCenteredCardSheet()
{
    // A copy, since popping can create or destroy hosts and so change the shared list during the
    // walk.
    const QList<CenteredSheetHost *> list = hosts();
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        CenteredSheetHost *host = *it;
        // A card on its way out has no say any more.
        if (Route *holder = Route::of(host); holder && !holder->isActive())
            continue;
        Navigator *navigator = host->sheetNavigator();
        // A host with nothing but its empty first route has no sheet to close, and the next older
        // host is tried.
        if (!navigator->canPop())
            continue;
        navigator->maybePop();
        // True says that a sheet was asked to close, not that it did: a route may still refuse.
        // The caller should then not go back any further itself.
        return true;
    }
    return false;
}

void closeSheet(const QWidget *inside)
{
    // Outside a route this does nothing. The route is popped without a value, so whoever waits for
    // it gets an empty result.
    if (Route *route = Route::of(inside))
        route->pop();
}

// ---- the confirmation and the information sheet ----

namespace {

// Reaches the sheet a widget ends up in, once it is there.
using SheetRef = std::shared_ptr<QPointer<QWidget>>;

template <typename... V>
std::function<void()> closeWith(const SheetRef &ref, V... value)
{
    // The buttons are made before the widget that ends up in the route, so the callback keeps the
    // shared reference and reads it when it runs. It does nothing while the reference is empty or
    // once the widget is gone. closeWith(ref, false) closes with false, closeWith(ref) with no
    // value.
    return [ref, value...] {
        if (*ref)
            closeSheet(ref->data(), value...);
    };
}

// The monospace detail of an information sheet: selectable, wrapped at any
// character where a word is too long, as tall as its text; the scroll area
// around it does the scrolling.
class DetailText : public QTextEdit {
public:
    DetailText(const QString &text, const InfoSheetStyle &style)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setLineWrapMode(QTextEdit::WidgetWidth);
        // Without a margin the text wraps at the full width of the widget, which is the width
        // heightForWidth() measures with.
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        // applyLook() computes the font from m_size, so the size has to be set first.
        m_size = style.detailSize;
        applyLook();
        setPlainText(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, &DetailText::applyLook);
        connect(&platform::ui::TextScale::instance(), &platform::ui::TextScale::changed, this, &DetailText::applyLook);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (width != m_cachedWidth) {
            // Measured on a copy, because a new text width on the live document would wrap the
            // visible text again. Layouts ask repeatedly at the same width, so the last answer is
            // kept; -1 marks it as stale.
            std::unique_ptr<QTextDocument> copy(document()->clone());
            copy->setDefaultFont(font());
            copy->setTextWidth(qMax(1, width));
            m_cachedWidth = width;
            m_cachedHeight = int(std::ceil(copy->size().height()));
        }
        return m_cachedHeight;
    }
    // Before the first layout there may be no useful width, and 400 stands in for it.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 400)}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

protected:
    // Left unhandled, the wheel goes on to the scroll area around the text.
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
    // Built before it is placed: the scale of the window it lands in.
    void showEvent(QShowEvent *event) override
    {
        QTextEdit::showEvent(event);
        applyLook();
    }
    void changeEvent(QEvent *event) override
    {
        QTextEdit::changeEvent(event);
        // A font set from outside changes the text's height as well, so the kept measurement is
        // dropped.
        if (event->type() == QEvent::FontChange) {
            m_cachedWidth = -1;
            updateGeometry();
        }
    }

private:
    void applyLook()
    {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setFamilies({QStringLiteral("monospace")});
        mono.setStyleHint(QFont::Monospace);
        // The scale depends on where the widget sits, which is why showEvent() runs this again.
        // Size 13 at a scale of 1.5 is 19.5 and rounds to 20 pixels; the lower limit of 1 keeps
        // the size valid for Qt.
        mono.setPixelSize(qMax(1, qRound(m_size * platform::ui::TextScale::resolve(this))));
        setFont(mono);
        QPalette pal = palette();
        pal.setColor(QPalette::Text, ListColors::secondary());
        pal.setColor(QPalette::Base, Qt::transparent);
        setPalette(pal);
        m_cachedWidth = -1;
        updateGeometry();
    }

    int m_size = 13;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

// The scroll area of the detail asks for the whole text's height; the sheet
// gives it what remains below its limit.
class DetailScroll : public EdgeFadedVerticalScroll {
public:
    DetailScroll(QWidget *child, int fade) : EdgeFadedVerticalScroll(child, fade)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        // With the stretch, spare height goes to the detail and not to the icon, message or button
        // around it.
        policy.setVerticalStretch(1);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return widget() ? widget()->heightForWidth(width) : 0; }
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 400)}; }
    // The minimum is one line of text, not the whole text, so a long detail gives way and scrolls
    // while the button keeps its place.
    QSize minimumSizeHint() const override { return {40, widget() ? widget()->minimumSizeHint().height() : 0}; }
};

QWidget *column(QVBoxLayout **layout)
{
    auto *widget = new QWidget;
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return widget;
}

} // namespace

QWidget *buildConfirmSheet(const QString &cancelLabel, const QString &confirmLabel, const ConfirmSheetOptions &options,
                           const ConfirmSheetStyle &style)
{
    auto ref = std::make_shared<QPointer<QWidget>>();
    QVBoxLayout *layout = nullptr;
    QWidget *content = column(&layout);
    const bool iconShown = !options.icon.isEmpty();
    if (iconShown) {
        layout->addWidget(new AppBottomSheetInfoIcon(options.icon, options.iconColor));
        layout->addSpacing(style.iconGap);
    }
    const bool titleShown = !options.title.isEmpty();
    if (titleShown) {
        QLabel *title = sheetLabel(options.title, style.titleRole, -1, style.title);
        title->setObjectName(QStringLiteral("sheetTitle"));
        // Centred below an icon, otherwise at the reading side.
        title->setAlignment(iconShown ? Qt::AlignHCenter : Qt::AlignLeading);
        layout->addWidget(title);
    }
    if (!options.message.isEmpty()) {
        if (titleShown)
            layout->addSpacing(style.messageGap);
        QLabel *message = sheetLabel(options.message, style.messageRole, style.messageWeight, style.message);
        message->setObjectName(QStringLiteral("sheetMessage"));
        layout->addWidget(message);
    }
    if (options.content) {
        layout->addSpacing(style.contentGap);
        // The layout takes this widget over, so a set of options with content can serve one sheet,
        // not several.
        layout->addWidget(options.content);
    }
    layout->addSpacing(style.buttonsGap);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style.buttonSpacing);
    auto *cancel = new SecondaryButton(cancelLabel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setMargin({});
    cancel->setAction(closeWith(ref, false));
    auto *confirm = new PrimaryButton(confirmLabel);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setMargin({});
    if (options.confirmColor.isValid())
        confirm->setColor(options.confirmColor);
    confirm->setAction(closeWith(ref, true));
    // Equal stretch shares the row evenly between the two buttons.
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    layout->addLayout(row);
    layout->addSpacing(style.bottomGap);

    auto *body = new AppBottomSheetBody(content, style.body.insets);
    // Escape normally answers like the cancel button, with false. With escDismisses it closes
    // without a value, so the caller can tell a dismissal from a refusal.
    std::function<void()> escape = closeWith(ref, false);
    if (options.escDismisses)
        escape = closeWith(ref);
    // The outermost widget is the one that enters the route, so the reference is set to it. From
    // then on the buttons made above can find their sheet.
    auto *shortcuts = new PrimaryActionShortcuts(closeWith(ref, true), false, escape, true, body);
    *ref = shortcuts;
    return shortcuts;
}

QWidget *buildInfoSheet(const QString &buttonLabel, const QString &message, const InfoSheetOptions &options,
                        const InfoSheetStyle &style)
{
    auto ref = std::make_shared<QPointer<QWidget>>();
    QVBoxLayout *layout = nullptr;
    QWidget *content = column(&layout);
    layout->addWidget(new AppBottomSheetInfoIcon(options.icon.isEmpty() ? QStringLiteral("info") : options.icon,
                                                 options.iconColor));
    layout->addSpacing(style.iconGap);
    QLabel *text = sheetLabel(message, style.messageRole, -1, style.message);
    text->setObjectName(QStringLiteral("sheetMessage"));
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    if (!options.detail.isEmpty()) {
        layout->addSpacing(style.detailGap);
        auto *scroll = new DetailScroll(new DetailText(options.detail, style), style.detailFade);
        scroll->setObjectName(QStringLiteral("sheetDetail"));
        // The one stretched entry of the column: when the sheet reaches its height limit, the
        // detail shrinks.
        layout->addWidget(scroll, 1);
    }
    layout->addSpacing(style.buttonGap);
    auto *button = new SecondaryButton(buttonLabel);
    button->setObjectName(QStringLiteral("closeButton"));
    button->setMargin({});
    button->setAction(closeWith(ref));
    layout->addWidget(button);
    layout->addSpacing(style.bottomGap);

    auto *body = new AppBottomSheetBody(content, style.body.insets);
    // There is nothing to answer here, so the primary action, Escape and the button close the
    // sheet in the same way, without a value.
    auto *shortcuts = new PrimaryActionShortcuts(closeWith(ref), false, closeWith(ref), true, body);
    *ref = shortcuts;
    return shortcuts;
}

QCoro::Task<std::optional<bool>> showAppConfirmBottomSheet(QWidget *context, QString cancelLabel,
                                                           QString confirmLabel, ConfirmSheetOptions options,
                                                           ConfirmSheetStyle style)
{
    // The coroutine takes its arguments by value and the builder copies them again, so neither
    // depends on objects of the caller that may be gone while the sheet is open.
    SheetBuilder builder = [cancelLabel, confirmLabel, options, style](QWidget *) {
        return buildConfirmSheet(cancelLabel, confirmLabel, options, style);
    };
    auto shown = showAppBottomSheet<bool>(context, std::move(builder), options.isDismissible);
    // True or false is the answer given; an empty result means the sheet was closed without one.
    co_return co_await std::move(shown);
}

QCoro::Task<void> showInfoBottomSheet(QWidget *context, QString buttonLabel, QString message,
                                      InfoSheetOptions options, InfoSheetStyle style)
{
    SheetBuilder builder = [buttonLabel, message, options, style](QWidget *) {
        return buildInfoSheet(buttonLabel, message, options, style);
    };
    // The sheet can be dismissed by a click outside. A result of any type is accepted and dropped,
    // and the task ends once the sheet has closed.
    auto shown = showAppBottomSheet<std::any>(context, std::move(builder), true);
    co_await std::move(shown);
}

} // namespace facetkit
