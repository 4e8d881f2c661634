#include "app/facetkit/form_fields.h"

#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

namespace facetkit {

using platform::ui::ColorRole;
using platform::ui::Theme;

FieldDecoration appFormFieldDecoration(FieldDecoration options)
{
    return options;
}

BorderSide inputFieldBorderSide()
{
    return {Theme::instance().color(ColorRole::outlineVariant), 0.5};
}

DecoratedField::DecoratedField(QWidget *editor, const FieldDecoration &decoration, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_decoration(decoration)
{
    auto *layout = new QHBoxLayout(this);
    const QMargins padding = decoration.contentPadding.value_or(
        decoration.isDense ? QMargins(12, 8, 12, 8) : QMargins(12, 14, 12, 14));
    layout->setContentsMargins(padding);
    layout->setSpacing(8);
    auto addIcon = [layout](QWidget *icon, QSize constraints) {
        if (!icon)
            return;
        if (!constraints.isEmpty())
            icon->setFixedSize(constraints);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
    };
    addIcon(decoration.prefixIcon, decoration.prefixIconConstraints);
    layout->addWidget(editor, 1);
    addIcon(decoration.suffixIcon, decoration.suffixIconConstraints);

    // The frame draws fill and border; the editor draws only its text.
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setFrame(false);
        line->setPlaceholderText(decoration.hintText);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
        plain->setFrameShape(QFrame::NoFrame);
        plain->setPlaceholderText(decoration.hintText);
        plain->viewport()->setAutoFillBackground(false);
    }
    editor->setAutoFillBackground(false);
    applyEditorColors();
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
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    QColor hint = Theme::instance().color(ColorRole::onSurfaceVariant);
    hint.setAlphaF(0.5);
    palette.setColor(QPalette::PlaceholderText, hint);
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
    return focus && (focus == this || isAncestorOf(focus));
}

BorderSide DecoratedField::currentBorder() const
{
    if (m_decoration.hasError)
        return {Theme::instance().color(ColorRole::error), 1.0};
    if (isFocused())
        return {kAccent, 0.5};
    return inputFieldBorderSide();
}

void DecoratedField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BorderSide border = currentBorder();
    const QRectF box = QRectF(rect()).adjusted(border.width / 2, border.width / 2, -border.width / 2, -border.width / 2);
    QPainterPath path;
    path.addRoundedRect(box, m_decoration.borderRadius, m_decoration.borderRadius);
    painter.fillPath(path, ListColors::item());
    painter.setPen(QPen(border.color, border.width));
    painter.drawPath(path);
}

bool DecoratedField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return false;
}

AppFormFieldLabel::AppFormFieldLabel(const QString &caption, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(caption);
    setWordWrap(true);
    platform::ui::TextScale::setTextRole(this, platform::ui::TextRole::bodyLarge);
    // Sixteen thirds below: 5 whole pixels and the rest left to rounding.
    setContentsMargins(6, 0, 0, 5);
}

} // namespace facetkit
