#pragma once

#include "platform/ui/theme.h"

#include <QObject>

class QWidget;

namespace platform::ui {

// Text sizes follow factors set on widgets: the interface factor on the
// window, another factor on a marked area inside it (the chat). A widget's
// text scale is the product of the factors on it and above it.
class TextScale : public QObject {
    Q_OBJECT
public:
    static TextScale &instance();
    // The prefix of the widget properties that hold the factors and roles;
    // the application sets it once at start, before any widget has a role.
    static void setPropertyPrefix(const QByteArray &prefix);

    // Sets the factor that `scope` applies to its subtree, relative to what
    // lies above it (1 removes it). Every role font below follows at once.
    static void setFactor(QWidget *scope, qreal factor);
    static qreal factorAt(const QWidget *scope);
    // The product of every factor from `widget` up to its window.
    static qreal resolve(const QWidget *widget);

    // Gives `widget` the font of `role` at its resolved scale, now and
    // whenever a factor above it changes. weight -1 keeps the role's own.
    static void setTextRole(QWidget *widget, TextRole role, int weight = -1);
    // Re-applies the role fonts of `root` and everything inside it.
    static void refresh(QWidget *root);

Q_SIGNALS:
    // A factor changed on `scope`; its subtree has new fonts.
    void changed(QWidget *scope);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TextScale() = default;
};

} // namespace platform::ui
