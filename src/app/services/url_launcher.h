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

// Tests: what actually opens an accepted link (nothing: the desktop's opener).
void setUrlOpenerForTests(std::function<bool(const QUrl &)> opener);

} // namespace corvane
