#pragma once

#include "reflow/HtmlNode.h"

#include <QString>

#include <functional>

// Writes a cleaned tree as XHTML: names as they are, every attribute quoted,
// text and values escaped, characters XML cannot hold left out, void
// elements closed with "/>". Links go through `resolveLink`, which gives the
// new target or an empty text to drop the link (the text stays).
class XhtmlSerializer {
public:
    using LinkResolver = std::function<QString(const QString& href)>;

    static void Write(const HtmlNode& node, QString& out, const LinkResolver& resolveLink);
    static void WriteChildren(const HtmlNode& node, QString& out, const LinkResolver& resolveLink);
    // UTF-8 bytes Write gives for `node` (links as they stand).
    static qsizetype Size(const HtmlNode& node);
    // Text escaped for element content or a double-quoted attribute value.
    static QString Escape(const QString& text);
    // Appends Escape(text) to `out`.
    static void AppendEscaped(QStringView text, QString& out);
};
