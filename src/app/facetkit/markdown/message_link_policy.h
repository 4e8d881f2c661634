#pragma once

// What a tap on a link in a message may do. Message text comes from peers,
// so its links are judged here, once, before anything opens them.

#include <QString>
#include <QUrl>

namespace facetkit {

enum class MessageLinkAction {
    open,        // a web or mail link whose visible text is the target itself
    confirm,     // a web or mail link behind other text: show the real target first
    openAddress, // an address link of the program's own scheme: the in-program preview
    refuse,      // anything else: the program's other links, files, scripts, unknown schemes, invalid
};

struct MessageLinkDecision {
    MessageLinkAction action = MessageLinkAction::refuse;
    QUrl url;            // open, confirm
    QString shownTarget; // open, confirm: the target as a person reads it
    QString asciiTarget; // confirm: the target with its host in ASCII, when that differs
    QString address;     // openAddress
};

// Label and target as the message shows and holds them; only the target
// decides what opens, the label only whether a confirmation comes first.
MessageLinkDecision linkTapDecision(const QString &label, const QString &target);

} // namespace facetkit
