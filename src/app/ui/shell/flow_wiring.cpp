/*
 * Fills one table with the functions that the contact flows start in other features and installs
 * it. Three entries go through local coroutines whose parameter lists are spelled out in full, the
 * others are plain functions or a small lambda.
 */
#include "app/ui/shell/flow_wiring.h"

#include "app/ui/backup/backup_transfer.h"
#include "app/ui/chat/intake/envelope_import.h"
#include "app/ui/contacts/contact_flow_calls.h"
#include "app/ui/offers/cv_login_flow.h"
#include "app/ui/shared/scan_qr_screen.h"

namespace corvane {

namespace {

// The backup flows and the envelope intake as plain coroutines without
// captures or defaulted arguments.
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

QCoro::Task<std::optional<QString>> importEnvelopeCall(QWidget *context, QString text, IdentityKeys keys)
{
    // The text and keys were taken by value, so they live in this coroutine's frame and can be
    // moved on without depending on the caller's copies.
    auto importing = importEnvelope(context, std::move(text), std::move(keys));
    co_return co_await std::move(importing);
}

} // namespace

void installFeatureFlows()
{
    // Filled completely before it is moved into place, so no flow can meet a half-filled table.
    ContactFlowCalls calls;
    calls.scanSupported = [] { return ScanQrScreen::supported; };
    calls.scanQr = scanQr;
    calls.isLoginText = isCvLoginText;
    calls.handleLogin = handleCvLoginText;
    calls.exportBackup = exportBackupCall;
    calls.importBackup = importBackupCall;
    calls.importEnvelope = importEnvelopeCall;
    installContactFlowCalls(std::move(calls));
}

} // namespace corvane
