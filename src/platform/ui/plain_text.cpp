/*
 * Escapes tooltip text and wraps it in a pre-wrap paragraph, so markup shows literally and spaces
 * and line breaks survive.
 */
#include "platform/ui/plain_text.h"

#include <QWidget>

namespace platform::ui {

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(plainToolTip(text));
}

} // namespace platform::ui
