#include "app/ui/contacts/contact_flow_calls.h"

#include "app/ui/backup/backup_transfer.h"
#include "app/ui/offers/cv_login_flow.h"
#include "app/ui/shared/scan_qr_screen.h"

namespace corvane {

namespace {

// The backup flows as plain coroutines without captures.
QCoro::Task<void> exportBackupCall(QWidget *context)
{
    auto exporting = exportBackup(context);
    co_await std::move(exporting);
}

QCoro::Task<bool> importBackupCall(QWidget *context)
{
    auto importing = importBackup(context);
    co_return co_await std::move(importing);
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
    calls.exportBackup = exportBackupCall;
    calls.importBackup = importBackupCall;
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
