/*
 * Keeps a label's font and colour in step with the name style through a small helper object.
 * setNameStyle() creates the helper, which applies the style at once and again whenever the text
 * scale, the theme or the label's own situation changes.
 */
#include "app/facetkit/name_style.h"

#include "app/facetkit/tokens.h"
#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

#include <QEvent>
#include <QWidget>

namespace facetkit {

namespace {

// Lives as the label's child: the name style has a size of its own, which
// no text role carries.
class NameStyleKeeper : public QObject {
public:
    explicit NameStyleKeeper(QWidget *label) : QObject(label), m_label(label)
    {
        label->installEventFilter(this);
        connect(&platform::ui::TextScale::instance(), &platform::ui::TextScale::changed, this,
                &NameStyleKeeper::apply);
        connect(&platform::ui::Theme::instance(), &platform::ui::Theme::changed, this, &NameStyleKeeper::apply);
        apply();
    }
    void apply()
    {
        const TextStyle style = AppFonts::nameStyle(m_label);
        // The signals and events that lead here repeat, so an equal font is left alone instead of
        // being set again.
        if (m_label->font() != style.font)
            m_label->setFont(style.font);
        setTextColor(m_label, style.color);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Polish || type == QEvent::Show || type == QEvent::ParentChange)
            apply();
        // False lets the label still receive the event.
        return false;
    }

private:
    // A plain pointer is enough: the label is the parent and deletes this object with itself.
    QWidget *m_label;
};

} // namespace

void setNameStyle(QWidget *label)
{
    if (label && !label->findChild<NameStyleKeeper *>(QString(), Qt::FindDirectChildrenOnly))
        new NameStyleKeeper(label);
}

} // namespace facetkit
