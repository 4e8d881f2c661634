/*
 * Answers the capture calls of one method channel by opening a camera window and waiting for its
 * result. handle() picks the mode, and open() runs the steps as one coroutine: refuse if a window
 * is active, ask the permissions, create the window, wait for its report, answer the path or null.
 * The two waits go through OneAnswer, which turns a plain callback into something a coroutine can
 * await. Windows are children of the plug-in, so deleting those children is how quitting and
 * destruction end the calls still open.
 */
#include "host/camera_capture_plugin.h"

#include "platform/core/errors.h"

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>

namespace corvane_host {

namespace {

const QString kChannel = QStringLiteral("corvane/macos_camera");

// One answer awaited by one coroutine: the permission check's, then the
// window's report. The awaiter holds the shared state, so it stays right
// however the coroutine machinery copies it.
template <typename T>
class OneAnswer {
public:
    // The first answer wins and later ones are ignored. The value is stored before the waiter
    // resumes, because await_resume() reads it, and the handle is cleared first so that it is
    // resumed once. The coroutine continues inside this call, on the caller's stack.
    void set(T value)
    {
        if (m_value)
            return;
        m_value = std::move(value);
        if (auto waiter = std::exchange(m_waiter, nullptr))
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<OneAnswer> state;
        // An answer that came before the wait is taken at once, without suspending.
        bool await_ready() const noexcept { return state->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) const noexcept { state->m_waiter = waiter; }
        T await_resume() const { return std::move(*state->m_value); }
    };
    static Awaiter wait(std::shared_ptr<OneAnswer> state) { return Awaiter{std::move(state)}; }

private:
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
};

} // namespace

void DesktopCameraPermissions::requestPermissions(bool, std::function<void(bool)> completion)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [completion = std::move(completion)] { completion(true); });
}

CameraCapturePlugin::CameraCapturePlugin(std::unique_ptr<CameraPermissions> permissions, WindowFactory factory,
                                         QObject *parent)
    : QObject(parent),
      m_permissions(permissions ? std::move(permissions) : std::make_unique<DesktopCameraPermissions>()),
      m_factory(std::move(factory))
{
    if (!m_factory) {
        m_factory = [](CameraCaptureMode mode, CameraCaptureWindowController::Completion onComplete, QObject *owner) {
            return new CameraCaptureWindowController(mode, std::move(onComplete), nullptr, owner);
        };
    }
    // Windows still open when the program quits answer their calls with
    // null before the interface goes away.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            qDeleteAll(findChildren<CameraCaptureWindowController *>(Qt::FindDirectChildrenOnly));
        });
    }
}

CameraCapturePlugin::~CameraCapturePlugin()
{
    // Done here rather than left to QObject: each window's completion clears m_activeController
    // through the plug-in, which must still be whole.
    qDeleteAll(findChildren<CameraCaptureWindowController *>(Qt::FindDirectChildrenOnly));
}

void CameraCapturePlugin::registerWith(const platform::PluginRegistrar &registrar)
{
    registerWith(registrar, nullptr, {});
}

std::shared_ptr<CameraCapturePlugin> CameraCapturePlugin::registerWith(const platform::PluginRegistrar &registrar,
                                                                       std::unique_ptr<CameraPermissions> permissions,
                                                                       WindowFactory factory)
{
    auto plugin = std::make_shared<CameraCapturePlugin>(std::move(permissions), std::move(factory));
    // The handler shares ownership of the plug-in, so a caller may drop the returned pointer, as
    // the short overload does.
    registrar.channel(kChannel).setMethodCallHandler(
        [plugin](platform::MethodCall call) { return plugin->handle(std::move(call)); });
    qDebug().noquote() << QStringLiteral("[CameraCapturePlugin] channel registered");
    return plugin;
}

QCoro::Task<QVariant> CameraCapturePlugin::handle(platform::MethodCall call)
{
    if (call.method == QStringLiteral("capturePhoto"))
        co_return co_await open(CameraCaptureMode::photo);
    if (call.method == QStringLiteral("captureVideo"))
        co_return co_await open(CameraCaptureMode::video);
    platform::notImplemented(call);
}

QCoro::Task<QVariant> CameraCapturePlugin::open(CameraCaptureMode mode)
{
    if (m_activeController)
        throw platform::PlatformException(QStringLiteral("busy"), QStringLiteral("Camera window is already open"));

    // No window is open while the permissions are asked, so a second call
    // meanwhile is not busy: it gets a window of its own.
    QPointer<CameraCapturePlugin> self(this);
    auto permitted = std::make_shared<OneAnswer<bool>>();
    m_permissions->requestPermissions(mode == CameraCaptureMode::video,
                                      [permitted](bool granted) { permitted->set(granted); });
    const bool granted = co_await OneAnswer<bool>::wait(permitted);
    if (!granted)
        throw platform::PlatformException(QStringLiteral("permission_denied"),
                                          QStringLiteral("Camera/microphone access denied"));
    // The plug-in may have been destroyed during the wait; from here on its members are used.
    if (!self)
        co_return QVariant();

    // The outer optional inside OneAnswer says that the window has reported, the inner one whether
    // there is a file, so a cancelled window still counts as an answer.
    auto report = std::make_shared<OneAnswer<std::optional<QString>>>();
    CameraCaptureWindowController *controller =
        m_factory(mode, [self, report](std::optional<QString> path) {
            // Cleared before the answer is set, since set() resumes the waiting call at once and a
            // new capture requested from there would otherwise be refused as busy.
            if (self)
                self->m_activeController = nullptr;
            report->set(std::move(path));
        }, this);
    m_activeController = controller;
    controller->showWindow();
    const std::optional<QString> path = co_await OneAnswer<std::optional<QString>>::wait(report);
    co_return path ? QVariant(*path) : QVariant();
}

} // namespace corvane_host
