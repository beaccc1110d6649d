#include "reflow/XhtmlSerializer.h"

#include "epub/MetaValues.h"

namespace {

bool IsVoid(const QString& name)
{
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
    qsizetype bytes = 1 + node.name.size();
    for (const auto& [key, value] : node.attributes)
        bytes += 4 + key.size() + EscapedSize(value);
    if (IsVoid(node.name))
        return bytes + 2;
    bytes += 1 + 3 + node.name.size();
    for (const auto& child : node.children)
        bytes += Size(*child);
    return bytes;
}

QString XhtmlSerializer::Escape(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default:
            if (QChar::isHighSurrogate(c)) {
                if (i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                    out += QChar(c);
                    out += text.at(++i);
                }
            } else if (IsXmlCharacter(c)) {
                out += QChar(c);
            }
        }
    }
    return out;
}

void XhtmlSerializer::Write(const HtmlNode& node, QString& out, const LinkResolver& resolveLink)
{
    if (node.IsText()) {
        out += Escape(node.text);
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
        if (link && (key == u"href" || key == u"role") && href.isEmpty())
            continue;
        if (link && key == u"href")
            v = href;
        out += u' ';
        out += key;
        out += QLatin1String("=\"");
        out += Escape(v);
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
