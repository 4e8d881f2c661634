#pragma once

#include "app/facetkit/style_sheets.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QAbstractSlider;
class QLabel;

namespace facetkit {

// Factors of the two text sizes of the program: 0.9 to 1.4 in steps of 0.05.
inline constexpr double kTextScaleMin = 0.9;
inline constexpr double kTextScaleMax = 1.4;
inline constexpr double kTextScaleStep = 0.05;

// The scale slider: a round thumb in the accent on a track whose part
// before the thumb is the accent and the rest the accent faded, with a dot
// at every step.
struct ScaleSliderStyle {
    ColorSpec accent;
    int height = 0;
    qreal thumbDiameter = 0;
    qreal trackHeight = 0;
    qreal trackRestAlpha = 0;
    qreal stepDot = 0;
    qreal stepDotAlpha = 0;
    qreal thumbHalo = 0; // the state layer around the thumb
    StateAlphas states;
};
namespace st {
const ScaleSliderStyle &scaleSlider();
}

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

// One step of a text-size factor: `steps` × 0.05 from `value` (the value
// held, not the slider's clamped position), clamped to 0.9…1.4 and rounded
// to two decimals, so 1.1 + 0.05 is exactly 1.15.
double textScaleStep(double value, int steps);

struct TextScaleSheetOptions {
    QString title;
    double value = 1.0;
    std::function<void(double)> onChanged;
    QString switchLabel;                     // the switch row needs both
    bool switchValue = false;                // a label and an action
    std::function<void(bool)> onSwitchChanged;
};

// The content of the text-size sheet: the title and the current factor, a
// slider from 0.9 to 1.4 between a small and a large "A" that step down and
// up, and optionally a switch row. Every change goes to onChanged; the owner
// answers with setValue().
class TextScaleSheetBody : public QWidget {
    Q_OBJECT
public:
    explicit TextScaleSheetBody(TextScaleSheetOptions options,
                                const TextScaleSheetStyle &style = st::textScaleSheet(), QWidget *parent = nullptr);

    double value() const { return m_options.value; }
    void setValue(double value);
    void setSwitchValue(bool value);

    QAbstractSlider *slider() const { return m_slider; }
    QAbstractButton *stepDownButton() const { return m_down; }
    QAbstractButton *stepUpButton() const { return m_up; }
    QLabel *valueLabel() const { return m_valueLabel; }
    QAbstractButton *switchButton() const { return m_switch; }

private:
    void step(int steps);
    void showValue();

    TextScaleSheetOptions m_options;
    TextScaleSheetStyle m_style;
    QLabel *m_valueLabel;
    QAbstractSlider *m_slider;
    QAbstractButton *m_down;
    QAbstractButton *m_up;
    QAbstractButton *m_switch = nullptr;
};

} // namespace facetkit
