#pragma once

#include "reflow/HtmlNode.h"

#include <QString>

#include <memory>

// Reads HTML as a browser would in the cases books hold: tags closed where
// the markup leaves them open (a paragraph ends where a block or an item
// begins, an item where the next begins, a cell where the next cell or row
// begins), a cell without its row given one, a table part outside any table
// left out (its content stays), stray end tags dropped, void elements closed,
// character references decoded. Gives a root node holding the document's
// elements; <style> and <script> keep their text raw.
class HtmlTreeBuilder {
public:
    static std::unique_ptr<HtmlNode> Parse(const QString& html);

    // The first element named `name` in document order, or null.
    static HtmlNode* Find(HtmlNode& root, QStringView name);
};
