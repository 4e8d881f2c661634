#pragma once

// Text at a pixel size of its own (not one of the theme's text roles) that
// still follows the text scale of where it sits.

#include <QLabel>

namespace corvane {

struct ScaledFontSpec {
    int size = 14;
    bool monospace = false;
    bool bold = false;
    qreal letterSpacing = 0;
};

// The font of `spec` at its size times the text scale at `widget`.
QFont scaledFont(const QWidget *widget, const ScaledFontSpec &spec);

// A plain-text label in that font, updated when it shows and whenever a
// text scale changes.
class ScaledLabel : public QLabel {
    Q_OBJECT
public:
    ScaledLabel(const QString &text, ScaledFontSpec spec, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyFont();

    ScaledFontSpec m_spec;
};

} // namespace corvane
