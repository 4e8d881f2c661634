/*
 * Shows a camera picture under a dimmed overlay and hands the text of the first usable code to
 * whoever opened the screen. A capture goes from the scanner view to onDetect and on to finish,
 * which pops the route with the text; scanQr, waiting on the route it pushed, returns it. The
 * Close button pops the same route without a value. The frame source factory is shared state that
 * scanQr reads when it builds a screen.
 */
#include "app/ui/shared/scan_qr_screen.h"

#include "app/facetkit/buttons.h"
#include "app/facetkit/sheets.h"
#include "app/facetkit/style.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace corvane {

namespace {

constexpr int kWindowSize = 240;
constexpr int kCardWidth = 480;
constexpr int kCardHeight = 600;
constexpr int kSideMargin = 12;
constexpr int kErrorMargin = 32;
constexpr int kTitleGap = 28;
constexpr int kTitleMinTop = 16;
constexpr int kTitleSide = 16;
constexpr int kCornerRadius = 16;
constexpr int kBracketRun = 28;
constexpr qreal kBracketWidth = 3;
constexpr qreal kDimAlpha = 0.54;

// Holds the one factory, empty until setFrameSourceFactory fills it.
ScanQrScreen::FrameSourceFactory &frameSourceFactory()
{
    static ScanQrScreen::FrameSourceFactory factory;
    return factory;
}

void setWhiteText(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
}

} // namespace

// ---- the overlay ----

void QrOverlayPainter::paint(QPainter &painter, const QSize &size) const
{
    // In a 480 by 600 area the 240 window runs from 120 to 360 across and from 180 to 420 down.
    const qreal left = (size.width() - windowSize) / 2.0;
    const qreal top = (size.height() - windowSize) / 2.0;
    const qreal right = left + windowSize;
    const qreal bottom = top + windowSize;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dim(Qt::black);
    dim.setAlphaF(kDimAlpha);
    painter.fillRect(QRect(QPoint(), size), dim);
    // The scan window is cut out of the dimmed layer, so the picture shows
    // through it as it is.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // The clear mode empties what the shape covers whatever the brush's colour, but a brush has to
    // be set for the shape to be filled. The target needs an alpha channel, which the pixmap made
    // in ScanOverlay::paintEvent has.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(left, top, windowSize, windowSize), kCornerRadius, kCornerRadius);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // That is 28 + 16 = 44: a straight part of 28, then the 16 taken up by the rounded corner.
    const qreal run = kBracketRun + kCornerRadius; // from the corner to the run's far end
    const qreal arc = 2 * kCornerRadius;
    QPainterPath brackets;
    brackets.moveTo(left, top + run);
    brackets.lineTo(left, top + kCornerRadius);
    // Qt counts angles anticlockwise from three o'clock, so starting at 180 and sweeping by -90
    // goes clockwise from the left side to the top. The other three brackets continue clockwise in
    // the same way, starting at 90, 0 and 270. The arc's box is twice the radius wide, so the
    // curve matches the cut-out's corner.
    brackets.arcTo(QRectF(left, top, arc, arc), 180, -90);
    brackets.lineTo(left + run, top);

    brackets.moveTo(right - run, top);
    brackets.lineTo(right - kCornerRadius, top);
    brackets.arcTo(QRectF(right - arc, top, arc, arc), 90, -90);
    brackets.lineTo(right, top + run);

    brackets.moveTo(right, bottom - run);
    brackets.lineTo(right, bottom - kCornerRadius);
    brackets.arcTo(QRectF(right - arc, bottom - arc, arc, arc), 0, -90);
    brackets.lineTo(right - run, bottom);

    brackets.moveTo(left + run, bottom);
    brackets.lineTo(left + kCornerRadius, bottom);
    brackets.arcTo(QRectF(left, bottom - arc, arc, arc), 270, -90);
    brackets.lineTo(left, bottom - run);

    // The black brush of the cut-out is still set; left in place, it would fill the open bracket
    // shapes.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(frameColor, kBracketWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(brackets);
    painter.restore();
}

