#pragma once

// Linking the companion messenger Talvin Chat: the sheet that offers it,
// its connect link, the one-time offer at start, the probe whether the
// companion is installed, and the line an empty conversation shows.

#include <QString>
#include <QWidget>
#include <qcoro6/qcoro/qcorotask.h>

#include <functional>

namespace corvane {

// The link that asks an installed companion to connect to the local API.
QString talvinConnectLink();

// Offers to link the companion; completes when the sheet has closed and,
// after Connect, the connect link has been tried.
QCoro::Task<void> showLinkTalvinSheet(QWidget *context);
// Opens the connect link; when no program takes it, the integrations page.
QCoro::Task<void> connectTalvinApp();
// Brings the companion forward through its sign-in return link; when no
// program takes it, the integrations page.
QCoro::Task<void> openTalvinApp();
// The offer run once after the shell has loaded: nothing once asked; with a
// paired application stored it only marks the offer asked; otherwise shown
// (and marked) only when the companion is installed, so a later start tries
// again while it is not.
QCoro::Task<void> maybeOfferLinkTalvin(QWidget *context);
// Whether a program takes the connect link; a failing probe answers false.
QCoro::Task<bool> isTalvinInstalled();

// The catalog text around the companion's name, split at the object
// replacement character: the text before it and, when the text holds the
// character, the text after it.
struct TalvinLineParts {
    QString before;
    QString after;
    friend bool operator==(const TalvinLineParts &, const TalvinLineParts &) = default;
};
TalvinLineParts splitTalvinLine(const QString &text);

// The empty conversation's invitation: the catalog text with the name pill
// inline in place of its placeholder; a tap on the pill runs onTap.
QWidget *chatEmptyTalvinLine(QWidget *context, std::function<void()> onTap);

} // namespace corvane
