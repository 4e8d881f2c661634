#include "platform/ui/text_scale.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace platform::ui {

namespace {
// Dynamic properties on the widgets; their names carry the application's
// prefix so they never meet another library's.
struct PropertyNames {
    QByteArray factor, role, weight, scopeFont;
};

PropertyNames namesFor(const QByteArray &prefix)
{
    return {prefix + "TextScale", prefix + "TextRole", prefix + "TextWeight", prefix + "TextScopeFont"};
}

PropertyNames &names()
{
    static PropertyNames current = namesFor("app");
    return current;
}

void applyRole(QWidget *widget)
{
    const QVariant role = widget->property(names().role.constData());
    if (!role.isValid())
        return;
    const QFont font = Theme::font(TextRole(role.toInt()), TextScale::resolve(widget),
                                   widget->property(names().weight.constData()).toInt());
    if (widget->font() != font)
        widget->setFont(font);
}

// Text without a role inherits the font of the nearest scope above it: a
// scope sets the body size at its own resolved scale, computed from the
// window down, so neither the window's size nor an old scale leaks in.
void applyScopeFont(QWidget *scope)
{
    if (scope->property(names().role.constData()).isValid())
        return;
    if (!scope->property(names().factor.constData()).isValid()) {
        if (scope->property(names().scopeFont.constData()).toBool()) {
            scope->setProperty(names().scopeFont.constData(), QVariant());
            scope->setFont(QFont());
        }
        return;
    }
    QFont font = scope->font();
    font.setPixelSize(qMax(1, qRound(Theme::textRole(TextRole::bodyMedium).size * TextScale::resolve(scope))));
    scope->setFont(font);
    scope->setProperty(names().scopeFont.constData(), true);
}
} // namespace

void TextScale::setPropertyPrefix(const QByteArray &prefix) { names() = namesFor(prefix); }

TextScale &TextScale::instance()
{
    static TextScale *scale = new TextScale();
    return *scale;
}

void TextScale::setFactor(QWidget *scope, qreal factor)
{
    if (!scope)
        return;
    const QVariant old = scope->property(names().factor.constData());
    if (old.isValid() && qFuzzyCompare(old.toReal(), factor))
        return;
    if (!old.isValid() && qFuzzyCompare(factor, 1.0))
        return;
    scope->setProperty(names().factor.constData(), qFuzzyCompare(factor, 1.0) ? QVariant() : QVariant(factor));
    refresh(scope);
    Q_EMIT instance().changed(scope);
}

qreal TextScale::factorAt(const QWidget *scope)
{
    const QVariant factor = scope ? scope->property(names().factor.constData()) : QVariant();
    return factor.isValid() ? factor.toReal() : 1.0;
}

qreal TextScale::resolve(const QWidget *widget)
{
    qreal scale = 1.0;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        scale *= factorAt(w);
    return scale;
}

void TextScale::setTextRole(QWidget *widget, TextRole role, int weight)
{
    widget->setProperty(names().role.constData(), int(role));
    const bool known = widget->property(names().weight.constData()).isValid();
    widget->setProperty(names().weight.constData(), weight);
    // A widget made first and placed later must pick up the scale of the
    // place it lands in.
    if (!known)
        widget->installEventFilter(&instance());
    applyRole(widget);
}

bool TextScale::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::ParentChange:
        refresh(static_cast<QWidget *>(watched));
        break;
    // A screen is built before it is pushed: its text joins a scaled window
    // when an ancestor is placed, which this widget hears nothing of. It is
    // polished before it is first laid out and shown, and shown again after
    // every move, so its role font is checked then.
    case QEvent::Polish:
    case QEvent::Show:
        applyRole(static_cast<QWidget *>(watched));
        break;
    default:
        break;
    }
    return false;
}

void TextScale::refresh(QWidget *root)
{
    if (!root)
        return;
    applyScopeFont(root);
    applyRole(root);
    // Parents come before their children, so every scope font is set before
    // the text beneath it is measured.
    const auto children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        applyScopeFont(child);
        applyRole(child);
    }
}

} // namespace platform::ui
