/*
 * Builds the PIN entry out of painted widgets and routes its input. Pointer presses on the pad and
 * key events caught by the panel both end in PinPadPanelState, which holds the digits and runs the
 * check. The state answers with changed(), and the panel's refresh() then copies length, count,
 * error and busy state into the dots, the spinner and the pad; rejected() starts the shake. The
 * widgets store no digits, just what to draw. Those that take a style keep a reference to it, so
 * the style must outlive them.
 */
#include "app/facetkit/pin_pad.h"

#include "app/facetkit/content_width_limiter.h"
#include "app/facetkit/icons.h"
#include "app/facetkit/pin_pad_parts.h"
#include "app/facetkit/progress_ring.h"
#include "platform/ui/route.h"
#include "platform/ui/text_scale.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <qcoro6/qcoro/qcorotimer.h>

#include <cmath>

namespace facetkit {

namespace {

using platform::ui::TextScale;

constexpr int kShakeMs = 500;

// Shows the entry as it stands before the check starts: the row is painted
// now, and the check waits one more turn of the loop.
QCoro::Task<void> showRow(QPointer<QWidget> row)
{
    // The row can be gone or hidden by the time the check starts; the wait below still runs then,
    // so the caller resumes in the same way.
    if (row && row->isVisible())
        row->repaint();
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
}

} // namespace

// ---- PinPadKey -------------------------------------------------------------

PinPadKey::PinPadKey(QSize size, qreal radius, const PinPadStyle &style, QWidget *parent)
    : QAbstractButton(parent), m_size(size), m_radius(radius), m_style(style)
{
    setFixedSize(size);
    // The panel keeps the keyboard focus; the keys are for the pointer.
    setFocusPolicy(Qt::NoFocus);
    // Hover makes Qt repaint the key as the pointer enters and leaves; paintEvent() reads
    // underMouse() and would otherwise keep a stale highlight.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Bound to pressed, not clicked, so the action does not depend on where the pointer is
    // released. An inactive key or one without an action ignores the press.
    connect(this, &QAbstractButton::pressed, this, [this] {
        if (m_active && m_action)
            m_action();
    });
    // Colours are resolved from the style while painting, so a theme change needs no more than a
    // repaint.
    connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, qOverload<>(&QWidget::update));
}

void PinPadKey::setDigit(const QString &digit)
{
    setText(digit);
    TextScale::setTextRole(this, m_style.digitRole, m_style.digitWeight);
    update();
}

// An icon takes precedence over a digit: paintEvent() returns after drawing it and never reaches
// the text.
void PinPadKey::setIcon(const QString &iconName, int iconSize, ColorSpec color)
{
    m_iconName = iconName;
    m_iconSize = iconSize;
    m_iconColor = color;
    update();
}

