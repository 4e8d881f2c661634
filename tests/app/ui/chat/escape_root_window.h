#pragma once

#include "app/ui/shared/root_pages.h"
#include "platform/ui/navigator.h"

#include <QKeyEvent>
#include <QWidget>

namespace chats_test {

// The application root as far as Escape goes: an Escape that no key
// handler and no widget took runs the root's chain over `navigator`.
class EscapeRootWindow : public QWidget {
public:
    platform::ui::Navigator *navigator = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            corvane::runEscapeChain(navigator);
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace chats_test