ScanOverlay::ScanOverlay(int windowSize, QString title, QColor frameColor, QWidget *parent)
    : QWidget(parent), m_title(new QLabel(title, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_painter.windowSize = windowSize;
    m_painter.frameColor = std::move(frameColor);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    platform::ui::TextScale::setTextRole(m_title, platform::ui::TextRole::bodyMedium);
    setWhiteText(m_title);
    m_title->installEventFilter(this);
}

bool ScanOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // A larger text scale makes the title taller.
    if (watched == m_title && event->type() == QEvent::FontChange)
        placeTitle();
    return QWidget::eventFilter(watched, event);
}

// The title's top depends on the area and the scan window, not on the title itself, so a title
// that wraps to more lines grows down towards the window.
void ScanOverlay::placeTitle()
{
    const int width = qMax(0, this->width() - 2 * kTitleSide);
    m_title->setGeometry(kTitleSide, titleTop(height(), m_painter.windowSize), width, m_title->heightForWidth(width));
}

int ScanOverlay::titleTop(int areaHeight, int windowSize)
{
    // An area 600 high gives (600 - 240) / 2 - 28 = 152; one 300 high gives 2, which is raised to
    // 16.
    return qMax((areaHeight - windowSize) / 2 - kTitleGap, kTitleMinTop);
}

void ScanOverlay::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    // The picture is kept in device pixels: 480 by 600 at a ratio of 2 makes 960 by 1200.
    // Comparing that size also catches a move to a screen with another ratio. The first paint
    // finds an empty pixmap and so makes the picture. shouldRepaint does not compare windowSize,
    // which is set once in the constructor; code that changes it later must force a new picture.
    const QSize pixels = size() * ratio;
    if (m_picture.size() != pixels || m_painter.shouldRepaint(m_paintedWith)) {
        m_picture = QPixmap(pixels);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter layer(&m_picture);
        m_painter.paint(layer, size());
        m_paintedWith = m_painter;
        ++m_renders;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void ScanOverlay::resizeEvent(QResizeEvent *event)
{
    placeTitle();
    QWidget::resizeEvent(event);
}

// ---- the screen ----

ScanQrScreen::ScanQrScreen(QString title, std::unique_ptr<platform::ui::ScannerFrameSource> source, QWidget *parent)
    : QWidget(parent), m_title(std::move(title))
{
    // Promises Qt that paintEvent covers the whole widget, which the black fill there does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_controller = new platform::ui::QrScannerController(std::move(source), this);
    m_view = new platform::ui::QrScannerView(m_controller, this);
    m_view->setOnDetect([this](const platform::ui::ScanCapture &capture) { onDetect(capture); });
    m_view->setErrorBuilder([this](const platform::ui::ScannerError &error) { return buildCameraError(error); });
    m_overlay = new ScanOverlay(kWindowSize, m_title, facetkit::kitColor(facetkit::KitColor::accent), this);
    m_close = new facetkit::SecondaryButton(AppLocalizations::of(this).close(), this);
    m_close->setOnDark(true);
    m_close->setAction([this] {
        // The route is looked up at the click because the screen is built before it is put into
        // one.
        if (platform::ui::Route *route = platform::ui::Route::of(this))
            route->pop();
    });
    // Started last, so that a capture or an error arriving early finds its callback and the child
    // widgets in place.
    m_controller->start();
}

ScanQrScreen::~ScanQrScreen()
{
    // Disposed here, while the screen's own members still exist; the child widgets are deleted
    // later, in the base class's destructor.
    m_controller->dispose();
}

void ScanQrScreen::setFrameSourceFactory(FrameSourceFactory factory)
{
    // Affects screens that scanQr builds from now on; a screen already open keeps the source it
    // was given.
    frameSourceFactory() = std::move(factory);
}

QWidget *ScanQrScreen::buildCameraError(const platform::ui::ScannerError &error)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(kErrorMargin, 0, kErrorMargin, 0);
    // No camera at all is said in words; the rarer failures of a camera that
    // is there keep their name, which is what a report needs.
    const AppLocalizations &l10n = AppLocalizations::of(this);
    auto *label = new QLabel(error.code == platform::ui::ScannerErrorCode::noCamera
                                 ? l10n.noCameraAvailable()
                                 : l10n.cameraUnavailable(platform::ui::scannerErrorName(error.code)));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    platform::ui::TextScale::setTextRole(label, platform::ui::TextRole::bodyMedium);
    setWhiteText(label);
    layout->addWidget(label, 0, Qt::AlignCenter);
    return box;
}

