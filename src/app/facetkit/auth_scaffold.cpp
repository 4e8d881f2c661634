/*
 * Frames sign-in pages either plainly over the whole area or as a rounded card with a shadow in
 * front of a wallpaper. AuthScaffold::updateForm() picks the form and runs again on resize, show
 * and a new parent; CardFrame then places and clips the inner widget. AuthFlowHost keeps a
 * navigator inside one scaffold, wrapped in an AuthEmbeddedScope, and scaffolds of pages below
 * that scope find it through their parents and stay plain. A welcome factory has to be installed
 * before restartAuthFlow() is called, which throws without one.
 */
#include "app/facetkit/auth_scaffold.h"

#include "app/facetkit/matrix_wallpaper.h"
#include "app/facetkit/tokens.h"
#include "platform/core/errors.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace facetkit {

namespace {

using platform::ui::Navigator;
using platform::ui::Route;
using platform::ui::RouteKind;

// How far the card's shadow reaches beyond it, and how far down it falls.
int shadowBlur(const AuthScaffoldStyle &style) { return style.shadowElevation * 2; }
int shadowDrop(const AuthScaffoldStyle &style) { return (style.shadowElevation + 1) / 2; }
// The room the shadow needs below the card, used on each side so that the card stays centred in
// its frame. Elevation 3 gives a blur of 6, a drop of 2 and a margin of 8.
int shadowMargin(const AuthScaffoldStyle &style) { return shadowBlur(style) + shadowDrop(style); }

QPainterPath roundedPath(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The inner scaffold: bar, body and bottom on the list background.
class InnerScaffold : public QWidget {
public:
    InnerScaffold(QWidget *appBar, QWidget *body, QWidget *bottom, const AuthScaffoldStyle &style, QWidget *parent)
        : QWidget(parent), m_style(style)
    {
        // Tells Qt not to erase behind this widget, so paintEvent() has to keep filling the whole
        // exposed rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (appBar)
            layout->addWidget(appBar);
        // The body takes the spare height; without one the stretch does, which still holds the bar
        // at the top and the bottom widget at the bottom.
        if (body)
            layout->addWidget(body, 1);
        else
            layout->addStretch(1);
        if (bottom)
            layout->addWidget(bottom);
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter(this).fillRect(event->rect(), m_style.background.color());
    }

private:
    // Held by reference, so the style object has to live as long as the widget.
    const AuthScaffoldStyle &m_style;
};

// Holds the inner scaffold: the whole area in the plain form; in the card
// form the card with its painted shadow, the inner scaffold clipped to the
// card's rounded corners.
class CardFrame : public QWidget {
public:
    CardFrame(const AuthScaffoldStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
    {
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
    }

    // Stores the pointer without placing anything; the geometry and the mask follow with
    // setCard().
    void setInner(QWidget *inner) { m_inner = inner; }

    void setCard(bool card)
    {
        m_card = card;
        placeInner();
        update();
    }

    QRect cardRect() const
    {
        // Takes off the margin that updateForm() adds around the card, so both have to use
        // shadowMargin().
        const int m = m_card ? shadowMargin(m_style) : 0;
        return rect().adjusted(m, m, -m, -m);
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeInner(); }

    void paintEvent(QPaintEvent *) override
    {
        if (!m_card)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintShadow(painter);
        painter.fillPath(roundedPath(cardRect(), m_style.cardRadius), m_style.card.color());
    }

private:
    void placeInner()
    {
        // A resize can arrive before setInner() has been called.
        if (!m_inner)
            return;
        const QRect card = cardRect();
        m_inner->setGeometry(card);
        // The mask is in the inner widget's own coordinates, hence the origin at 0, 0. It cuts in
        // whole pixels; the antialiased card painted beneath softens the corners. The plain form
        // has to clear it, or the rounded cut would remain after a switch.
        if (m_card)
            m_inner->setMask(QRegion(roundedPath(QRectF(QPointF(0, 0), card.size()), m_style.cardRadius)
                                         .toFillPolygon()
                                         .toPolygon()));
        else
            m_inner->clearMask();
    }

    // Rings of the card's shape, each wider and fainter, that add up to the
    // shadow's alpha right under the card and fade to nothing at the blur's
    // reach. Drawn once per size and brightness.
    void paintShadow(QPainter &painter)
    {
        const QColor shadow = m_style.shadow.color();
        const QSize pixels = size() * devicePixelRatioF();
        // Size in device pixels and colour are the cache key, so moving to a screen with another
        // scale or changing the theme redraws the shadow.
        if (m_shadowCache.size() != pixels || m_shadowColor != shadow) {
            m_shadowCache = QPixmap(pixels);
            m_shadowCache.setDevicePixelRatio(devicePixelRatioF());
            m_shadowCache.fill(Qt::transparent);
            QPainter cache(&m_shadowCache);
            cache.setRenderHint(QPainter::Antialiasing);
            const int blur = shadowBlur(m_style);
            // Layers of alpha a stacked n times cover 1 - (1 - a)^n, solved here for a. With a
            // shadow alpha of 0.36 and a blur of 2, each layer gets 0.2: under the card both add
            // up to 1 - 0.8² = 0.36, while the outer ring has one layer and stays at 0.2.
            const qreal layerAlpha = 1.0 - std::pow(1.0 - shadow.alphaF(), 1.0 / blur);
            QColor layer = shadow;
            layer.setAlphaF(layerAlpha);
            const QRectF card = QRectF(cardRect()).translated(0, shadowDrop(m_style));
            for (int k = blur; k >= 1; --k)
                cache.fillPath(roundedPath(card.adjusted(-k, -k, k, k), m_style.cardRadius + k), layer);
            m_shadowColor = shadow;
        }
        painter.drawPixmap(0, 0, m_shadowCache);
    }

    const AuthScaffoldStyle &m_style;
    QPointer<QWidget> m_inner;
    bool m_card = false;
    QPixmap m_shadowCache;
    QColor m_shadowColor;
};

AuthPageFactory &welcomeFactory()
{
    // Created on first use, so it does not depend on the order in which static objects are set up.
    // The returned reference lets the setter assign to it.
    static AuthPageFactory factory;
    return factory;
}

} // namespace

AuthEmbeddedScope::AuthEmbeddedScope(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

bool AuthEmbeddedScope::of(const QWidget *context)
{
    // The search starts at the parent, so a widget is not inside itself. The answer depends on the
    // current parents and can change when a widget is moved.
    for (const QWidget *w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (qobject_cast<const AuthEmbeddedScope *>(w))
            return true;
    }
    return false;
}

AuthScaffold::AuthScaffold(QWidget *appBar, QWidget *body, QWidget *bottom, const AuthScaffoldStyle &style,
                           QWidget *parent)
    : QWidget(parent), m_style(style), m_appBar(appBar), m_body(body), m_bottom(bottom)
{
    m_wallpaper = new MatrixWallpaper(this);
    m_wallpaper->hide();
    auto *frame = new CardFrame(style, this);
    m_frame = frame;
    m_inner = new InnerScaffold(appBar, body, bottom, style, frame);
    frame->setInner(m_inner);
    // Comes last because it uses the wallpaper, the frame and the inner widget made above.
    updateForm();
}

QSize AuthScaffold::cardSize(const QSize &window, const AuthScaffoldStyle &style)
{
    // A share of the window height up to a limit: with a factor of 0.8 and a maximum of 700, a
    // window 600 high gives 480 and one 1000 high gives 700.
    const int height = qMin(qRound(window.height() * style.cardHeightFactor), style.cardMaxHeight);
    return {style.cardWidth, height};
}

QRect AuthScaffold::cardGeometry() const
{
    if (!m_card)
        return {};
    // The frame reports the card in its own coordinates; adding its position gives scaffold
    // coordinates.
    return static_cast<CardFrame *>(m_frame)->cardRect().translated(m_frame->pos());
}

void AuthScaffold::updateForm()
{
    // Inside a flow host the host's own scaffold draws the card.
    m_card = !AuthEmbeddedScope::of(this) && twoPaneLayout(this);
    auto *frame = static_cast<CardFrame *>(m_frame);
    m_wallpaper->setVisible(m_card);
    if (m_card) {
        m_wallpaper->setGeometry(rect());
        const int margin = shadowMargin(m_style);
        // The size follows the whole window, while the centre is that of the scaffold's own area.
        QRect card(QPoint(0, 0), cardSize(window()->size(), m_style));
        card.moveCenter(rect().center());
        frame->setGeometry(card.adjusted(-margin, -margin, margin, margin));
        m_wallpaper->lower();
    } else {
        frame->setGeometry(rect());
    }
    // Called even when the form is unchanged, because an unchanged frame size brings no resize
    // event and the inner widget still has to be placed and masked.
    frame->setCard(m_card);
}

bool AuthScaffold::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        updateForm();
    return QWidget::event(event);
}

void AuthScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateForm();
}

void AuthScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends ParentChange to the reparented widget itself, not to those below it, so a change
    // further up is caught here.
    updateForm();
}

