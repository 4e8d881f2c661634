#include "app/facetkit/chat_composer.h"

#include "app/facetkit/control_action.h"
#include "app/facetkit/edge_faded_scroll.h"
#include "app/facetkit/form_fields.h"
#include "app/facetkit/icon_paint.h"
#include "app/facetkit/progress_ring.h"
#include "app/facetkit/style_rows.h"
#include "app/facetkit/voice_recording_overlay.h"

#include "platform/ui/plain_text.h"
#include "platform/ui/text_controller.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtMath>

namespace facetkit {

using platform::ui::KeyPhase;
using platform::ui::Theme;

namespace {
const QString kComponent = QStringLiteral("ChatComposer");
} // namespace

ComposerKeyAction composerKeyAction(int key, Qt::KeyboardModifiers modifiers, KeyPhase phase, bool busy)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return ComposerKeyAction::hook;
    if (phase != KeyPhase::down)
        return ComposerKeyAction::swallow;
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier))
        return ComposerKeyAction::newline;
    return busy ? ComposerKeyAction::swallow : ComposerKeyAction::send;
}

// A round icon button of the row; it never takes the focus, so the field
// keeps its focus and selection when it is pressed.
class ComposerIconButton : public QAbstractButton {
public:
    ComposerIconButton(const ChatComposerStyle &style, QString icon, QSize size, QWidget *parent)
        : QAbstractButton(parent), m_style(style), m_icon(std::move(icon))
    {
        setFixedSize(size);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_style.icon.color();
        if (isEnabled() && (underMouse() || isDown())) {
            QColor layer = color;
            layer.setAlphaF(isDown() ? m_style.states.pressed : m_style.states.hover);
            const qreal side = qMin(width(), height());
            QRectF circle(0, 0, side, side);
            circle.moveCenter(QRectF(rect()).center());
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer);
            painter.drawEllipse(circle);
        }
        if (!isEnabled())
            color.setAlphaF(color.alphaF() * m_style.states.disabledContent);
        paintNamedIcon(painter, m_icon, QRectF(rect()), m_style.iconSize, color, layoutDirection());
    }

private:
    const ChatComposerStyle &m_style;
    QString m_icon;
};

// The round send button: full accent while it may send or while a send
// runs (then with a spinner), faded otherwise. The tap area is the whole
// square around the circle.
class ComposerSendCircle : public QAbstractButton {
public:
    ComposerSendCircle(const ChatComposerStyle &style, QWidget *parent)
        : QAbstractButton(parent), m_style(style), m_ring(this)
    {
        setFixedSize(style.endColumn, style.buttonHeight);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

    void setState(bool canSend, bool busy)
    {
        m_canSend = canSend;
        m_busy = busy;
        m_ring.setRunning(busy && isVisible());
        update();
    }
    void setIconName(const QString &name)
    {
        m_icon = name;
        update();
    }
    QColor fill() const
    {
        QColor color = m_style.sendFill.color();
        if (!m_canSend && !m_busy)
            color.setAlphaF(color.alphaF() * m_style.sendInactiveAlpha);
        return color;
    }
    bool spins() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF circle(0, 0, m_style.sendDiameter, m_style.sendDiameter);
        circle.moveCenter(QRectF(rect()).center());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill());
        painter.drawEllipse(circle);
        const QColor content = m_style.sendContent.color();
        if (m_busy) {
            QRectF ring(0, 0, m_style.ringDiameter, m_style.ringDiameter);
            ring.moveCenter(circle.center());
            paintProgressRing(painter, ring, content, m_style.ringStroke, m_ring.phase());
        } else {
            paintNamedIcon(painter, m_icon, circle, m_style.sendIconSize, content, layoutDirection());
        }
    }
    void showEvent(QShowEvent *event) override
    {
        m_ring.setRunning(m_busy);
        QAbstractButton::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        m_ring.setRunning(false);
        QAbstractButton::hideEvent(event);
    }

private:
    const ChatComposerStyle &m_style;
    QString m_icon = QStringLiteral("arrow_upward");
    bool m_canSend = false;
    bool m_busy = false;
    ProgressRingClock m_ring;
};

namespace {

// The field with room above and below its text inside its own frame, so the
// scroll bar and the text share that room's edges.
class ComposerField : public QPlainTextEdit {
public:
    ComposerField(int padding, QWidget *parent) : QPlainTextEdit(parent)
    {
        setViewportMargins(0, padding, 0, padding);
    }
};

// The thin line between the header and the row.
class ComposerDivider : public QWidget {
public:
    ComposerDivider(const ChatComposerStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
    {
        setFixedHeight(style.dividerHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_style.divider.color(), m_style.dividerWidth));
        const qreal y = height() / 2.0;
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }

private:
    const ChatComposerStyle &m_style;
};

// A column of the row whose button sits at its bottom edge, however tall the
// row grows.
QWidget *bottomColumn(QWidget *button, int width, QWidget *parent)
{
    auto *column = new QWidget(parent);
    column->setFixedWidth(width);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(button, 0, Qt::AlignHCenter | Qt::AlignBottom);
    return column;
}

} // namespace

