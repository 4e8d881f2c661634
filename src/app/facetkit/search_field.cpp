/*
 * Makes a search field from a line edit, a fixed search icon and a clear button. The edit's
 * textChanged signal drives what varies: appSearchFieldDecoration() uses it to show or hide the
 * button, and AppBarSearchField uses it to change the right text margin to match. Clicking the
 * button empties the edit, which sends the same signal and hides the button again.
 * AppBarSearchField can also give the edit the focus on its first show.
 */
#include "app/facetkit/search_field.h"

#include "app/facetkit/icon_paint.h"
#include "platform/ui/text_scale.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace facetkit {

using platform::ui::Theme;

namespace {
// An icon centred in its box; as a button, round hover and press layers.
class SearchIconBox : public QAbstractButton {
public:
    SearchIconBox(const QString &icon, bool interactive, const AppBarSearchFieldStyle &style)
        : m_icon(icon), m_interactive(interactive), m_style(style)
    {
        setFixedSize(style.iconBox);
        if (interactive) {
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::TabFocus);
        } else {
            // The plain icon lets clicks through to the widget beneath and stays out of the tab
            // order.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setFocusPolicy(Qt::NoFocus);
        }
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Hover and keyboard focus share one layer, and being pressed wins over both. The circle
        // is drawn first so that the icon stays on top.
        if (m_interactive && (isDown() || underMouse() || hasFocus())) {
            const StateAlphas &alphas = st::stateAlphas();
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_style.icon.withAlpha(isDown() ? alphas.pressed : alphas.hover).color());
            painter.drawEllipse(rect());
        }
        QRect box(0, 0, m_style.iconSize, m_style.iconSize);
        box.moveCenter(rect().center());
        paintNamedIcon(painter, m_icon, box, m_style.icon.color(), layoutDirection());
    }

private:
    QString m_icon;
    bool m_interactive;
    AppBarSearchFieldStyle m_style;
};
} // namespace

FieldDecoration appSearchFieldDecoration(QLineEdit *controller, const QString &hint,
                                         const AppBarSearchFieldStyle &style)
{
    FieldDecoration decoration;
    decoration.hintText = hint;
    decoration.isDense = true;
    decoration.borderRadius = style.radius;
    // The icons fill the height; the padding belongs to the text (applied
    // as the editor's text margins by the field).
    decoration.contentPadding = QMargins(0, 0, 0, 0);
    decoration.prefixIcon = new SearchIconBox(QStringLiteral("search"), false, style);
    decoration.prefixIconConstraints = style.iconBox;
    auto *clear = new SearchIconBox(QStringLiteral("clear"), true, style);
    decoration.suffixIcon = clear;
    decoration.suffixIconConstraints = style.iconBox;
    // textChanged does not report text that is already there, so the first state is set by hand.
    clear->setVisible(!controller->text().isEmpty());
    QObject::connect(controller, &QLineEdit::textChanged, clear,
                     [clear](const QString &text) { clear->setVisible(!text.isEmpty()); });
    // Emptying the edit hides this button, which may hold the keyboard focus, so the focus is then
    // given to the edit.
    QObject::connect(clear, &QAbstractButton::clicked, controller, [controller] {
        controller->clear();
        controller->setFocus(Qt::OtherFocusReason);
    });
    return decoration;
}

AppBarSearchField::AppBarSearchField(const QString &hint, bool autofocus, const AppBarSearchFieldStyle &style,
                                     QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit), m_autofocus(autofocus)
{
    platform::ui::TextScale::setTextRole(m_edit, platform::ui::TextRole::bodyLarge);
    // Beside an icon the icon's box is the padding at that side.
    const FieldDecoration decoration = appSearchFieldDecoration(m_edit, hint, style);
    m_clear = qobject_cast<QAbstractButton *>(decoration.suffixIcon);
    // The right padding applies only while the field is empty: once there is text, the clear
    // button's box takes up that side.
    const auto updateMargins = [this, style](const QString &text) {
        m_edit->setTextMargins(0, style.textPadding.top(), text.isEmpty() ? style.textPadding.right() : 0,
                               style.textPadding.bottom());
    };
    updateMargins(m_edit->text());
    connect(m_edit, &QLineEdit::textChanged, this, updateMargins);
    m_field = new DecoratedField(m_edit, decoration);
    m_field->layout()->setSpacing(0);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(style.outer);
    layout->addWidget(m_field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Focus set on the whole bar lands in the edit.
    setFocusProxy(m_edit);
}

void AppBarSearchField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autofocus) {
        // Clearing the flag limits this to one show: hiding and showing the bar again does not
        // take the focus from where the user left it.
        m_autofocus = false;
        m_edit->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace facetkit
