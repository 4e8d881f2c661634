/*
 * Paints the rounded pills around a message list and wires their taps, theme changes and layout.
 * The date chip, the unread divider and the hint without a body wrap a ChatPill, while the promo
 * builds its own row on a RoundedBox. Fills are worked out at paint time; text colours and the
 * promo's logo are set by a recolor step that runs in the constructor and again on Theme::changed.
 * Taps arrive through event filters. Styles are kept by reference, so one passed in must outlive
 * the widget.
 */
#include "app/ui/shared/chat_pills.h"

#include "app/facetkit/icons.h"
#include "app/facetkit/tokens.h"
#include "app/generated/app_localizations.h"
#include "app/ui/shared/warning_hint_card.h"
#include "platform/ui/plain_text.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

using facetkit::ColorSpec;
using platform::ui::TextRole;

using platform::ui::TextScale;
using platform::ui::Theme;

namespace {

// A pill centred in a full-width row with room above and below.
QHBoxLayout *centredRow(QWidget *owner, int spacing)
{
    // Only the leading stretch is added here: the caller adds its widget and then a second
    // stretch, without which the pill would sit at the trailing end.
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, spacing, 0, spacing);
    row->addStretch(1);
    return row;
}

// A cross that takes no focus from clicks or Tab. It asks for its colour at each paint, so
// update() is enough after a theme change.
class CloseCross : public QAbstractButton {
public:
    CloseCross(int size, const ColorSpec &color, QWidget *parent)
        : QAbstractButton(parent), m_size(size), m_color(color)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // Four extra pixels on each side make it easier to hit: a cross of 14 gets a button of 22.
        setFixedSize(size + 8, size + 8);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap((width() - m_size) / 2, (height() - m_size) / 2,
                           facetkit::iconPixmap(QStringLiteral("close"), m_size, m_color.color(), layoutDirection(),
                                                devicePixelRatioF()));
    }

private:
    int m_size;
    ColorSpec m_color;
};

} // namespace

RoundedBox::RoundedBox(std::function<QColor()> fill, qreal radius, QWidget *parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius)
{
    // A repaint is all a theme change needs, because paintEvent calls the fill anew; qOverload
    // picks the update() without arguments.
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    if (!m_fill)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill());
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

QColor chatPillBackground(platform::ui::Brightness brightness, const ChatPillStyle &style)
{
    return style.neutral.color(brightness);
}

ChatPill::ChatPill(const QString &text, bool accent, QWidget *parent, std::optional<TextRole> textRole,
                   const ChatPillStyle &style)
    : QWidget(parent), m_style(style), m_accent(accent), m_label(new QLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(style.padding);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    // A role passed in wins over the style's own; ChatEmptyHint hands over hintRole this way.
    TextScale::setTextRole(m_label, textRole.value_or(style.textRole));
    layout->addWidget(m_label);
    // Maximum stops the pill at the width its text wants, so the stretches beside it take the
    // spare room; it may still shrink, and the text then wraps.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    connect(&Theme::instance(), &Theme::changed, this, &ChatPill::recolor);
    // The signal covers later switches only, so the first colours are set here.
    recolor();
}

QColor ChatPill::fillColor() const
{
    return m_accent ? m_style.accent.color() : chatPillBackground(Theme::instance().brightness(), m_style);
}

QColor ChatPill::textColor() const
{
    return m_accent ? m_style.accentText.color() : m_style.neutralText.color();
}

void ChatPill::recolor()
{
    facetkit::setTextColor(m_label, textColor());
    update();
}

void ChatPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    // Capped at half the height, so a low pill ends in half circles: with radius 12, a height of
    // 20 uses 10 and a height of 36 keeps 12.
    const qreal radius = qMin<qreal>(m_style.radius, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

ChatDateChip::ChatDateChip(const QString &label, std::function<void()> onTap, QWidget *parent,
                           const ChatPillStyle &style)
    : QWidget(parent), m_onTap(std::move(onTap)), m_pill(new ChatPill(label, false, this, std::nullopt, style))
{
    QHBoxLayout *row = centredRow(this, style.spacing);
    row->addWidget(m_pill);
    row->addStretch(1);
    m_pill->setCursor(Qt::PointingHandCursor);
    // A filter sees just what is sent to the object it watches. The label covers the pill except
    // for its padding, so both are watched to make the whole pill react.
    m_pill->installEventFilter(this);
    m_pill->label()->installEventFilter(this);
}

void ChatDateChip::setLabel(const QString &label)
{
    m_pill->label()->setText(label);
}

bool ChatDateChip::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (m_onTap)
            m_onTap();
        // Consuming the release matters: passed on, the label would ignore it, it would travel up
        // to the pill, and this filter would run m_onTap a second time.
        return true;
    }
    return false;
}

ChatUnreadDivider::ChatUnreadDivider(const QString &label, QWidget *parent, const ChatPillStyle &style)
    : QWidget(parent), m_pill(new ChatPill(label, true, this, std::nullopt, style))
{
    QHBoxLayout *row = centredRow(this, style.spacing);
    row->addWidget(m_pill);
    row->addStretch(1);
}

