// The activation plug-in's answers, against a fake window system, and once
// on a real X server with a real window manager.
#include "plugins/cv_ipc/cv_ipc_plugin.h"

#include "platform/core/errors.h"
#include "plugins/cv_ipc/x11_activation.h"
#include "plugins/x11/x11_connection.h"
#include "test_support.h"
#include "x11_test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRasterWindow>

#include <cstring>
#include <limits>

using namespace cv_ipc;
using platform::MethodChannel;
using platform::Side;
using testing_support::runSync;
using testing_support::waitUntil;

namespace {

// Kept apart from the fake that uses it, because the plug-in gets its own FakeActivation from a
// factory. The test steers the answers and reads the calls here.
struct FakeSystem {
    QList<qint32> running;
    bool accepts = true;
    bool throws = false;
    QList<QString> calls;
};

class FakeActivation : public ActivationPlatform {
public:
    // Only a reference is kept, so the system must outlive every fake made for it.
    explicit FakeActivation(FakeSystem &system) : m_system(system) {}
    std::optional<Application> runningApplication(qint32 pid) override
    {
        // Recorded before the throw, so a failing lookup still leaves its trace.
        m_system.calls << QStringLiteral("lookup %1").arg(pid);
        if (m_system.throws)
            throw platform::StateError(QStringLiteral("window system gone"));
        if (!m_system.running.contains(pid))
            return std::nullopt;
        // The pid doubles as the application handle, which lets the recorded yield and activate
        // calls show whose handle they got. A pid of -1 becomes 4294967295.
        return Application(quint32(pid));
    }
    void yieldActivation(Application application) override
    {
        m_system.calls << QStringLiteral("yield %1").arg(application);
    }
    bool activate(Application application) override
    {
        m_system.calls << QStringLiteral("activate %1").arg(application);
        return m_system.accepts;
    }

private:
    FakeSystem &m_system;
};

class CvIpcPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CvIpcPlugin::registerWith(m_registry.registrarFor(QStringLiteral("CvIpcPlugin")),
                                  [this] { return std::make_unique<FakeActivation>(m_system); });
    }
    QVariant call(const QString &method, const QVariant &arguments = {})
    {
        // An exception from the channel comes out of this call; the test for unknown methods
        // depends on that.
        return runSync(m_channel.invokeMethod(method, arguments));
    }
    QVariant activate(const QVariant &pid) { return call(QStringLiteral("activatePid"), QVariantMap{{QStringLiteral("pid"), pid}}); }

    // Must stay ahead of the registry and the channel: members are initialised in the order of
    // declaration, and both are given this messenger.
    platform::Messenger m_messenger;
    platform::PluginRegistry m_registry{m_messenger};
    MethodChannel m_channel{CvIpcPlugin::channelName(), Side::app, &m_messenger};
    FakeSystem m_system;
};

