#pragma once

#include "platform/ui/key_dispatcher.h"

#include <QWidget>

#include <functional>

namespace facetkit {

// Enter (and Space where enabled) runs the primary action of the content it
// wraps; Escape runs the escape action when there is one. Only the newest
// live instance acts, only while its route is the current one, and never
// while the user is typing in a text field, where Enter belongs to the field.
class PrimaryActionShortcuts : public QWidget {
    Q_OBJECT
public:
    PrimaryActionShortcuts(std::function<void()> primaryAction, bool spaceEnabled,
                           std::function<void()> escapeAction = {}, bool enabled = true, QWidget *child = nullptr,
                           QWidget *parent = nullptr);
    ~PrimaryActionShortcuts() override;

    QWidget *child() const { return m_child; }
    void setEnabledShortcuts(bool enabled) { m_enabled = enabled; }

    // Set while a shortcut has taken the current key event; cleared before
    // the next one. The application's own Escape binding stays quiet then.
    static bool eventConsumed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool onKey(const platform::ui::KeyEvent &event);
    static void consumeEvent();

    std::function<void()> m_primary;
    bool m_spaceEnabled;
    std::function<void()> m_escape;
    bool m_enabled;
    QWidget *m_child;
    bool m_focusedOnce = false;
    platform::ui::KeyHandlerRegistration m_registration;
};

} // namespace facetkit
