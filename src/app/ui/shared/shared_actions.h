#pragma once

// Small actions the screens share for talking to the desktop around the
// program: the clipboard, the share sheet, links, the file manager and the
// system settings.

#include "app/facetkit/markdown/message_markdown.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <qcoro6/qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvane {

struct CopyOptions {
    // Where the toast is centred, in the window's coordinates; the toast's
    // normal place without one.
    std::optional<QRect> toastCenterOver;
    // A secret (the seed phrase): clipboard managers are asked not to keep
    // it in their history.
    bool secret = false;
};

// Puts the text on the clipboard (never the selection), tells the clipboard
// scan it is the program's own, and confirms with the toast while the
// context lives.
void copyToClipboard(QWidget *context, const QString &text, const QString &toastText, CopyOptions options = {});

struct ShareFile {
    QString path;
    QString mimeType;
};

struct ShareContent {
    std::optional<QString> text;
    QList<ShareFile> files;
    // The names the files are offered under, in the order of the files; a
    // file without one keeps its own name.
    QStringList fileNameOverrides;
};

// Shares through the share sheet, inside the dialog gate: false when the
// user dismissed the sheet, else true after a short hold (2 s with the
// relock delay 0, else 5 s) that keeps a returning focus from counting as
// the user going away. An error of the sheet reaches the caller after the
// gate is released.
QCoro::Task<bool> systemShare(QWidget *context, ShareContent content);

// Shares an address text and completes when the sheet closes.
QCoro::Task<void> shareAddressText(QWidget *context, QString text);

// Opens a link the program itself made (terms, privacy, support mail) with
// the desktop's handler. A link that does not parse, has no scheme or that
// no handler opens shows the toast `linkOpenFailed`; never throws.
void openLinkExternally(QWidget *context, const QString &link);

// Acts on a link from peer content, by the one message-link policy: a web or
// mail link showing its own target opens; one behind other text asks first,
// showing the real target; an address link of the program's own scheme
// opens the address preview; everything else is refused with the toast
// `linkOpenFailed`. The link is never written to the log.
QCoro::Task<void> openMessageLink(QWidget *context, QString label, QString target);

// The link taps of a rendered message (MessageMarkdown::toTextSpan): each
// goes to openMessageLink from `context`.
facetkit::MessageLinkTap messageLinkTap(QWidget *context);

// Shows a file or folder in the file manager: with `select` the enclosing
// folder with the item selected, else a folder itself or a file's folder.
// Never opens the file itself. Fails when nothing could show it.
QCoro::Task<void> revealInFileManager(QString path, bool select = false);

// Linux desktops have no privacy panes to open: does nothing.
void openSystemAppSettings(const QString &macosPane = QStringLiteral("Privacy_Microphone"));

} // namespace corvane
