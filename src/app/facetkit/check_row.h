#pragma once

#include "app/facetkit/style.h"

#include <QWidget>

class QCheckBox;
class QLabel;

namespace facetkit {

struct CheckRowStyle {
    int gap = 0; // between the box and its text
    QMargins padding;
    TextRole textRole = TextRole::bodyMedium;
    ColorSpec text;
    bool tintBox = false; // the box in `box` rather than in the theme's own colours
    ColorSpec box;
};

namespace st {
const CheckRowStyle &checkRow();
} // namespace st

// A check box with its text after it. The text wraps, and a click on it
// ticks the box as well; the box carries the text as its accessible name.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    explicit CheckRow(const QString &text, const CheckRowStyle &style = st::checkRow(), QWidget *parent = nullptr);

    QCheckBox *box() const { return m_box; }
    QLabel *label() const { return m_label; }
    bool isChecked() const;

Q_SIGNALS:
    void toggled(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyColors();

    CheckRowStyle m_style;
    QCheckBox *m_box;
    QLabel *m_label;
};

} // namespace facetkit
