/*
 * Turns a cleaned HtmlNode tree into XHTML text and predicts its UTF-8 size. Write recurses
 * through WriteChildren, writing attributes in stored order, escaping text and values through
 * AppendEscaped and closing void elements with "/>". Size follows the same layout to count bytes
 * without building the string, with links as they stand.
 */
#include "reflow/XhtmlSerializer.h"

#include "epub/MetaValues.h"

namespace {

bool IsVoid(const QString& name)
{
    // These elements get no children and no end tag in Write and Size.
    return name == u"br" || name == u"hr" || name == u"img" || name == u"wbr" || name == u"col";
}

qsizetype EscapedSize(const QString& text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'&')
            bytes += 5;
        else if (u == u'<' || u == u'>')
            bytes += 4;
        else if (u == u'"')
            bytes += 6;
        else
            bytes += u < 0x80 ? 1 : u < 0x800 || QChar::isSurrogate(u) ? 2 : 3;
    }
    return bytes;
}

} // namespace

qsizetype XhtmlSerializer::Size(const HtmlNode& node)
{
    if (node.IsText())
        return EscapedSize(node.text);
    // "<" plus the name; each attribute adds a space, '="' and the closing quote (4); "<br/>"
    // comes to 1 + 2 + 2 = 5.
    qsizetype bytes = 1 + node.name.size();
    for (const auto& [key, value] : node.attributes)
        bytes += 4 + key.size() + EscapedSize(value);
    if (IsVoid(node.name))
        return bytes + 2;
    // ">" before the children, "</" name ">" after them.
    bytes += 1 + 3 + node.name.size();
    for (const auto& child : node.children)
        bytes += Size(*child);
    return bytes;
}

QString XhtmlSerializer::Escape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    AppendEscaped(text, out);
    return out;
}

void XhtmlSerializer::AppendEscaped(QStringView text, QString& out)
{
    // Runs of characters that stay as they are go in whole.
    const qsizetype n = text.size();
    // Start of the characters read but not yet appended.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        QLatin1String entity;
        switch (c) {
        case u'&': entity = QLatin1String("&amp;"); break;
        case u'<': entity = QLatin1String("&lt;"); break;
        case u'>': entity = QLatin1String("&gt;"); break;
        case u'"': entity = QLatin1String("&quot;"); break;
        default:
            if (IsXmlCharacter(c))
                continue;
            // A high surrogate followed by a low one is kept as a pair; any other character
            // IsXmlCharacter rejects falls through with an empty entity and is dropped.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i;
                continue;
            }
        }
        // For "a<b": "a" is flushed, "&lt;" appended, kept moves to 2, and "b" is added after the
        // loop.
        out += text.mid(kept, i - kept);
        out += entity;
        kept = i + 1;
    }
    out += text.mid(kept);
}

void XhtmlSerializer::Write(const HtmlNode& node, QString& out, const LinkResolver& resolveLink)
{
    if (node.IsText()) {
        AppendEscaped(node.text, out);
        return;
    }
    out += u'<';
    out += node.name;
    // A link that lands nowhere loses its href, and with it its link role.
    const bool link = node.name == u"a" && node.HasAttribute(u"href");
    QString href;
    if (link)
        href = resolveLink ? resolveLink(node.Attribute(u"href")) : node.Attribute(u"href");
    for (const auto& [key, value] : node.attributes) {
        QString v = value;
        // An empty resolved href drops both href and role, leaving a plain a element.
        if (link && (key == u"href" || key == u"role") && href.isEmpty())
            continue;
        if (link && key == u"href")
            v = href;
        out += u' ';
        out += key;
        out += QLatin1String("=\"");
        AppendEscaped(v, out);
        out += u'"';
    }
    if (IsVoid(node.name)) {
        out += QLatin1String("/>");
        return;
    }
    out += u'>';
    WriteChildren(node, out, resolveLink);
    out += QLatin1String("</");
    out += node.name;
    out += u'>';
}

void XhtmlSerializer::WriteChildren(const HtmlNode& node, QString& out, const LinkResolver& resolveLink)
{
    for (const auto& child : node.children)
        Write(*child, out, resolveLink);
}