void PinPadKey::setContentOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void PinPadKey::paintEvent(QPaintEvent *)
{
    // A key with neither text nor icon paints nothing, not even a highlight. This is how the
    // lower-left place of the pad stays blank until setSideKey() is called.
    if (text().isEmpty() && m_iconName.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the highlight fades together with the digit or icon.
    painter.setOpacity(m_opacity);
    const bool pressed = isDown();
    const bool hovered = underMouse();
    if (m_active && (pressed || hovered)) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, m_style.keyOverlay.withAlpha(pressed ? m_style.keyStates.pressed
                                                                      : m_style.keyStates.hover)
                                    .color());
    }
    if (!m_iconName.isEmpty()) {
        // The keypad keeps its order in right-to-left layouts, but a
        // directional icon (backspace) still points the way of the text.
        const QPixmap icon = iconPixmap(m_iconName, m_iconSize, m_iconColor.color(), QGuiApplication::layoutDirection(),
                                        devicePixelRatioF());
        // Centres by the logical icon size, not by the pixmap's device pixels: a 24 wide icon in a
        // 72 wide key starts at (72 - 24) / 2 = 24.
        const QPointF at((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0);
        painter.drawPixmap(at, icon);
        return;
    }
    painter.setFont(font());
    painter.setPen(m_style.digit.color());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---- PinDot ----------------------------------------------------------------

PinDot::PinDot(const PinPadStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_scale(new QVariantAnimation(this)), m_ring(style.ring.color())
{
    setFixedSize(style.dotSize, style.dotSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scale->setDuration(style.dotFillMs);
    // A slight overshoot as the disc grows in.
    m_scale->setEasingCurve(QEasingCurve::OutBack);
    // Both ends at 0 mean that a new dot starts without a disc.
    m_scale->setStartValue(0.0);
    m_scale->setEndValue(0.0);
    connect(m_scale, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Animates from the size the disc has now, so a change in the middle of a run does not jump: a dot
// emptied while at 0.6 shrinks from 0.6 to 0. The current value has to be read before the start
// value is replaced.
void PinDot::setFilled(bool filled)
{
    if (m_filled == filled)
        return;
    m_filled = filled;
    const qreal from = m_scale->currentValue().isValid() ? m_scale->currentValue().toReal() : 0.0;
    m_scale->stop();
    m_scale->setStartValue(from);
    m_scale->setEndValue(filled ? 1.0 : 0.0);
    m_scale->start();
    update();
}

void PinDot::setRingColor(const QColor &color)
{
    if (m_ring == color)
        return;
    m_ring = color;
    update();
}

void PinDot::paintEvent(QPaintEvent *)
{
    // Records what this paint showed, which can lag behind m_filled until the next paint.
    m_paintedFilled = m_filled;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal ring = m_style.dotRingWidth;
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    painter.setPen(QPen(m_ring, ring));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so the ellipse is inset by half the ring width to keep
    // the stroke inside the widget. With a size of 20 and a ring of 2 the outline runs from 1 to
    // 19 and the stroke covers 0 to 20.
    painter.drawEllipse(box.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    const qreal scale = m_scale->currentValue().isValid() ? m_scale->currentValue().toReal() : 0.0;
    // The OutBack curve overshoots in both directions, so while a dot empties the scale dips below
    // 0 before it settles. Without this test the disc would get a negative size.
    if (scale <= 0.0)
        return;
    // At scale 1 the disc just fills the inside of the ring: 16 across for a size of 20 and a ring
    // of 2. During the overshoot it briefly covers part of the ring.
    const QRectF inner = box.adjusted(ring, ring, -ring, -ring);
    const QSizeF disc = inner.size() * scale;
    QRectF discRect(QPointF(0, 0), disc);
    discRect.moveCenter(inner.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.disc.color());
    painter.drawEllipse(discRect);
}

// ---- PinDots ---------------------------------------------------------------

PinDots::PinDots(const PinPadStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The row takes exactly the size its layout asks for, so it grows and shrinks with the number
    // of dots and ShakeX can centre it by its size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Longer PINs use another margin step: 4 and 5 digits take the short one, 6 and 7 the medium one,
// 8 and above the long one.
int PinDots::dotMargin(int count, const PinPadStyle &style)
{
    if (count <= 5)
        return style.dotMarginShort;
    if (count <= 7)
        return style.dotMarginMedium;
    return style.dotMarginLong;
}

void PinDots::setCount(int count)
{
    // The panel calls this on every state change. Returning early for an unchanged count keeps the
    // existing dots and the animations running in them.
    if (count == m_count && !m_dots.isEmpty())
        return;
    m_count = qMax(0, count);
    rebuild();
}

// The value is not clamped; refresh() compares each index with it, so a number above the dot count
// fills them all and 0 fills none.
void PinDots::setFilled(int filled)
{
    m_filled = filled;
    refresh();
}

void PinDots::setError(bool error)
{
    m_error = error;
    refresh();
}

void PinDots::setLengthAction(std::function<void(int)> action)
{
    const bool had = bool(m_lengthAction);
    m_lengthAction = std::move(action);
    // The side boxes exist only with an action, so the row is rebuilt when an action appears or
    // goes away. Swapping one action for another keeps the widgets, because the keys look up
    // m_lengthAction when pressed.
    if (had != bool(m_lengthAction))
        rebuild();
    else
        refresh();
}

void PinDots::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    // takeAt() hands over the layout item, which must be deleted here; spacing items have no
    // widget.
    while (QLayoutItem *item = row->takeAt(0)) {
        // Deletion is deferred because a rebuild can start inside a press of the − or + key: its
        // action asks the owner for a new length, setLength() emits changed(), and that leads back
        // here while the key's handler is still on the stack.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_dots.clear();
    // The old keys are on their way out, and the pointers are set again only if there is a length
    // action. refresh() relies on null to mean that there is no key.
    m_minus = m_plus = nullptr;

    // The − and + keys sit in boxes of their own that stay when a key is
    // off, so the dots never move as the length reaches an end.
    auto sideBox = [this, row](PinPadKey *&key, const QString &icon) {
        auto *box = new QWidget(this);
        box->setFixedSize(m_style.lengthKeyBoxWidth, m_style.dotSize);
        key = new PinPadKey(QSize(m_style.lengthKeySize, m_style.lengthKeySize), m_style.lengthKeySize / 2.0,
                            m_style, box);
        key->setIcon(icon, m_style.lengthKeyIconSize, m_style.lengthKeyIcon);
        // This height replaces the one set above, so the box is as tall as the key and the key
        // fits at y = 0.
        box->setFixedHeight(m_style.lengthKeySize);
        key->move((box->width() - key->width()) / 2, 0);
        row->addWidget(box, 0, Qt::AlignVCenter);
    };
    if (m_lengthAction)
        sideBox(m_minus, QStringLiteral("remove"));
    // The margin goes on both sides of every dot, so neighbouring dots stand two margins apart and
    // the row keeps one margin at each end.
    const int margin = dotMargin(m_count, m_style);
    for (int i = 0; i < m_count; ++i) {
        row->addSpacing(margin);
        auto *dot = new PinDot(m_style, this);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        row->addSpacing(margin);
        m_dots.append(dot);
    }
    if (m_lengthAction)
        sideBox(m_plus, QStringLiteral("add"));
    // New dots start empty and without the error colour, so the stored count and error state are
    // applied again.
    refresh();
}

void PinDots::refresh()
{
    const QColor ring = (m_error ? m_style.errorRing : m_style.ring).color();
    for (int i = 0; i < m_dots.size(); ++i) {
        m_dots[i]->setRingColor(ring);
        // An error shows all dots empty, whatever the stored count is.
        m_dots[i]->setFilled(!m_error && i < m_filled);
    }
    if (m_minus) {
        // Hides the key but not its box: − is gone at 4 digits and + at 8, so the actions below do
        // not offer a length outside that range.
        m_minus->setVisible(m_count > kMinLength);
        m_minus->setAction([this] {
            if (m_lengthAction)
                m_lengthAction(m_count - 1);
        });
    }
    if (m_plus) {
        m_plus->setVisible(m_count < kMaxLength);
        m_plus->setAction([this] {
            if (m_lengthAction)
                m_lengthAction(m_count + 1);
        });
    }
}

// ---- NumPad ----------------------------------------------------------------

NumPad::NumPad(const PinPadStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    // The keys stand as on a phone's pad in every language.
    setLayoutDirection(Qt::LeftToRight);
    // Appended in order, so the index in m_digits is the digit itself; setDigitAction() and
    // place() depend on this.
    for (int digit = 0; digit <= 9; ++digit) {
        auto *key = new PinPadKey(style.keySize, style.keyRadius, style, this);
        key->setDigit(QString::number(digit));
        m_digits.append(key);
    }
    m_backspace = new PinPadKey(style.keySize, style.keyRadius, style, this);
    m_backspace->setIcon(QStringLiteral("backspace"), style.backspaceIconSize, style.keyIcon);
    m_side = new PinPadKey(style.keySize, style.keyRadius, style, this);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(style.padFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyOpacity(v.toReal()); });
    // The fixed vertical policy holds the pad at the four key rows of sizeHint(), while its width
    // may vary.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void NumPad::setDigitAction(std::function<void(const QString &)> action)
{
    // Each key keeps its own copy of the action together with its digit, so the caller's function
    // object need not live on.
    for (int digit = 0; digit <= 9; ++digit)
        m_digits[digit]->setAction([action, digit] {
            if (action)
                action(QString::number(digit));
        });
}

void NumPad::setBackspaceAction(std::function<void()> action)
{
    m_backspace->setAction(std::move(action));
}

void NumPad::setSideKey(const QString &iconName, int iconSize, std::function<void()> action)
{
    m_side->setIcon(iconName, iconSize, m_style.keyIcon);
    m_side->setAction(std::move(action));
}

// Inactive keys neither act nor highlight. The state refuses digits by itself while busy, but an
// owner's side key action does not pass through the state, so this flag is what holds it back.
void NumPad::setKeysEnabled(bool enabled)
{
    m_enabled = enabled;
    for (PinPadKey *key : findChildren<PinPadKey *>(Qt::FindDirectChildrenOnly))
        key->setActive(enabled);
}

void NumPad::setDimmed(bool dimmed)
{
    if (m_dimmed == dimmed)
        return;
    m_dimmed = dimmed;
    m_fade->stop();
    // Starts from the opacity shown now, which applyOpacity() records on each step, so undimming
    // halfway through a fade turns back smoothly.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(dimmed ? m_style.busyPadOpacity : 1.0);
    m_fade->start();
}

void NumPad::applyOpacity(qreal opacity)
{
    m_opacity = opacity;
    for (PinPadKey *key : findChildren<PinPadKey *>(Qt::FindDirectChildrenOnly))
        key->setContentOpacity(opacity);
}

QSize NumPad::sizeHint() const
{
    return {m_style.padMaxWidth, 4 * m_style.keySize.height()};
}

QSize NumPad::minimumSizeHint() const
{
    // Three keys side by side with no gap, the width at which place() reaches a gap of 0.
    return {3 * m_style.keySize.width(), 4 * m_style.keySize.height()};
}

void NumPad::resizeEvent(QResizeEvent *)
{
    place();
}

void NumPad::place()
{
    // At most padMaxWidth wide and centred; the keys of a row spread with
    // equal space around and between them.
    const int width = qMin(this->width(), m_style.padMaxWidth);
    const int left = (this->width() - width) / 2;
    const QSize key = m_style.keySize;
    // Four equal gaps share what three keys leave free. With a width of 300 and keys of 72 the gap
    // is (300 - 216) / 4 = 21, which puts the keys at 21, 114 and 207. Below 216 the gap stays 0
    // and the keys touch. Rounding happens for each key, so errors do not add up.
    const qreal gap = qMax(0.0, (width - 3.0 * key.width()) / 4.0);
    const QList<PinPadKey *> rows[4] = {
        {m_digits[1], m_digits[2], m_digits[3]},
        {m_digits[4], m_digits[5], m_digits[6]},
        {m_digits[7], m_digits[8], m_digits[9]},
        {m_side, m_digits[0], m_backspace},
    };
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            rows[r][c]->move(left + qRound(gap + c * (key.width() + gap)), r * key.height());
    }
}

// ---- ShakeX ----------------------------------------------------------------

ShakeX::ShakeX(qreal amplitude, QWidget *parent) : QWidget(parent), m_amplitude(amplitude) {}

// The bounce value b runs from 0 to 1, and folding it around 0.5 gives 0 at both ends and at most
// half the amplitude. With an amplitude of 20, b = 0.5 gives 10, b = 0.75 gives 5 and b = 1 gives
// 0. The result is never negative, so the motion stays on the right of the centre.
qreal ShakeX::offsetAt(qreal t, qreal amplitude)
{
    const qreal b = QEasingCurve(QEasingCurve::OutBounce).valueForProgress(qBound(0.0, t, 1.0));
    return amplitude * (0.5 - std::abs(0.5 - b));
}

void ShakeX::setProgress(qreal t)
{
    m_offset = offsetAt(t, m_amplitude);
    place();
}

void ShakeX::resizeEvent(QResizeEvent *)
{
    place();
}

// There is no QLayout on this widget, so it must place its children itself when one is added or
// asks for a new layout.
bool ShakeX::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildAdded)
        place();
    return QWidget::event(event);
}

void ShakeX::place()
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Tests isHidden() rather than isVisible(), so a child that has been shown still gets its
        // place before the window is on screen.
        if (child->isHidden())
            continue;
        // The size hint is raised to the child's minimum and then cut to this widget, so a large
        // child cannot spill out before the shake offset is added.
        const QSize size = child->sizeHint().expandedTo(child->minimumSize()).boundedTo(this->size());
        QRect box(QPoint(0, 0), size);
        box.moveCenter(rect().center());
        box.translate(qRound(m_offset), 0);
        child->setGeometry(box);
    }
}

// ---- PinPadPanel -----------------------------------------------------------

PinPadPanel::PinPadPanel(PinPadOptions options, const PinPadStyle &style, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_style(style),
      m_state(new PinPadPanelState(m_options.length, m_options.onCompleted, this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The label is created here or not at all: on a panel built without a prompt, setPrompt()
    // later stores the text but shows nothing.
    if (!m_options.prompt.isEmpty()) {
        m_prompt = new QLabel(m_options.prompt, this);
        // Plain text keeps markup characters in a prompt from being interpreted.
        m_prompt->setTextFormat(Qt::PlainText);
        m_prompt->setAlignment(Qt::AlignCenter);
        m_prompt->setWordWrap(true);
        TextScale::setTextRole(m_prompt, style.promptRole);
        QPalette palette = m_prompt->palette();
        palette.setColor(QPalette::WindowText, style.prompt.color());
        m_prompt->setPalette(palette);
        // A palette holds a resolved colour, unlike the painted keys, so it has to be written
        // again when the theme changes.
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, m_prompt, [this] {
            QPalette p = m_prompt->palette();
            p.setColor(QPalette::WindowText, m_style.prompt.color());
            m_prompt->setPalette(p);
        });
        column->addWidget(m_prompt);
        column->addSpacing(style.promptGap);
    }

    m_row = new ShakeX(style.shakeAmplitude, this);
    // A fixed height keeps the pad from moving when the spinner takes the place of the dots.
    m_row->setFixedHeight(style.rowHeight);
    // Dots and spinner share the row as parent, so both are centred by it and move with its
    // offset.
    m_dots = new PinDots(style, m_row);
    m_spinner = new ProgressRing(m_row, style.spinner);
    m_spinner->hide();
    column->addWidget(m_row);
    column->addSpacing(style.padGap);

    m_pad = new NumPad(style, this);
    column->addWidget(m_pad);

    m_dots->setCount(m_state->length());
    if (m_options.onLengthChanged)
        m_dots->setLengthAction(m_options.onLengthChanged);
    m_pad->setDigitAction([this](const QString &digit) { m_state->append(digit); });
    m_pad->setBackspaceAction([this] { m_state->backspace(); });
    // An owner's side key wins over the clear key; with neither, the place stays blank.
    if (!m_options.sideKeyIcon.isEmpty())
        m_pad->setSideKey(m_options.sideKeyIcon, style.backspaceIconSize, m_options.onSideKey);
    else if (m_options.showClearKey)
        m_pad->setSideKey(QStringLiteral("close"), style.clearIconSize, [this] { m_state->clear(); });

    // The state calls this before each check, so that the last dot is painted first. The weak
    // pointer covers a row destroyed in the meantime.
    m_state->setFrameWait([row = QPointer<QWidget>(m_row)] { return showRow(row); });
    connect(m_state, &PinPadPanelState::changed, this, &PinPadPanel::refresh);
    // The state emits changed() before rejected(), so the dots already carry the error colour when
    // the shake begins.
    connect(m_state, &PinPadPanelState::rejected, this, &PinPadPanel::shake);
    refresh();
}

PinPadPanel::~PinPadPanel() = default;

void PinPadPanel::setPrompt(const QString &prompt)
{
    m_options.prompt = prompt;
    if (m_prompt)
        m_prompt->setText(prompt);
}

QString PinPadPanel::prompt() const
{
    return m_options.prompt;
}

void PinPadPanel::setOnLengthChanged(std::function<void(int)> onLengthChanged)
{
    m_options.onLengthChanged = onLengthChanged;
    // An empty function removes the − and + keys.
    m_dots->setLengthAction(std::move(onLengthChanged));
}

void PinPadPanel::setLength(int length)
{
    // The dots are not touched here; the state empties the entry and emits changed(), and
    // refresh() rebuilds the row. The same length has no effect.
    m_state->setLength(length);
}

void PinPadPanel::refresh()
{
    // The count comes first because it may replace the dots that the next two calls update.
    m_dots->setCount(m_state->length());
    m_dots->setFilled(m_state->enteredCount());
    m_dots->setError(m_state->hasError());
    // Exactly one of dots and spinner is visible, and an error always brings the dots back so that
    // their red rings can be seen.
    const bool spinner = m_state->showsSpinner() && !m_state->hasError();
    m_dots->setVisible(!spinner);
    m_spinner->setVisible(spinner);
    m_row->updateGeometry();
    // Swapping the visible child leaves the row's own size as it was, so no resize would place the
    // new one. The posted request makes ShakeX centre it, and the event queue owns the event.
    QCoreApplication::postEvent(m_row, new QEvent(QEvent::LayoutRequest));
    m_pad->setKeysEnabled(!m_state->isBusy());
    m_pad->setDimmed(m_state->showsSpinner());
}

void PinPadPanel::shake()
{
    // Created on the first rejection and reused after that.
    if (!m_shake) {
        m_shake = new QVariantAnimation(this);
        m_shake->setDuration(kShakeMs);
        m_shake->setStartValue(0.0);
        m_shake->setEndValue(1.0);
        connect(m_shake, &QVariantAnimation::valueChanged, m_row, [this](const QVariant &v) {
            m_row->setProgress(v.toReal());
        });
        connect(m_shake, &QVariantAnimation::finished, m_row, [this] { m_row->setProgress(0); });
    }
    // start() does nothing on a running animation, so stopping first makes another rejection shake
    // from the beginning.
    m_shake->stop();
    m_shake->start();
}

bool PinPadPanel::event(QEvent *event)
{
    // Shortcut objects see keys before the focus widget; the panel's keys
    // are claimed here so that they reach keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride
        && PinPadPanelState::isPanelKey(*static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void PinPadPanel::keyPressEvent(QKeyEvent *event)
{
    // The state reports its keys as handled even when it ignores them while busy, so Escape during
    // a check does not travel on to a parent.
    if (m_state->onKeyEvent(*event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinPadPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (platform::ui::Route *route = platform::ui::Route::of(this))
        route->setInitialFocus(this);
    // Take the keyboard unless something else already asked for it. A
    // widget around the panel that holds the keys (the application root,
    // which keeps them for the Escape chain) asked for nothing.
    QWidget *focus = window()->focusWidget();
    // A visible text field next to the panel passes none of these tests and keeps the focus.
    if (!focus || focus->isAncestorOf(this) || qobject_cast<platform::ui::Route *>(focus)
        || !focus->isVisible())
        setFocus(Qt::OtherFocusReason);
}

// ---- PinPadScaffold --------------------------------------------------------

PinPadScaffold::PinPadScaffold(Page page, PinPadOptions options, const PinPadScaffoldStyle &style,
                               const PinPadStyle &padStyle, QWidget *parent)
    : QWidget(parent), m_style(style)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A page with a bar gets no title label, even if a title is given, and m_title stays null.
    if (!page.appBar && !page.title.isEmpty()) {
        layout->addSpacing(style.titleTop);
        m_title = new QLabel(page.title, column);
        m_title->setTextFormat(Qt::PlainText);
        m_title->setAlignment(Qt::AlignCenter);
        applyTitleLook();
        connect(&TextScale::instance(), &TextScale::changed, m_title, [this] { applyTitleLook(); });
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, m_title, [this] { applyTitleLook(); });
        layout->addWidget(m_title);
    }
    auto *headerArea = new QWidget(column);
    auto *headerLayout = new QVBoxLayout(headerArea);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    if (page.header)
        headerLayout->addWidget(page.header, 0, Qt::AlignCenter);
    // The stretch gives this area all the spare height even when there is no header, which keeps
    // the panel at the bottom.
    layout->addWidget(headerArea, 1);
    m_panel = new PinPadPanel(std::move(options), padStyle, column);
    layout->addWidget(m_panel);
    // A click anywhere on the page leaves the keys with the pad, not with a
    // container around the page that does not answer digits.
    setFocusPolicy(Qt::ClickFocus);
    // Focus given to the page is passed to the panel, whose keyPressEvent() answers the digits.
    setFocusProxy(m_panel);
    layout->addSpacing(style.bottomGap);

    m_scaffold = new AuthScaffold(page.appBar, new ContentWidthLimiter(column, style.maxWidth));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
}

void PinPadScaffold::applyTitleLook()
{
    // showEvent() calls this for pages without a title too.
    if (!m_title)
        return;
    // Twice the title role's size, following the text scale of its place.
    const qreal scale = TextScale::resolve(m_title) * m_style.titleSizeFactor;
    m_title->setFont(platform::ui::Theme::font(m_style.titleRole, scale, m_style.titleWeight));
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, m_style.title.color());
    m_title->setPalette(palette);
}

void PinPadScaffold::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The text scale depends on where the label sits. When the constructor first applied the look,
    // the column had no parent yet, so it is worked out again once the page is shown.
    applyTitleLook();
}

} // namespace facetkit