ChatComposer::ChatComposer(const ChatComposerStyle &style, QWidget *parent) : QWidget(parent), m_style(style)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(style.margin);
    m_column->setSpacing(0);

    m_divider = new ComposerDivider(style, this);
    m_divider->hide();
    m_column->addWidget(m_divider);

    m_row = new QWidget(this);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_emoji = new ComposerIconButton(style, QStringLiteral("emoji_emotions"),
                                     QSize(style.emojiColumn, style.buttonHeight), m_row);
    connect(m_emoji, &QAbstractButton::clicked, this, [this] { runControlAction(m_onEmoji, kComponent); });
    row->addWidget(bottomColumn(m_emoji, style.emojiColumn, m_row));

    m_field = new ComposerField(style.fieldPadding, m_row);
    m_field->setObjectName(QStringLiteral("composer_input"));
    // A press on the row's buttons (which never take the focus) would hand
    // the focus to the nearest ancestor that takes it by click, the page;
    // the row takes it for the field instead, so the field keeps its focus
    // and a sheet the button opens gives it back when it closes.
    m_row->setFocusPolicy(Qt::ClickFocus);
    m_row->setFocusProxy(m_field);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setTabChangesFocus(false);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The field's own bar would stand between the text and the attach
    // button; the kit's thin bar at the box's end edge follows it instead.
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_field->setCursorWidth(style.cursorWidth);
    m_field->document()->setDocumentMargin(0);
    m_field->setAutoFillBackground(false);
    m_field->viewport()->setAutoFillBackground(false);
    m_field->setContextMenuPolicy(Qt::CustomContextMenu);
    platform::ui::TextScale::setTextRole(m_field, platform::ui::TextRole::bodyLarge);
    applyFieldColors();
    m_field->installEventFilter(this);
    connect(m_field, &QWidget::customContextMenuRequested, this, &ChatComposer::showContextMenu);
    connect(m_field->document(), &QTextDocument::contentsChanged, this, &ChatComposer::updateFieldHeight);
    connect(m_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatComposer::updateFieldHeight);
    row->addWidget(m_field, 1, Qt::AlignVCenter);
    m_controller = new platform::ui::TextController(m_field, this);

    m_attach = new ComposerIconButton(style, QStringLiteral("attach_file"),
                                      QSize(style.attachColumn, style.buttonHeight), m_row);
    connect(m_attach, &QAbstractButton::clicked, this, [this] { runControlAction(m_onAttach, kComponent); });
    row->addWidget(bottomColumn(m_attach, style.attachColumn, m_row));

    auto *slot = new QWidget(m_row);
    slot->setFixedSize(style.endColumn, style.buttonHeight);
    m_slotLayout = new QHBoxLayout(slot);
    m_slotLayout->setContentsMargins(0, 0, 0, 0);
    m_slotLayout->setSpacing(0);
    m_send = new ComposerSendCircle(style, slot);
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        if (m_canSend && !m_busy)
            send();
    });
    m_slotLayout->addWidget(m_send, 0, Qt::AlignCenter);
    row->addWidget(bottomColumn(slot, style.endColumn, m_row));

    m_column->addWidget(m_row);
    m_row->installEventFilter(this);

    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("composer_scroll_bar"));
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->hide();
    styleThinScrollBar(m_scrollBar, st::edgeFadedScroll());
    QScrollBar *inner = m_field->verticalScrollBar();
    connect(inner, &QScrollBar::rangeChanged, this, [this](int min, int max) {
        m_scrollBar->setRange(min, max);
        m_scrollBar->setPageStep(m_field->verticalScrollBar()->pageStep());
        m_scrollBar->setVisible(max > min);
        placeScrollBar();
    });
    connect(inner, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    connect(m_field->document(), &QTextDocument::contentsChanged, this, &ChatComposer::followTextDirection);
    followTextDirection();

    setOnEmoji({});
    setOnAttach({});
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        applyFieldColors();
        styleThinScrollBar(m_scrollBar, st::edgeFadedScroll());
        update();
    });
    updateFieldHeight();
}

ChatComposer::~ChatComposer()
{
    detachKeyFilter();
}

void ChatComposer::detachKeyFilter()
{
    // Only the composer's own filter: whatever else watches the field stays.
    if (m_field)
        m_field->removeEventFilter(this);
}

QWidget *ChatComposer::emojiButton() const
{
    return m_emoji;
}

