#include "app/app_entry.h"

#include "app/facetkit/popup_menu.h"
#include "app/services/local_api_service.h"
#include "platform/core/log.h"
#include "platform/core/spawn.h"
#include "platform/ui/window_control.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace corvane {

namespace {

// How long a window close waits for the local API to say goodbye.
constexpr int kStopAllowanceMs = 400;

QCoro::Task<void> stopLocalApiThen(std::function<void()> then)
{
    try {
        co_await LocalApiService::instance().stop();
    } catch (...) {
        // The window goes all the same.
        platform::log(QStringLiteral("LocalApi"), QStringLiteral("stop failed: ") + cv_ipc::failureText(std::current_exception()));
    }
    then();
}

// Serves companion applications while the window lives: "show" brings the
// window forward, and closing it first tells the companions goodbye (at most
// kStopAllowanceMs) before the window, and with it the program, goes.
void runLocalApi(QMainWindow &window)
{
    auto *control = new platform::ui::WindowControl(&window, &window);
    LocalApiService &api = LocalApiService::instance();
    const QPointer<platform::ui::WindowControl> guard = control;
    api.setShowWindow([guard] {
        if (!guard)
            return;
        guard->show();
        guard->focus();
    });
    platform::spawn(api.start(), QStringLiteral("[LocalApi] start"));

    control->setPreventClose(true);
    QObject::connect(control, &platform::ui::WindowControl::closeRequested, control, [guard] {
        auto closed = std::make_shared<bool>(false);
        const auto close = [guard, closed] {
            if (std::exchange(*closed, true) || !guard)
                return;
            LocalApiService::instance().setShowWindow({});
            guard->destroy();
        };
        QTimer::singleShot(kStopAllowanceMs, guard, close);
        platform::spawn(stopLocalApiThen(close), QStringLiteral("[LocalApi] stop"));
    });
}

} // namespace

void runApplication(QMainWindow &window, const QStringList &arguments)
{
    Q_UNUSED(arguments);
    // Popups hang from where the user last pressed; toasts fade on a press.
    facetkit::LastPointerPosition::install();
    // Until the start-up gate exists the window shows who it is.
    auto *root = new QWidget(&window);
    root->setObjectName(QStringLiteral("applicationRoot"));
    auto *layout = new QVBoxLayout(root);
    auto *title = new QLabel(QStringLiteral("Corvane"), root);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.4);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    auto *subtitle = new QLabel(QStringLiteral("End-to-end encrypted messages and files over any channel"), root);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addStretch(1);
    window.setCentralWidget(root);
    runLocalApi(window);
}

} // namespace corvane
