#include "app/ui/contacts/contact_flow_calls.h"

#include "app/ui/cv_login_flow.h"
#include "app/ui/scan_qr_screen.h"

#include "platform/core/log.h"

namespace corvane {

namespace {

void notAvailable(const QString &what)
{
    platform::log(QStringLiteral("Contacts"), what + QStringLiteral(" not available yet"));
}

// The stand-ins: plain coroutines without captures.
QCoro::Task<void> exportBackupStandIn(QWidget *)
{
    notAvailable(QStringLiteral("exportBackup"));
    co_return;
}

QCoro::Task<bool> importBackupStandIn(QWidget *)
{
    notAvailable(QStringLiteral("importBackup"));
    co_return false;
}

ContactFlowCalls &current()
{
    static ContactFlowCalls calls = defaultContactFlowCalls();
    return calls;
}

} // namespace

ContactFlowCalls defaultContactFlowCalls()
{
    ContactFlowCalls calls;
    calls.scanSupported = [] { return ScanQrScreen::supported; };
    calls.scanQr = scanQr;
    calls.isLoginText = isCvLoginText;
    calls.handleLogin = handleCvLoginText;
    calls.exportBackup = exportBackupStandIn;
    calls.importBackup = importBackupStandIn;
    return calls;
}

const ContactFlowCalls &contactFlowCalls()
{
    return current();
}

void setContactFlowCalls(ContactFlowCalls calls)
{
    current() = std::move(calls);
}

void resetContactFlowCalls()
{
    current() = defaultContactFlowCalls();
}

} // namespace corvane
