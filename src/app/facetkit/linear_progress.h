#pragma once

#include "app/facetkit/style.h"

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace facetkit {

struct LinearProgressStyle {
    int height = 0;
    qreal radius = 0;
    ColorSpec track;
    ColorSpec bar;
    int cycleMs = 0; // one sweep of the indeterminate bar
    int frameMs = 0; // the shortest time between two redraws of what it measures
};

namespace st {
const LinearProgressStyle &linearProgress();
} // namespace st

// A thin rounded progress bar across its width: determinate with a value
// from 0 to 1, or indeterminate (no value) with a segment sweeping across
// the track. It starts from the leading edge, so it fills from the right
// in a right-to-left layout.
class LinearProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgressBar(QWidget *parent = nullptr, const LinearProgressStyle &style = st::linearProgress());

    // Nothing makes it indeterminate. A value outside 0..1 is shown clamped.
    void setValue(std::optional<qreal> value);
    std::optional<qreal> value() const { return m_value; }
    bool isIndeterminate() const { return !m_value.has_value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateAnimation();

    LinearProgressStyle m_style;
    std::optional<qreal> m_value;
    QVariantAnimation *m_sweep;
    qreal m_phase = 0;
};

} // namespace facetkit
