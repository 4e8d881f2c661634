/*
 * Offers a text or files through a sheet and reports whether they were shared. systemShare()
 * builds the request and runs shareInGate() inside the dialog gate; that asks the current
 * ShareService, whose default shows a menu and carries out the chosen row. A dismissal ends the
 * gated part at once, while other results hold it for a few seconds more. The answer travels back
 * through a bool in systemShare()'s frame.
 */
#include "app/ui/shared/share_service.h"

#include "app/facetkit/sheets.h"
#include "app/generated/app_localizations.h"
#include "app/services/app_flags.h"
#include "app/ui/shared/file_dialogs.h"
#include "platform/core/clock.h"
#include "platform/core/durable_files.h"
#include "platform/core/errors.h"
#include "platform/core/private_files.h"
#include "platform/core/worker.h"

#include <QFileInfo>
#include <QUrl>

#include <chrono>

namespace corvane {

namespace {

std::shared_ptr<ShareService> &slot()
{
    static std::shared_ptr<ShareService> service;
    return service;
}

enum class ShareChoice { copy, mail, save };

// The rows follow the content: a text gives copy and mail, files give save, and both together give
// all three. A click closes the sheet with the row's choice, which share() is waiting for; cancel
// closes it without one, and share() takes that as a dismissal.
QWidget *buildShareMenu(const AppLocalizations &texts, const ShareContent &content)
{
    QList<QWidget *> items;
    auto item = [&items](const QString &icon, const QString &label, ShareChoice choice) {
        auto *row = new facetkit::AppBottomSheetMenuItem(icon, label, {});
        QObject::connect(row, &QAbstractButton::clicked, row, [row, choice] { facetkit::closeSheet(row, choice); });
        items << row;
    };
    if (content.text) {
        item(QStringLiteral("content_copy"), texts.copy(), ShareChoice::copy);
        item(QStringLiteral("mail"), texts.shareByEmailAction(), ShareChoice::mail);
    }
    if (!content.files.isEmpty())
        item(QStringLiteral("save_alt"), texts.shareSaveCopyAction(), ShareChoice::save);
    // A way out that needs neither a click beside the sheet nor Escape.
    auto *cancel = new facetkit::AppBottomSheetMenuItem(QStringLiteral("close"), texts.cancel(), {});
    cancel->setObjectName(QStringLiteral("shareCancel"));
    QObject::connect(cancel, &QAbstractButton::clicked, cancel, [cancel] { facetkit::closeSheet(cancel); });
    items << cancel;
    return new facetkit::AppBottomSheetBody(new facetkit::AppBottomSheetMenu(texts.share(), items));
}

// The body is percent-encoded before it joins the query, so an "&" or a line break in the text
// cannot end it early: "a & b" gives "mailto:?body=a%20%26%20b".
QString mailLinkWithBody(const QString &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setQuery(QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

// Saves each file under the name it is offered with; answers whether any
// was saved (the first panel cancelled counts as a dismissal).
QCoro::Task<bool> saveCopies(ShareContent content)
{
    bool saved = false;
    for (qsizetype i = 0; i < content.files.size(); ++i) {
        const QString source = content.files[i].path;
        // An offered name may come from a sender's file header.
        const QString offered = i < content.fileNameOverrides.size() && !content.fileNameOverrides[i].isEmpty()
                                    ? content.fileNameOverrides[i]
                                    : QFileInfo(source).fileName();
        auto asking = getSaveLocation(platform::sanitizeFileName(offered));
        const std::optional<QString> target = co_await std::move(asking);
        // Cancelling one panel also skips the files after it, but copies already made stand: with
        // three files, saving the first and cancelling the second returns true.
        if (!target)
            break;
        const QString destination = *target;
        auto copying = platform::runInWorker([source, destination] { platform::copyFileDurably(source, destination); });
        co_await std::move(copying);
        saved = true;
    }
    co_return saved;
}

QCoro::Task<void> shareInGate(ShareService::Request request, bool *answer)
{
    // This shared pointer keeps the service alive across the wait, even if setInstance() replaces
    // it meanwhile.
    std::shared_ptr<ShareService> service = ShareService::instance();
    auto sharing = service->share(std::move(request));
    const ShareResult result = co_await std::move(sharing);
    // Only a dismissal answers false; unknown counts as shared and also goes through the hold
    // below.
    if (result == ShareResult::dismissed) {
        *answer = false;
        co_return;
    }
    // The desktop may hand the focus back a moment after the sheet closed;
    // the gate stays up meanwhile so that does not count as going away.
    const std::chrono::milliseconds hold = AppFlags::relockSeconds() == 0 ? std::chrono::seconds(2)
                                                                           : std::chrono::seconds(5);
    co_await platform::Clock::instance().sleep(hold);
    *answer = true;
}

} // namespace

std::shared_ptr<ShareService> ShareService::instance()
{
    // Created on first use, and again after setInstance(nullptr) has emptied the slot.
    if (!slot())
        slot() = std::make_shared<LinuxShareSheet>();
    return slot();
}

void ShareService::setInstance(std::shared_ptr<ShareService> service)
{
    slot() = std::move(service);
}

// A missing text and an empty one are different cases: nullopt with one file passes, while an
// empty text throws even when files come with it.
void ShareService::validate(const ShareContent &content)
{
    if (content.text && content.text->isEmpty())
        throw platform::ArgumentError(QStringLiteral("Nothing to share: the text is empty"));
    if (!content.text && content.files.isEmpty())
        throw platform::ArgumentError(QStringLiteral("Nothing to share: no text and no files"));
}

QCoro::Task<ShareResult> LinuxShareSheet::share(Request request)
{
    validate(request.content);
    QPointer<QWidget> context = request.context;
    if (!context)
        co_return ShareResult::dismissed;
    const AppLocalizations &texts = AppLocalizations::of(context);
    const ShareContent content = request.content;
    auto asking = facetkit::showAppBottomSheet<ShareChoice>(
        context, [&texts, content](QWidget *) { return buildShareMenu(texts, content); });
    const std::optional<ShareChoice> choice = co_await std::move(asking);
    if (!choice)
        co_return ShareResult::dismissed;
    switch (*choice) {
    case ShareChoice::copy:
        // The text can be dereferenced here and in the mail case because buildShareMenu() adds
        // those two rows only when there is one.
        copyToClipboard(context, *content.text, AppLocalizations::of(context).copiedToast());
        co_return ShareResult::shared;
    case ShareChoice::mail:
        // Starts the opening without waiting for it, so a failure shows as a toast and does not
        // change the result.
        openLinkExternally(context, mailLinkWithBody(*content.text));
        co_return ShareResult::shared;
    case ShareChoice::save: {
        auto saving = saveCopies(content);
        co_return co_await std::move(saving) ? ShareResult::shared : ShareResult::dismissed;
    }
    }
    co_return ShareResult::unknown;
}

QCoro::Task<bool> systemShare(QWidget *context, ShareContent content)
{
    ShareService::Request request;
    request.context = context;
    request.content = std::move(content);
    // The anchor stays unset for a hidden or zero-sized widget. A 120 by 40 button whose corner is
    // at (300, 500) on the screen gives the rectangle (300, 500, 120, 40).
    if (context && context->isVisible() && !context->size().isEmpty())
        request.anchor = QRect(context->mapToGlobal(QPoint(0, 0)), context->size());
    bool answer = false;
    // The lambda borrows request and answer from this coroutine's frame, so the gate has to be
    // awaited before answer is read.
    auto gated = runInDialogGate([&request, &answer] { return shareInGate(std::move(request), &answer); });
    co_await std::move(gated);
    co_return answer;
}

QCoro::Task<void> shareAddressText(QWidget *context, QString text)
{
    // The answer is dropped: a dismissed sheet and a shared text end the same way for the caller.
    auto sharing = systemShare(context, {.text = std::move(text)});
    co_await std::move(sharing);
}

} // namespace corvane