TEST_F(CvIpcPluginTest, ArgumentsDecideBeforeTheWindowSystemIsAsked)
{
    // 0, -1 and the int32 maximum count as running, so their rows answer true only if the plug-in
    // passes them on unfiltered. The maximum also guards the row below int32: -2147483649 cut to
    // 32 bits is 2147483647, which would be found. The type matters as well as the value: 12.0 is
    // refused although it is whole, while a 64-bit 12 is accepted.
    m_system.running = {12, 0, -1, std::numeric_limits<qint32>::max()};
    struct Case {
        const char *name;
        QVariant arguments;
        bool answer;
        bool asked;
    } cases[] = {
        {"not a map", QVariantList{12}, false, false},
        {"null", QVariant(), false, false},
        {"no pid", QVariantMap{{QStringLiteral("id"), 12}}, false, false},
        {"text", QVariantMap{{QStringLiteral("pid"), QStringLiteral("12")}}, false, false},
        {"fraction", QVariantMap{{QStringLiteral("pid"), 1.5}}, false, false},
        {"whole double", QVariantMap{{QStringLiteral("pid"), 12.0}}, false, false},
        {"bool", QVariantMap{{QStringLiteral("pid"), true}}, false, false},
        {"2^31", QVariantMap{{QStringLiteral("pid"), qint64(2147483648LL)}}, false, false},
        {"below int32", QVariantMap{{QStringLiteral("pid"), qint64(-2147483649LL)}}, false, false},
        {"running", QVariantMap{{QStringLiteral("pid"), 12}}, true, true},
        {"running as 64-bit", QVariantMap{{QStringLiteral("pid"), qint64(12)}}, true, true},
        {"int32 max", QVariantMap{{QStringLiteral("pid"), qint64(2147483647LL)}}, true, true},
        {"not running", QVariantMap{{QStringLiteral("pid"), 13}}, false, true},
        {"0", QVariantMap{{QStringLiteral("pid"), 0}}, true, true},
        {"-1", QVariantMap{{QStringLiteral("pid"), -1}}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_system.calls.clear();
        const QVariant answer = call(QStringLiteral("activatePid"), c.arguments);
        // The type is checked separately because an empty QVariant also converts to false and
        // would pass for a refusal.
        EXPECT_EQ(answer.typeId(), QMetaType::Bool);
        EXPECT_EQ(answer.toBool(), c.answer);
        EXPECT_EQ(!m_system.calls.isEmpty(), c.asked);
    }
}

TEST_F(CvIpcPluginTest, YieldsThenActivatesAndNeverAnswersAnError)
{
    m_system.running = {40};
    EXPECT_TRUE(activate(40).toBool());
    EXPECT_EQ(m_system.calls, (QList<QString>{QStringLiteral("lookup 40"), QStringLiteral("yield 40"),
                                              QStringLiteral("activate 40")}));
    // A refusal by the window system and an exception from it must look the same to the caller: a
    // plain false. If the exception crossed the channel, the last call here would throw.
    m_system.accepts = false;
    EXPECT_FALSE(activate(40).toBool());
    m_system.throws = true;
    EXPECT_FALSE(activate(40).toBool());
}

TEST_F(CvIpcPluginTest, OtherMethodsAreNotImplemented)
{
    // Names are matched exactly, so the lower-case "activatepid" is unknown too. The arguments are
    // well formed, which leaves the name as the only reason to fail.
    for (const char *method : {"importFile", "activatepid", ""}) {
        SCOPED_TRACE(method);
        EXPECT_THROW(call(QString::fromLatin1(method), QVariantMap{{QStringLiteral("pid"), 1}}),
                     platform::MissingPluginException);
    }
}

TEST(CvIpcActivationX11, WithoutAnX11ConnectionNothingIsActivated)
{
    if (plugins_x11::x11Connection())
        GTEST_SKIP() << "runs offscreen";
    X11Activation system;
    // This very process is certainly running, so an empty answer can only come from the lack of a
    // connection.
    EXPECT_FALSE(system.runningApplication(qint32(QCoreApplication::applicationPid())));
}

// ---- on a real X server (its own ctest entry, under xvfb-run) ----

// Another program's window: this test program started again showing one
// window, until it is ended.
TEST(CvIpcActivationX11, HelperWindow)
{
    // Without the variable a normal run of all tests would sit here for two minutes.
    if (qEnvironmentVariable("CORVANE_ACTIVATION_HELPER") != QLatin1String("1"))
        GTEST_SKIP() << "only as the helper of OpenboxBringsAnotherProgramForward";
    QRasterWindow window;
    window.setTitle(QStringLiteral("activation helper"));
    window.resize(200, 120);
    window.show();
    QElapsedTimer shownFor;
    shownFor.start();
    // The parent normally kills this process. The limit ends a helper that was left behind.
    while (shownFor.elapsed() < 120000)
        testing_support::pumpEvents(200);
}

using x11_test::activeWindow;

// The process has no parent object, so the caller owns it and must pass it to stop(). A failed
// start is reported as a test failure, but the object is returned all the same.
QProcess *startProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    auto *process = new QProcess;
    process->setProcessEnvironment(environment);
    process->setProgram(program);
    process->setArguments(arguments);
    process->start();
    EXPECT_TRUE(process->waitForStarted(5000)) << program.toStdString();
    return process;
}

