#pragma once

// The rendered form of a message: a text document built with cursor inserts
// only (never from HTML or markdown import), the links it holds, and the
// boxes a viewer paints behind it (rounded fills, the quote bar, rules).

#include "app/facetkit/markdown/message_markdown.h"

#include <QColor>
#include <QString>
#include <QTextFormat>

#include <memory>
#include <vector>

class QTextDocument;

namespace facetkit {

struct MessageQuoteChrome {
    QColor foreground; // the quote's text
    QColor bar;        // the bar on the quote's start side
    QColor tint;       // the quote box's fill
};

struct MessageLink {
    QString label;  // what the run shows
    QString target; // what it points to (normalized)
};

// Properties of the frames and blocks a viewer paints itself.
enum MessageBoxProperty {
    boxKindProperty = QTextFormat::UserProperty + 0x4D00,
    boxFillProperty,
    boxBarProperty,
    boxBarWidthProperty,
    boxBorderProperty,
    boxHeaderProperty,
    boxStartIsRightProperty,
};
enum class MessageBoxKind { none, quote, code, grid, rule };

struct MessageSpan {
    MessageSpan();
    MessageSpan(MessageSpan &&) noexcept;
    MessageSpan &operator=(MessageSpan &&) noexcept;
    ~MessageSpan();

    std::unique_ptr<QTextDocument> document;
    // Anchor href "n" stands for links[n]; there are anchors only when a
    // tap callback was given.
    std::vector<MessageLink> links;
    MessageLinkTap onLinkTap;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

} // namespace facetkit
