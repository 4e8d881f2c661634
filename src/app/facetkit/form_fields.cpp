/*
 * Draws the frame, caret and caption of text fields around Qt's own editors. DecoratedField lays
 * out the icons and the editor, strips the editor's frame and background and paints its own behind
 * it, while an AccentCaret lying over the editor stands in for Qt's caret. Focus and error changes
 * only ask for a repaint, and currentBorder picks the border during it. Palettes hold fixed
 * colours, so they are set again whenever the theme changes.
 */
#include "app/facetkit/form_fields.h"

#include "platform/ui/text_scale.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QTimer>

namespace facetkit {

using platform::ui::Theme;

namespace {

// Qt draws a field's caret in the text colour; this hides it, so the field
// can draw its own in the accent.
class NoCaretStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        return metric == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The caret of a field's editor in the accent, blinking at the platform's
// rate; none while the editor is read-only or has no focus.
class AccentCaret : public QWidget {
public:
    // The caret is a child of the surface the text is drawn on, so it is destroyed with that
    // surface and the editor's caret coordinates fit without mapping.
    AccentCaret(QWidget *editor, const FieldStyle &style)
        : QWidget(editorSurface(editor)), m_editor(editor), m_color(style.caret), m_width(style.caretWidth)
    {
        // The overlay covers the whole editor, so clicks have to pass through it to reach the
        // text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        // The parent is watched for its size and the editor for its focus. For a QLineEdit both
        // are the same object, and Qt keeps a filter installed twice only once.
        parentWidget()->installEventFilter(this);
        editor->installEventFilter(this);
        setGeometry(parentWidget()->rect());
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            // One for every field, kept for the whole run: a widget does not
            // own its style and may still use it while it is destroyed.
            static NoCaretStyle *const hidden = new NoCaretStyle;
            line->setStyle(hidden);
            connect(line, &QLineEdit::cursorPositionChanged, this, &AccentCaret::restart);
            connect(line, &QLineEdit::textChanged, this, &AccentCaret::restart);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
            // This editor has a caret width of its own, so it needs no style.
            plain->setCursorWidth(0);
            connect(plain, &QPlainTextEdit::cursorPositionChanged, this, &AccentCaret::restart);
            // Scrolling moves the caret without a change of cursor position, and this signal
            // reports it. The signal carries arguments, so the overload of update without any is
            // named.
            connect(plain, &QPlainTextEdit::updateRequest, this, qOverload<>(&QWidget::update));
        }
        const int flash = QApplication::cursorFlashTime();
        // The flash time covers one full cycle of on and off: 1000 ms gives a switch every 500.
        // Zero or less means no blinking, and restart never starts a timer whose interval is 0.
        m_blink.setInterval(flash > 0 ? flash / 2 : 0);
        connect(&m_blink, &QTimer::timeout, this, [this] {
            m_on = !m_on;
            update();
        });
        show();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            restart();
        // False lets the editor handle the event as usual; the filter only listens.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        // Focus and read-only state are asked at each paint, so neither has to be kept in step
        // here.
        if (!m_on || !m_editor || !m_editor->hasFocus() || isReadOnly())
            return;
        QRect caret;
        // QLineEdit keeps its cursorRect protected, so its caret place comes from the input method
        // query.
        if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor.data()))
            caret = plain->cursorRect();
        else
            caret = m_editor->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The test is isNull and not isEmpty because a hidden caret may have no width and still
        // have a height.
        if (caret.isNull())
            return;
        QPainter painter(this);
        // With the caret at 10 and a width of 2 the bar runs from 9.5 to 11.5, around the middle
        // of pixel column 10.
        const qreal width = m_width;
        // Centred on the place Qt would draw its own caret.
        painter.fillRect(QRectF(caret.left() - width / 2 + 0.5, caret.top(), width, caret.height()), m_color.color());
    }

private:
    // Static because the constructor calls it for the base class, before this object's own members
    // exist.
    static QWidget *editorSurface(QWidget *editor)
    {
        if (auto *plain = qobject_cast<QPlainTextEdit *>(editor))
            return plain->viewport();
        return editor;
    }

    bool isReadOnly() const
    {
        if (auto *line = qobject_cast<QLineEdit *>(m_editor.data()))
            return line->isReadOnly();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor.data()))
            return plain->isReadOnly();
        // An editor of another kind, or one already gone, counts as read-only, so no caret is
        // drawn for it.
        return true;
    }

    // Runs on each edit, caret move and focus change. The caret is switched on and its period
    // starts afresh, so it stays visible while the user types.
    void restart()
    {
        m_on = true;
        if (m_editor && m_editor->hasFocus() && m_blink.interval() > 0)
            m_blink.start();
        else
            m_blink.stop();
        update();
    }

    // Turns null when the editor is destroyed, hence the tests before each use.
    QPointer<QWidget> m_editor;
    ColorSpec m_color;
    qreal m_width;
    QTimer m_blink;
    bool m_on = true;
};

} // namespace

// Passes the options through unchanged; the defaults come from the member values of
// FieldDecoration.
FieldDecoration appFormFieldDecoration(FieldDecoration options)
{
    return options;
}

// The colour is fixed at the moment of the call, so a caller that keeps the result must ask again
// after a theme change.
BorderSide inputFieldBorderSide()
{
    const FieldStyle &style = st::field();
    return {style.border.color(), style.borderWidth};
}

