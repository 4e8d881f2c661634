#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace lexcheck {

// A handle that a widget can be attached to, so that the spelling logic
// moves focus between the field and the suggestion chips without knowing
// the widgets. A node attached to a container has focus while any widget
// inside it has.
class FocusNode : public QObject {
    Q_OBJECT
public:
    explicit FocusNode(QString debugLabel = {}, QObject *parent = nullptr);

    const QString &debugLabel() const { return m_debugLabel; }

    // Attaches `widget` (nullptr detaches); a widget that goes away detaches
    // itself.
    void attach(QWidget *widget);
    QWidget *widget() const { return m_widget; }
    bool isAttached() const { return m_widget != nullptr; }

    bool hasFocus() const;
    // Whether requestFocus() can give it focus now.
    bool canRequestFocus() const;
    void requestFocus(Qt::FocusReason reason = Qt::OtherFocusReason);

Q_SIGNALS:
    // hasFocus() changed.
    void focusChanged(bool hasFocus);

private:
    void onApplicationFocusChanged();

    QString m_debugLabel;
    QPointer<QWidget> m_widget;
    bool m_hadFocus = false;
};

} // namespace lexcheck