ChatEmptyHint::ChatEmptyHint(const QString &title, const std::optional<QString> &body, QWidget *extra,
                             QWidget *parent, const ChatPillStyle &style)
    : QWidget(parent), m_style(style)
{
    // The test is on the optional, not on its text: an empty body still selects the card.
    if (body)
        m_content = new WarningHintCard(title, *body, extra, this);
    else
        m_content = new ChatPill(title, false, this, style.hintRole, style);
}

QSize ChatEmptyHint::sizeHint() const
{
    // The margins come on top of the limit: content that wants 600 is cut to 420, and the hint
    // asks for 468.
    const int margins = 2 * m_style.hintMargin;
    const QSize content = m_content->sizeHint();
    return {qMin(content.width(), m_style.hintMaxWidth) + margins, content.height() + margins};
}

bool ChatEmptyHint::event(QEvent *event)
{
    // The text changed size (a new text scale): placed again.
    if (event->type() == QEvent::LayoutRequest)
        place();
    // The base class dispatches to the special handlers, resizeEvent among them, so events have to
    // go on to it.
    return QWidget::event(event);
}

void ChatEmptyHint::resizeEvent(QResizeEvent *)
{
    place();
}

void ChatEmptyHint::place()
{
    // As wide as its text wants, up to the limit and the room there is,
    // as tall as the text wraps to at that width, in the middle.
    const int room = qMax(0, width() - 2 * m_style.hintMargin);
    // A hint 400 wide with margins of 24 leaves 352, which beats the limit of 420; under 48 the
    // room is 0, not negative.
    const int w = std::min({m_content->sizeHint().width(), m_style.hintMaxWidth, room});
    // The height depends on the width just settled, so the order matters. heightForWidth gives -1
    // for a widget that doesn't support it, hence the test.
    const int h = m_content->hasHeightForWidth() ? m_content->heightForWidth(w) : m_content->sizeHint().height();
    // Content taller than the hint starts at 0, so that its top stays in view and the overflow
    // falls off the bottom.
    m_content->setGeometry(QStyle::visualRect(layoutDirection(), rect(),
                                              QRect((width() - w) / 2, qMax(0, (height() - h) / 2), w, h)));
}

TalvinPromoPill::TalvinPromoPill(std::function<void()> onDismiss, std::function<void()> onTap, QWidget *parent,
                                 const ChatPillStyle &style)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    QHBoxLayout *outer = centredRow(this, style.spacing);
    m_box = new RoundedBox([&style] { return chatPillBackground(Theme::instance().brightness(), style); },
                           style.promoRadius, this);
    m_box->setMaximumWidth(style.hintMaxWidth);
    m_box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    outer->addWidget(m_box);
    outer->addStretch(1);

    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(style.promoPadding);
    row->setSpacing(style.promoGap);
    auto *logo = new QLabel(m_box);
    logo->setFixedSize(style.promoLogo, style.promoLogo);
    row->addWidget(logo, 0, Qt::AlignVCenter);
    m_hint = new QLabel(m_box);
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setText(AppLocalizations::of(this).talvinPromoHint());
    m_hint->setWordWrap(true);
    TextScale::setTextRole(m_hint, style.textRole);
    // The stretch gives the text the width that the logo and the cross leave.
    row->addWidget(m_hint, 1);
    auto *close = new CloseCross(style.promoClose, style.neutralText, m_box);
    close->setToolTip(platform::ui::plainToolTip(AppLocalizations::of(this).close()));
    close->setAccessibleName(AppLocalizations::of(this).close());
    // The connection owns onDismiss and ends with this widget. An empty function is skipped, since
    // calling one throws.
    connect(close, &QAbstractButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss)
            onDismiss();
    });
    m_close = close;
    row->addWidget(close, 0, Qt::AlignVCenter);

    // The logo's pixmap has the accent baked in and must be rendered again, while the cross just
    // needs a repaint. The captured logo is a descendant of this widget, which is also the
    // connection's context.
    auto recolor = [this, logo, &style] {
        facetkit::setTextColor(m_hint, style.neutralText.color());
        logo->setPixmap(facetkit::iconPixmap(QStringLiteral("chat_bubble"), style.promoLogo, style.accent.color(),
                                             layoutDirection(), devicePixelRatioF()));
        m_close->update();
    };
    connect(&Theme::instance(), &Theme::changed, this, recolor);
    recolor();
    // The hand cursor appears only when a tap has something to run.
    if (m_onTap)
        m_box->setCursor(Qt::PointingHandCursor);
    // The logo needs no filter: a plain label ignores the mouse, so its release travels up to
    // m_box. A click on the cross is accepted there and doesn't count as a tap.
    m_box->installEventFilter(this);
    m_hint->installEventFilter(this);
}

bool TalvinPromoPill::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_onTap) {
        m_onTap();
        return true;
    }
    return false;
}

} // namespace corvane