AuthFlowHost::AuthFlowHost(QWidget *firstPage, QWidget *parent) : QWidget(parent)
{
    m_navigator = new Navigator;
    // The scope sits inside this scaffold, around the navigator: pages in the flow count as
    // embedded, but the host's own scaffold does not and can draw the card.
    m_scaffold = new AuthScaffold(nullptr, new AuthEmbeddedScope(m_navigator));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
    if (firstPage)
        m_navigator->pushRoute(new Route(RouteKind::page, firstPage));
}

void AuthFlowHost::claimBackRequests()
{
    // There is no route until the host has been put into one, so event() tries again on each new
    // parent and each show.
    Route *route = Route::of(this);
    if (!route)
        return;
    // While the flow can go back a screen, a back request does that and
    // keeps the host; from the flow's first screen it leaves the host.
    route->setWillPop([navigator = QPointer<Navigator>(m_navigator)] { return !(navigator && navigator->maybePop()); });
}

bool AuthFlowHost::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        claimBackRequests();
    return QWidget::event(event);
}

void setWelcomePageFactory(AuthPageFactory factory)
{
    welcomeFactory() = std::move(factory);
}

QWidget *makeWelcomePage()
{
    // Returns null when no factory is installed. A page that is made has no parent yet, so the
    // caller takes it over.
    return welcomeFactory() ? welcomeFactory()() : nullptr;
}

void restartAuthFlow(const QWidget *context)
{
    if (!welcomeFactory())
        throw platform::StateError(QStringLiteral("No welcome page is installed"));
    Navigator *root = Navigator::maybeOf(context, true);
    // The context may itself be the navigator, which a search among its parents would miss. A null
    // context stays null through the cast and ends in the error below.
    if (!root)
        root = qobject_cast<Navigator *>(const_cast<QWidget *>(context));
    if (!root)
        throw platform::StateError(QStringLiteral("No navigator above this widget"));
    // Built after both checks, so an error leaves no half-made page behind.
    auto *route = new Route(RouteKind::page, new AuthFlowHost(welcomeFactory()()));
    root->pushRoute(route, [](Route *) { return false; });
}

} // namespace facetkit