// Adding the editor and the icons to the layout makes them children of this widget, which then
// deletes them.
DecoratedField::DecoratedField(QWidget *editor, const FieldDecoration &decoration, QWidget *parent,
                               const FieldStyle &style)
    : QWidget(parent), m_st(style), m_editor(editor), m_decoration(decoration)
{
    auto *layout = new QHBoxLayout(this);
    // An explicit padding wins over isDense, which only chooses between the two paddings of the
    // style.
    const QMargins padding = decoration.contentPadding.value_or(decoration.isDense ? m_st.densePadding : m_st.padding);
    layout->setContentsMargins(padding);
    layout->setSpacing(m_st.iconSpacing);
    auto addIcon = [layout](QWidget *icon, QSize constraints) {
        if (!icon)
            return;
        // A default QSize is empty, and so is one with a zero side; both leave the icon its own
        // size.
        if (!constraints.isEmpty())
            icon->setFixedSize(constraints);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    };
    addIcon(decoration.prefixIcon, decoration.prefixIconConstraints);
    // The stretch of 1 gives the editor the width that the icons leave.
    layout->addWidget(editor, 1);
    addIcon(decoration.suffixIcon, decoration.suffixIconConstraints);

    // The frame draws fill and border; the editor draws only its text.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setFrame(false);
        line->setPlaceholderText(decoration.hintText);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
        plain->setFrameShape(QFrame::NoFrame);
        plain->setPlaceholderText(decoration.hintText);
        // The viewport has a background apart from the editor's, and it would cover the frame's
        // fill.
        plain->viewport()->setAutoFillBackground(false);
    }
    editor->setAutoFillBackground(false);
    // Typed text and hint in the field's own text role, at the text scale.
    platform::ui::TextScale::setTextRole(editor, m_st.textRole);
    if (qobject_cast<QLineEdit *>(editor) || qobject_cast<QPlainTextEdit *>(editor))
        new AccentCaret(editor, m_st);
    applyEditorColors();
    // Focus goes to the editor and not to this widget, so the frame learns of it through the
    // filter.
    editor->installEventFilter(this);
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        applyEditorColors();
        update();
    });
}

void DecoratedField::applyEditorColors()
{
    if (!m_editor)
        return;
    // Starting from the editor's current palette keeps the colours that are not set here.
    QPalette palette = m_editor->palette();
    // The frame draws the fill.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, m_st.hint.color());
    m_editor->setPalette(palette);
}

void DecoratedField::setHasError(bool hasError)
{
    m_decoration.hasError = hasError;
    update();
}

bool DecoratedField::isFocused() const
{
    QWidget *focus = QApplication::focusWidget();
    // Focus on any widget inside the field counts, not only on the editor.
    return focus && (focus == this || isAncestorOf(focus));
}

BorderSide DecoratedField::currentBorder() const
{
    // The error comes before the focus, so a focused field with an error keeps the error border.
    if (m_decoration.hasError)
        return {m_st.errorBorder.color(), m_st.errorBorderWidth};
    if (isFocused())
        return {m_st.focusedBorder.color(), m_st.borderWidth};
    return {m_st.border.color(), m_st.borderWidth};
}

void DecoratedField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BorderSide border = currentBorder();
    // A pen is centred on its path, so the box is inset by half the width: a border of 2 moves it
    // in by 1 and the whole stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border.width / 2, border.width / 2, -border.width / 2, -border.width / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_decoration.borderRadius, m_decoration.borderRadius);
    // The fill goes first, as it would otherwise cover the inner half of the border.
    painter.fillPath(path, m_st.fill.color());
    painter.setPen(QPen(border.color, border.width));
    painter.drawPath(path);
}

bool DecoratedField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return false;
}

AppFormFieldLabel::AppFormFieldLabel(const QString &caption, QWidget *parent, const FieldStyle &style)
    : QLabel(parent), m_startInset(style.captionStartInset), m_bottom(style.captionBottom)
{
    // Set before the text, so that markup in a caption shows as typed.
    setTextFormat(Qt::PlainText);
    setText(caption);
    setWordWrap(true);
    platform::ui::TextScale::setTextRole(this, style.captionRole);
    applyInset();
    // The caption follows the theme; the palette's text colour does not.
    auto themeCaption = [this] {
        QPalette pal = palette();
        // WindowText is the palette role in which a QLabel draws its text.
        pal.setColor(QPalette::WindowText, ColorSpec{ColorRole::onSurface}.color());
        setPalette(pal);
    };
    themeCaption();
    connect(&Theme::instance(), &Theme::changed, this, themeCaption);
}

void AppFormFieldLabel::applyInset()
{
    // Sixteen thirds below: 5 whole pixels and the rest left to rounding.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Contents margins know only left and right, so the start side is chosen here. An inset of 6
    // and a bottom of 5 give 6, 0, 0, 5 in left-to-right and 0, 0, 6, 5 in right-to-left.
    setContentsMargins(rtl ? 0 : m_startInset, 0, rtl ? m_startInset : 0, m_bottom);
}

void AppFormFieldLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // The margins do not mirror themselves, so they are set again when the direction turns.
    if (event->type() == QEvent::LayoutDirectionChange)
        applyInset();
}

} // namespace facetkit
