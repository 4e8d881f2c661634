/*
 * Turns the application-wide focus signal into one per node. Every trigger, be it a focus move, an
 * attach or the widget's destruction, ends in onApplicationFocusChanged, which compares hasFocus()
 * with the last known state.
 */
#include "app/lexcheck/focus_node.h"

#include <QApplication>

namespace lexcheck {

FocusNode::FocusNode(QString debugLabel, QObject *parent) : QObject(parent), m_debugLabel(std::move(debugLabel))
{
    connect(qApp, &QApplication::focusChanged, this, &FocusNode::onApplicationFocusChanged);
}

void FocusNode::attach(QWidget *widget)
{
    if (m_widget == widget)
        return;
    // Otherwise the end of a former widget would still trigger a recheck here.
    if (m_widget)
        disconnect(m_widget, &QObject::destroyed, this, nullptr);
    m_widget = widget;
    if (widget)
        connect(widget, &QObject::destroyed, this, &FocusNode::onApplicationFocusChanged);
    onApplicationFocusChanged();
}

bool FocusNode::hasFocus() const
{
    if (!m_widget)
        return false;
    const QWidget *focused = QApplication::focusWidget();
    return focused && (focused == m_widget || m_widget->isAncestorOf(focused));
}

bool FocusNode::canRequestFocus() const
{
    return m_widget && m_widget->isEnabled() && m_widget->isVisible() && m_widget->focusPolicy() != Qt::NoFocus;
}

void FocusNode::requestFocus(Qt::FocusReason reason)
{
    if (canRequestFocus())
        m_widget->setFocus(reason);
}

void FocusNode::onApplicationFocusChanged()
{
    const bool now = hasFocus();
    // Focus passing between two children of an attached container changes nothing here, so no
    // signal goes out.
    if (now == m_hadFocus)
        return;
    m_hadFocus = now;
    Q_EMIT focusChanged(now);
}

} // namespace lexcheck
