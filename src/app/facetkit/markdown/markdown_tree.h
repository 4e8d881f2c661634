#pragma once

// The parsed form of a message: elements with a tag, attributes and
// children, and text nodes. Nodes live in one flat arena and refer to each
// other by index, so no walk over a hostile tree needs recursion and freeing
// it never recurses either.

#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace facetkit {

struct MarkdownNode {
    bool isText = false;
    QString tag;                                   // elements only
    QString text;                                  // text nodes only, already unescaped
    QList<std::pair<QString, QString>> attributes; // in the order set
    std::vector<int> children;                     // indices into the arena

    QString attribute(const QString &name) const
    {
        for (const auto &[key, value] : attributes) {
            if (key == name)
                return value;
        }
        return {};
    }
    bool hasAttribute(const QString &name) const
    {
        for (const auto &attribute : attributes) {
            if (attribute.first == name)
                return true;
        }
        return false;
    }
};

struct MarkdownTree {
    std::vector<MarkdownNode> nodes;
    std::vector<int> roots;

    const MarkdownNode &at(int index) const { return nodes[size_t(index)]; }
    // The concatenated text of a subtree, in document order ("br" counts as
    // a line break).
    QString textContent(int index) const;
    // The deepest element nesting below the roots.
    int depth() const;
};

} // namespace facetkit
