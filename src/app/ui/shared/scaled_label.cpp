/*
 * Builds a font whose pixel size is a base size times the text scale at a widget, and a label that
 * works out that font when it is built, when it is shown and when a text scale changes.
 */
#include "app/ui/shared/scaled_label.h"

#include "platform/ui/text_scale.h"
#include "platform/ui/theme.h"

namespace corvane {

QFont scaledFont(const QWidget *widget, const ScaledFontSpec &spec)
{
    QFont font;
    if (spec.monospace) {
        font.setFamilies({QStringLiteral("monospace")});
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamilies(platform::ui::Theme::fontFamilies());
    }
    // Size 14 at scale 1.3 gives 18.2, rounded to 18; the floor of 1 is there because Qt rejects a
    // pixel size of 0.
    font.setPixelSize(qMax(1, qRound(spec.size * platform::ui::TextScale::resolve(widget))));
    font.setBold(spec.bold);
    if (spec.letterSpacing > 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    return font;
}

ScaledLabel::ScaledLabel(const QString &text, ScaledFontSpec spec, QWidget *parent)
    : QLabel(text, parent)
    , m_spec(spec)
{
    setTextFormat(Qt::PlainText);
    connect(&platform::ui::TextScale::instance(), &platform::ui::TextScale::changed, this,
            [this](QWidget *) { applyFont(); });
    applyFont();
}

void ScaledLabel::showEvent(QShowEvent *event)
{
    applyFont();
    QLabel::showEvent(event);
}

void ScaledLabel::applyFont()
{
    const QFont font = scaledFont(this, m_spec);
    if (font != this->font())
        setFont(font);
}

} // namespace corvane
