#pragma once

// The pieces of the PIN pad (the dots, the keypad, the shake). Only the
// panel builds them; they are declared here so that tests can reach them.

#include "app/facetkit/style_pin.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace facetkit {

// A key of the pad or of the dots row: a digit or an icon, with a rounded
// highlight. Its action runs when it is pressed down, not when released, so
// a press that slides off the key still counts.
class PinPadKey : public QAbstractButton {
    Q_OBJECT
public:
    PinPadKey(QSize size, qreal radius, const PinPadStyle &style, QWidget *parent = nullptr);

    void setDigit(const QString &digit);
    void setIcon(const QString &iconName, int iconSize, ColorSpec color);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    bool hasAction() const { return bool(m_action); }
    // The keypad fades its keys while a long check runs.
    void setContentOpacity(qreal opacity);
    // A key of a pad that takes no input does nothing when pressed.
    void setActive(bool active) { m_active = active; }

    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize m_size;
    qreal m_radius;
    const PinPadStyle &m_style;
    QString m_iconName;
    int m_iconSize = 24;
    ColorSpec m_iconColor;
    std::function<void()> m_action;
    qreal m_opacity = 1.0;
    bool m_active = true;
};

// One dot of the entry: a ring and a disc of the accent that grows in when
// the dot is filled and shrinks away when it is emptied.
class PinDot : public QWidget {
    Q_OBJECT
public:
    explicit PinDot(const PinPadStyle &style, QWidget *parent = nullptr);

    void setFilled(bool filled);
    bool isFilled() const { return m_filled; }
    void setRingColor(const QColor &color);
    QColor ringColor() const { return m_ring; }
    // Whether the dot was filled when it was last painted.
    bool paintedFilled() const { return m_paintedFilled; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const PinPadStyle &m_style;
    QVariantAnimation *m_scale;
    QColor m_ring;
    bool m_filled = false;
    bool m_paintedFilled = false;
};

// The row of dots, one a digit of the PIN; with a length action, a − key
// before them and a + key after them keep the length within 4 to 8.
class PinDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinLength = 4;
    static constexpr int kMaxLength = 8;

    explicit PinDots(const PinPadStyle &style, QWidget *parent = nullptr);

    void setCount(int count);
    void setFilled(int filled);
    void setError(bool error);
    void setLengthAction(std::function<void(int)> action);

    // Space at each side of a dot for a PIN of `count` digits.
    static int dotMargin(int count, const PinPadStyle &style);

    const QList<PinDot *> &dots() const { return m_dots; }
    PinPadKey *minusKey() const { return m_minus; }
    PinPadKey *plusKey() const { return m_plus; }

private:
    void rebuild();
    void refresh();

    const PinPadStyle &m_style;
    int m_count = 0;
    int m_filled = 0;
    bool m_error = false;
    std::function<void(int)> m_lengthAction;
    QList<PinDot *> m_dots;
    PinPadKey *m_minus = nullptr;
    PinPadKey *m_plus = nullptr;
};

// The keypad: 1 2 3, 4 5 6, 7 8 9, then the side key, 0 and backspace. It
// keeps this order in every language.
class NumPad : public QWidget {
    Q_OBJECT
public:
    explicit NumPad(const PinPadStyle &style, QWidget *parent = nullptr);

    void setDigitAction(std::function<void(const QString &)> action);
    void setBackspaceAction(std::function<void()> action);
    // The lower-left key; no icon leaves its place empty.
    void setSideKey(const QString &iconName, int iconSize, std::function<void()> action);
    // While not enabled no key acts.
    void setKeysEnabled(bool enabled);
    bool keysEnabled() const { return m_enabled; }
    // Dimmed while a long check runs; the change is animated.
    void setDimmed(bool dimmed);
    qreal contentOpacity() const { return m_opacity; }

    PinPadKey *digitKey(int digit) const { return m_digits.value(digit); }
    PinPadKey *backspaceKey() const { return m_backspace; }
    PinPadKey *sideKey() const { return m_side; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void applyOpacity(qreal opacity);

    const PinPadStyle &m_style;
    QList<PinPadKey *> m_digits; // by digit
    PinPadKey *m_backspace;
    PinPadKey *m_side;
    QVariantAnimation *m_fade;
    bool m_enabled = true;
    bool m_dimmed = false;
    qreal m_opacity = 1.0;
};

// Moves what it holds sideways as the shake runs: by
// amplitude × (0.5 − |0.5 − bounce(t)|), out to the right and back with a
// few smaller bounces. Each visible child sits centred at its own size.
class ShakeX : public QWidget {
    Q_OBJECT
public:
    explicit ShakeX(qreal amplitude, QWidget *parent = nullptr);

    // t runs from 0 to 1 over the shake.
    void setProgress(qreal t);
    qreal offset() const { return m_offset; }
    static qreal offsetAt(qreal t, qreal amplitude);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    qreal m_amplitude;
    qreal m_offset = 0;
};

} // namespace facetkit
