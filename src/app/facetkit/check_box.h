#pragma once

#include "app/facetkit/control_styles.h"

#include <QCheckBox>

namespace facetkit {

// A check box drawn from the theme's roles: an outlined square when clear,
// the accent with a white tick when set, readable on the light and the
// dark surfaces (the platform style's box takes the field colours, which
// are near black in the dark theme).
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent = nullptr, const CheckBoxStyle &style = st::checkBox());

    // The fill of a ticked box; the style's by default.
    void setCheckedFill(const ColorSpec &fill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    const CheckBoxStyle m_st;
    ColorSpec m_checkedFill;
};

} // namespace facetkit
