#pragma once

#include "app/facetkit/auth_scaffold.h"
#include "app/facetkit/pin_pad_state.h"
#include "app/facetkit/style_pin.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace facetkit {

class NumPad;
class PinDots;
class ProgressRing;
class ShakeX;

// What the owner of a PIN entry gives it.
struct PinPadOptions {
    // Shown above the dots; none when empty.
    QString prompt;
    // Judges a complete PIN: true accepts it (the entry empties), false
    // rejects it (the dots turn red and shake, then the entry empties).
    PinPadPanelState::Check onCompleted;
    int length = 4;
    // When set, − and + keys around the dots offer another length; the
    // owner then sets it with setLength().
    std::function<void(int)> onLengthChanged;
    // The lower-left key of the pad (an icon name and its action), e.g. the
    // fingerprint key of an unlock.
    QString sideKeyIcon;
    std::function<void()> onSideKey;
    // Without a side key of the owner's, a × key that empties the entry.
    bool showClearKey = false;
};

// The PIN entry: a prompt, the dots, and the keypad, with full keyboard
// input. The panel takes the keyboard focus when it is shown and answers
// digits, Backspace and Escape itself, so none of them reaches a parent or
// the application's own key handling.
class PinPadPanel : public QWidget {
    Q_OBJECT
public:
    explicit PinPadPanel(PinPadOptions options, const PinPadStyle &style = st::pinPad(), QWidget *parent = nullptr);
    ~PinPadPanel() override;

    // A different length empties the entry.
    void setLength(int length);
    int length() const { return m_state->length(); }
    // A page that moves through steps (create, then repeat) changes the
    // prompt and offers the length picker only where it applies.
    void setPrompt(const QString &prompt);
    QString prompt() const;
    void setOnLengthChanged(std::function<void(int)> onLengthChanged);

    PinPadPanelState *state() const { return m_state; }
    PinDots *dots() const { return m_dots; }
    NumPad *numPad() const { return m_pad; }
    ShakeX *shakeRow() const { return m_row; }
    ProgressRing *spinner() const { return m_spinner; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void shake();

    PinPadOptions m_options;
    const PinPadStyle &m_style;
    PinPadPanelState *m_state;
    QLabel *m_prompt = nullptr;
    ShakeX *m_row;
    PinDots *m_dots;
    ProgressRing *m_spinner;
    NumPad *m_pad;
    QVariantAnimation *m_shake = nullptr;
};

// A full PIN page on the authentication frame: a title (only without a
// bar), a header centred in the free height, and the panel, in a column at
// most 640 wide.
class PinPadScaffold : public QWidget {
    Q_OBJECT
public:
    struct Page {
        QString title;
        QWidget *header = nullptr;
        QWidget *appBar = nullptr;
    };

    PinPadScaffold(Page page, PinPadOptions options, const PinPadScaffoldStyle &style = st::pinPadScaffold(),
                   const PinPadStyle &padStyle = st::pinPad(), QWidget *parent = nullptr);

    AuthScaffold *scaffold() const { return m_scaffold; }
    PinPadPanel *panel() const { return m_panel; }
    // The title label; null when none is shown.
    QLabel *titleLabel() const { return m_title; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTitleLook();

    const PinPadScaffoldStyle &m_style;
    AuthScaffold *m_scaffold;
    PinPadPanel *m_panel;
    QLabel *m_title = nullptr;
};

} // namespace facetkit
