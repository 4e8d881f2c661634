#pragma once

// Opens links in other programs. The desktop's opener answers "yes" for any
// scheme, even one no program handles, so a link of a custom scheme opens
// only when the desktop names a handler for it.

#include <QUrl>
#include <qcoro6/qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace corvane {

// How long the handler lookup may take before it counts as "no handler".
inline constexpr std::chrono::milliseconds kUrlProbeLimit{3000};

// Whether a program would open the link: http, https and mailto always
// (the desktop has a browser and a mail program or says so itself); any
// other scheme only when `xdg-mime` names a default handler for it.
QCoro::Task<bool> canLaunchUrl(QUrl url);
// Opens the link when canLaunchUrl accepts it; answers whether it opened.
QCoro::Task<bool> launchUrl(QUrl url);

// Hands a link, or a local file's or folder's URL, to the desktop's opener
// (`xdg-open`) and answers whether it took it. The opener's own messages
// never reach this program's output: they repeat the whole link.
QCoro::Task<bool> openWithDesktop(QUrl url);

// The opener step of openWithDesktop with a given program in place of
// `xdg-open`: false when it cannot start or ends with a failure within
// `patience`; true when it ends well, or is still at work by then (without
// a desktop session it runs the chosen program in the foreground, which
// then keeps running on its own).
QCoro::Task<bool> runDesktopOpener(QString program, QUrl url,
                                   std::chrono::milliseconds patience = kUrlProbeLimit);

// Tests: what actually opens an accepted link (nothing: the desktop's opener).
void setUrlOpenerForTests(std::function<bool(const QUrl &)> opener);
// Tests: what openWithDesktop runs in place of the desktop's opener
// (nothing: runDesktopOpener with `xdg-open`).
void setDesktopOpenerForTests(std::function<QCoro::Task<bool>(QUrl)> opener);

} // namespace corvane
