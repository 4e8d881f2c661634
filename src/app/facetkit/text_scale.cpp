#include "app/facetkit/text_scale.h"

#include "platform/ui/text_scale.h"

#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace facetkit {

namespace {
// A double as the shortest text that reads back to it, always with a
// decimal point ("1.0", "1.15").
QString numberText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
} // namespace

QString CompositeTextScaler::toString() const
{
    const QString base = m_base ? m_base->toString() : QStringLiteral("no scaling");
    return QStringLiteral("CompositeTextScaler(base: ") + base + QStringLiteral(", factor: ") + numberText(m_factor)
           + QStringLiteral(")");
}

bool operator==(const CompositeTextScaler &a, const CompositeTextScaler &b)
{
    if (a.m_factor != b.m_factor)
        return false;
    if (!a.m_base || !b.m_base)
        return !a.m_base && !b.m_base;
    return *a.m_base == *b.m_base;
}

std::shared_ptr<const CompositeTextScaler> textScalerAt(const QWidget *widget)
{
    QList<const QWidget *> chain;
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    std::shared_ptr<const CompositeTextScaler> scaler;
    for (const QWidget *w : chain) {
        const double factor = platform::ui::TextScale::factorAt(w);
        if (factor != 1.0)
            scaler = std::make_shared<const CompositeTextScaler>(factor, scaler);
    }
    return scaler;
}

QString textScaleLabel(double factor)
{
    return QStringLiteral("x") + QString::number(factor, 'f', 2);
}

void applyInterfaceTextScale(QWidget *window, double factor)
{
    platform::ui::TextScale::setFactor(window, factor);
}

TextScaleArea::TextScaleArea(bool enabled, double interfaceFactor, double areaFactor, QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    setScales(enabled, interfaceFactor, areaFactor);
}

void TextScaleArea::setScales(bool enabled, double interfaceFactor, double areaFactor)
{
    double ratio = 1.0;
    if (enabled && interfaceFactor > 0) {
        ratio = areaFactor / interfaceFactor;
        if (std::abs(ratio - 1.0) < 0.000001)
            ratio = 1.0;
    }
    m_ratio = ratio;
    platform::ui::TextScale::setFactor(this, ratio);
}

} // namespace facetkit