QWidget *ChatComposer::attachButton() const
{
    return m_attach;
}

QWidget *ChatComposer::sendButton() const
{
    return m_send;
}

QColor ChatComposer::sendFillColor() const
{
    return m_send->fill();
}

bool ChatComposer::sendShowsSpinner() const
{
    return m_send->spins();
}

void ChatComposer::applyFieldColors()
{
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, m_style.text.color());
    palette.setColor(QPalette::PlaceholderText, m_style.hint.color());
    m_field->setPalette(palette);
}

void ChatComposer::setHint(const QString &hint)
{
    m_field->setPlaceholderText(hint);
}

void ChatComposer::setCanSend(bool canSend)
{
    m_canSend = canSend;
    m_send->setState(m_canSend, m_busy);
}

void ChatComposer::setBusy(bool busy)
{
    m_busy = busy;
    m_send->setState(m_canSend, m_busy);
    m_emoji->setEnabled(!m_busy && m_onEmoji);
    m_attach->setEnabled(!m_busy && m_onAttach);
}

void ChatComposer::setOnEmoji(Action action)
{
    m_onEmoji = std::move(action);
    m_emoji->setEnabled(!m_busy && m_onEmoji);
}

void ChatComposer::setEmojiTooltip(const QString &tooltip)
{
    platform::ui::setPlainToolTip(m_emoji, tooltip);
    m_emoji->setAccessibleName(tooltip);
}

void ChatComposer::setOnAttach(Action action)
{
    m_onAttach = std::move(action);
    m_attach->setEnabled(!m_busy && m_onAttach);
}

void ChatComposer::setAttachTooltip(const QString &tooltip)
{
    platform::ui::setPlainToolTip(m_attach, tooltip);
    m_attach->setAccessibleName(tooltip);
}

void ChatComposer::setSendTooltip(const QString &tooltip)
{
    platform::ui::setPlainToolTip(m_send, tooltip);
    m_send->setAccessibleName(tooltip);
}

void ChatComposer::setSendIcon(const QString &iconName)
{
    m_send->setIconName(iconName);
}

void ChatComposer::setActionButton(QWidget *button)
{
    if (button == m_actionButton)
        return;
    if (m_actionButton) {
        m_slotLayout->removeWidget(m_actionButton);
        m_actionButton->hide();
    }
    m_actionButton = button;
    if (button) {
        button->setParent(m_send->parentWidget());
        m_slotLayout->addWidget(button, 0, Qt::AlignCenter);
        button->show();
    }
    m_send->setVisible(!button);
}

void ChatComposer::setVoiceOverlay(VoiceRecordingOverlay *overlay)
{
    if (overlay == m_overlay)
        return;
    if (m_overlay) {
        m_overlay->hide();
        m_overlay->deleteLater();
    }
    m_overlay = overlay;
    if (overlay) {
        overlay->setParent(this);
        placeOverlay();
        overlay->show();
        overlay->raise();
    }
}

void ChatComposer::placeOverlay()
{
    if (m_overlay)
        m_overlay->setGeometry(m_row->geometry());
    placeScrollBar();
}

// Inside the box, against its end edge, clear of the rounded corners.
void ChatComposer::placeScrollBar()
{
    if (!m_scrollBar)
        return;
    const QRect box = rect().marginsRemoved(m_style.margin);
    const QRect row = m_row->geometry();
    const int width = m_scrollBar->sizeHint().width();
    const int inset = qRound(m_style.radius / 2);
    const QRect logical(box.right() - width + 1, row.top() + inset, width,
                        qMax(0, row.height() - 2 * inset));
    m_scrollBar->setGeometry(QStyle::visualRect(layoutDirection(), rect(), logical));
    m_scrollBar->setPageStep(m_field->verticalScrollBar()->pageStep());
    m_scrollBar->raise();
}

// The field reads in the direction of its first letter, and before it has
// one (empty, or digits only) in the window's direction, where its hint
// stands: the caret of an empty field starts there too. The plain-text
// layout does not mirror its alignment by itself.
void ChatComposer::followTextDirection()
{
    Qt::LayoutDirection direction = layoutDirection();
    // The controller's copy of the text: only as far as its first letter is
    // read.
    const QString text = m_controller->text();
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirL) {
            direction = Qt::LeftToRight;
            break;
        }
        if (d == QChar::DirR || d == QChar::DirAL) {
            direction = Qt::RightToLeft;
            break;
        }
    }
    QTextOption option = m_field->document()->defaultTextOption();
    const Qt::Alignment alignment = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    if (option.textDirection() == direction && option.alignment() == alignment)
        return;
    option.setTextDirection(direction);
    option.setAlignment(alignment);
    m_field->document()->setDefaultTextOption(option);
}