void stop(QProcess *process)
{
    process->kill();
    // The wait lets the child end before its QProcess is deleted; destroying one that still runs
    // makes Qt warn and kill it. The pointer is invalid after this function.
    process->waitForFinished(5000);
    delete process;
}

TEST(CvIpcActivationX11, OpenboxBringsAnotherProgramForward)
{
    xcb_connection_t *connection = plugins_x11::x11Connection();
    if (!connection)
        GTEST_SKIP() << "needs an X server: run under xvfb-run with CORVANE_TEST_QPA=xcb";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVANE_ACTIVATION_HELPER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("CORVANE_TEST_QPA"), QStringLiteral("xcb"));
    // The helper is this same executable, limited by the filter to the one test that shows a
    // window. The variables set above unlock that test and ask for the xcb platform.
    QProcess *helper = startProgram(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--gtest_filter=CvIpcActivationX11.HelperWindow")}, environment);
    const qint32 helperPid = qint32(helper->processId());
    QElapsedTimer started;
    started.start();
    // Nothing tells the test when the helper's window is up, so it waits a fixed time. Without it,
    // the lookup below could come back empty merely because there was no window yet.
    while (started.elapsed() < 1500)
        testing_support::pumpEvents(100);

    // Before a window manager runs there is no client list to find it in.
    {
        X11Activation system;
        EXPECT_FALSE(system.runningApplication(helperPid));
    }

    // Started after the helper on purpose: the manager has to take over a window that already
    // exists and list it.
    QProcess *manager = startProgram(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")},
                                     QProcessEnvironment::systemEnvironment());
    X11Activation found;
    // The lookup is repeated on one object because windows() is read from that same object once a
    // lookup has succeeded.
    ASSERT_TRUE(waitUntil([&] { return found.runningApplication(helperPid).has_value(); }, 15000))
        << "openbox never listed the helper's window";
    ASSERT_FALSE(found.windows().isEmpty());
    // The last window found is the one expected to be active after the call below.
    const uint32_t helperWindow = found.windows().last();

    platform::Messenger messenger;
    platform::PluginRegistry registry{messenger};
    // No factory is passed this time, so the plug-in uses its own default and reaches the real
    // window system.
    CvIpcPlugin::registerWith(registry.registrarFor(QStringLiteral("CvIpcPlugin")));
    const MethodChannel channel{CvIpcPlugin::channelName(), Side::app, &messenger};
    auto activate = [&](qint64 pid) {
        return runSync(channel.invokeMethod(QStringLiteral("activatePid"), QVariantMap{{QStringLiteral("pid"), pid}}))
            .toBool();
    };
    EXPECT_TRUE(activate(helperPid));
    // The answer true does not yet mean that the window is in front. The manager is a separate
    // process and acts in its own time, so the active window is polled for up to five seconds.
    EXPECT_TRUE(waitUntil([&] { return activeWindow(connection) == helperWindow; }, 5000));

    // A process without windows, and one that has ended.
    QProcess *windowless = startProgram(QStringLiteral("sleep"), {QStringLiteral("30")}, environment);
    // The process is alive but owns no window, so a valid pid alone is not enough.
    EXPECT_FALSE(activate(windowless->processId()));
    stop(windowless);
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(ended.waitForStarted(5000));
    // Read while the process runs, because processId() returns 0 once it has ended.
    const qint64 endedPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));
    EXPECT_FALSE(activate(endedPid));

    stop(helper);
    stop(manager);
}

} // namespace