// Takes the codes in their order and skips those with no text or only blanks, so a capture of no
// text, "  " and " abc " finishes with the third. When none qualifies, m_done stays false and the
// next capture is tried.
void ScanQrScreen::onDetect(const platform::ui::ScanCapture &capture)
{
    if (m_done)
        return;
    for (const platform::ui::ScannedCode &code : capture.codes) {
        if (!code.rawValue || code.rawValue->trimmed().isEmpty())
            continue;
        finish(*code.rawValue);
        return;
    }
}

void ScanQrScreen::finish(const QString &text)
{
    if (m_done)
        return;
    // Set before the pop, so a further capture that comes in while the route closes cannot pop a
    // second time.
    m_done = true;
    if (platform::ui::Route *route = platform::ui::Route::of(this))
        route->pop(text.trimmed());
}

// The stacking matters: the overlay lies above the picture and the button above the overlay, whose
// dimming would otherwise cover it. The button keeps its preferred height and sits above the
// bottom padding; in an area 480 wide it is 456 wide.
void ScanQrScreen::place()
{
    const QRect area = rect();
    m_view->setGeometry(area);
    m_overlay->setGeometry(area);
    m_overlay->raise();
    const int height = m_close->sizeHint().height();
    const int bottom = qRound(facetkit::effectiveBottomPadding());
    m_close->setGeometry(kSideMargin, area.height() - bottom - height, qMax(0, area.width() - 2 * kSideMargin),
                         height);
    m_close->raise();
}

void ScanQrScreen::resizeEvent(QResizeEvent *event)
{
    place();
    QWidget::resizeEvent(event);
}

void ScanQrScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

// ---- presenting it ----

QCoro::Task<std::optional<QString>> scanQr(QWidget *context, QString title)
{
    // The factory is read when the builder runs, not when scanQr starts. An empty factory gives a
    // null source, which the screen takes as the camera.
    const facetkit::SheetBuilder builder = [title](QWidget *) -> QWidget * {
        const ScanQrScreen::FrameSourceFactory &factory = frameSourceFactory();
        return new ScanQrScreen(title, factory ? factory() : nullptr);
    };
    platform::ui::Route *route = nullptr;
    platform::ui::Navigator *navigator = nullptr;
    if (facetkit::twoPaneLayout(context)) {
        navigator = platform::ui::Navigator::of(context, true);
        route = facetkit::centeredSheetDialogRoute(builder, context);
        // The card shrinks to fit a small area: 700 by 500 gives 480 by 500. The surface's margins
        // are added outside it, so the content keeps the card's size; margins of 10 make that
        // surface 500 by 520.
        route->setPlacement([](const QRect &area, QWidget *surface) {
            QRect card(0, 0, qMin(kCardWidth, area.width()), qMin(kCardHeight, area.height()));
            card.moveCenter(area.center());
            return card.marginsAdded(surface->contentsMargins());
        });
    } else {
        route = new platform::ui::Route(platform::ui::RouteKind::page, builder(context));
        route->setEscapeDismissible(true);
        platform::ui::RouteTransition transition;
        transition.style = platform::ui::TransitionStyle::slideUp;
        route->setTransition(transition);
        navigator = platform::ui::Navigator::of(context);
    }
    // The wait ends when the route is popped, with finish's text or, after Close, with no value.
    auto shown = navigator->push<QString>(route);
    co_return co_await std::move(shown);
}

} // namespace corvane