void ChatComposer::setHeader(QWidget *header)
{
    if (header == m_header)
        return;
    if (m_header) {
        m_column->removeWidget(m_header);
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = header;
    if (header) {
        header->setParent(this);
        m_column->insertWidget(0, header);
        header->show();
    }
    m_divider->setVisible(bool(header));
}

bool ChatComposer::showsFocusBorder() const
{
    return m_field->hasFocus();
}

void ChatComposer::updateFieldHeight()
{
    // The plain-text layout counts its document size in lines; the pixel
    // height of the text is the sum of its blocks' rectangles.
    // Only as far as the tallest row: a long message is not measured to its
    // end on every keystroke.
    QAbstractTextDocumentLayout *layout = m_field->document()->documentLayout();
    const qreal enough = m_style.maxRowHeight;
    qreal content = 0;
    for (QTextBlock block = m_field->document()->begin(); block.isValid() && content <= enough; block = block.next())
        content += layout->blockBoundingRect(block).height();
    // The field scrolls once its text is not shorter than its viewport, so
    // the viewport keeps one pixel to spare.
    const int wanted = qCeil(content) + 1 + 2 * m_style.fieldPadding;
    const int height = qBound(m_style.minRowHeight, wanted, m_style.maxRowHeight);
    if (m_field->height() != height || m_field->minimumHeight() != height) {
        m_field->setFixedHeight(height);
        m_row->setFixedHeight(height);
    }
}

void ChatComposer::showContextMenu(const QPoint &pos)
{
    // Formatting a selected range is the format toolbar's job: no menu then.
    if (m_field->textCursor().hasSelection())
        return;
    QMenu *menu = m_field->createStandardContextMenu(pos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_field->viewport()->mapToGlobal(pos));
}

void ChatComposer::insertNewline()
{
    m_controller->setValue(m_controller->value().replacingSelection(QStringLiteral("\n")));
    m_field->ensureCursorVisible();
}

void ChatComposer::send()
{
    runControlAction(m_onSend, kComponent);
}

bool ChatComposer::handleKey(QKeyEvent *event)
{
    const bool release = event->type() == QEvent::KeyRelease;
    // The window system's repeat sends a release before every repeated press;
    // only the presses count, as repeats.
    if (release && event->isAutoRepeat())
        return composerKeyAction(event->key(), event->modifiers(), KeyPhase::repeat, m_busy) !=
               ComposerKeyAction::hook;
    const KeyPhase phase = release ? KeyPhase::up : (event->isAutoRepeat() ? KeyPhase::repeat : KeyPhase::down);
    switch (composerKeyAction(event->key(), event->modifiers(), phase, m_busy)) {
    case ComposerKeyAction::send:
        send();
        return true;
    case ComposerKeyAction::newline:
        insertNewline();
        return true;
    case ComposerKeyAction::swallow:
        return true;
    case ComposerKeyAction::hook:
        break;
    }
    if (!m_keyHook)
        return false;
    const platform::ui::KeyEvent key{phase, event->key(), event->modifiers(), event->text(), event};
    try {
        return m_keyHook(m_field, key);
    } catch (...) {
        platform::logFailure(QStringLiteral("[%1] key hook").arg(kComponent), std::current_exception());
        return false;
    }
}

bool ChatComposer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::LayoutDirectionChange:
            // The field sets its own direction when it handles the change:
            // the text's direction goes back on top of it right after.
            QMetaObject::invokeMethod(this, &ChatComposer::followTextDirection, Qt::QueuedConnection);
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (handleKey(static_cast<QKeyEvent *>(event))) {
                event->accept();
                return true;
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            update();
            break;
        case QEvent::Resize:
            updateFieldHeight();
            break;
        case QEvent::FontChange:
            // The field lays its text out anew after it has seen the font.
            QMetaObject::invokeMethod(this, &ChatComposer::updateFieldHeight, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    } else if (watched == m_row && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeOverlay();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatComposer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

void ChatComposer::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange) {
        followTextDirection();
        placeScrollBar();
        update();
    }
    QWidget::changeEvent(event);
}

void ChatComposer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = showsFocusBorder();
    const BorderSide unfocused = inputFieldBorderSide();
    const QColor borderColor = focused ? m_style.focusBorder.color() : unfocused.color;
    const qreal borderWidth = focused ? m_style.focusBorderWidth : unfocused.width;
    // The border lies inside the box's edge.
    const QRectF box = QRectF(rect().marginsRemoved(m_style.margin)).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2,
                                                       -borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_style.radius, m_style.radius);
    painter.fillPath(path, m_style.fill.color());
    painter.setPen(QPen(borderColor, borderWidth));
    painter.drawPath(path);
}

} // namespace facetkit
