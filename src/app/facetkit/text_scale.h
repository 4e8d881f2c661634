#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace facetkit {

// Factors of the two text sizes of the program: 0.9 to 1.4 in steps of 0.05.
inline constexpr double kTextScaleMin = 0.9;
inline constexpr double kTextScaleMax = 1.4;
inline constexpr double kTextScaleStep = 0.05;

// A text scaler that multiplies the one in force (the identity when none)
// by a factor.
class CompositeTextScaler {
public:
    explicit CompositeTextScaler(double factor, std::shared_ptr<const CompositeTextScaler> base = nullptr)
        : m_base(std::move(base)), m_factor(factor) {}

    const std::shared_ptr<const CompositeTextScaler> &base() const { return m_base; }
    double factor() const { return m_factor; }
    double textScaleFactor() const { return (m_base ? m_base->textScaleFactor() : 1.0) * m_factor; }
    double scale(double fontSize) const { return (m_base ? m_base->scale(fontSize) : fontSize) * m_factor; }
    QString toString() const;

    friend bool operator==(const CompositeTextScaler &a, const CompositeTextScaler &b);

private:
    std::shared_ptr<const CompositeTextScaler> m_base;
    double m_factor;
};

// The scaler in force at `widget`: the factors that the one text-scale
// mechanism (platform::ui::TextScale) holds from its window down to it,
// outermost first; nullptr where none applies.
std::shared_ptr<const CompositeTextScaler> textScalerAt(const QWidget *widget);

// "x" and the factor with two decimals: x1.00, x0.95.
QString textScaleLabel(double factor);

// Gives the whole interface (the window) the interface factor.
void applyInterfaceTextScale(QWidget *window, double factor);

// Rescales the text of its subtree from the interface scale to another one
// (the chat's own text size).
class TextScaleArea : public QWidget {
    Q_OBJECT
public:
    TextScaleArea(bool enabled, double interfaceFactor, double areaFactor, QWidget *child = nullptr,
                  QWidget *parent = nullptr);

    void setScales(bool enabled, double interfaceFactor, double areaFactor);
    // The factor applied over what is in force around the area (1: none).
    double ratio() const { return m_ratio; }

private:
    double m_ratio = 1.0;
};

} // namespace facetkit
