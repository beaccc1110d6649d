#include "epub/CXmlDocument.h"

#include "base/Paths.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The end of the markup that starts at `from` ("<!--" ... "-->" and the
// like), just past its last byte; the end of the text when it is cut short.
qsizetype SkipPast(const QByteArray& xml, qsizetype from, const char* end)
{
    const qsizetype at = xml.indexOf(end, from);
    return at < 0 ? xml.size() : at + static_cast<qsizetype>(std::strlen(end));
}

// The attributes of every start tag in name order (after the namespace
// declarations). The DOM keeps them in a
// hash whose order changes from process to process, so without this one book
// would give other bytes on every run. The text is the DOM's own output:
// every value stands in double quotes, a quote inside it escaped, and no
// text holds a raw '<'.
QByteArray AttributesInNameOrder(const QByteArray& xml)
{
    QByteArray out;
    out.reserve(xml.size());
    qsizetype i = 0;
    while (i < xml.size()) {
        const qsizetype open = xml.indexOf('<', i);
        if (open < 0) {
            out.append(xml.mid(i));
            break;
        }
        out.append(xml.mid(i, open - i));
        qsizetype end;
        if (xml.mid(open, 4) == "<!--")
            end = SkipPast(xml, open, "-->");
        else if (xml.mid(open, 9) == "<![CDATA[")
            end = SkipPast(xml, open, "]]>");
        else if (xml.mid(open, 2) == "<?")
            end = SkipPast(xml, open, "?>");
        else if (xml.mid(open, 2) == "<!" || xml.mid(open, 2) == "</")
            end = SkipPast(xml, open, ">"); // a document type the DOM writes has no internal subset
        else {
            // "<name", then ` name="value"` pairs, then "/>" or ">".
            qsizetype at = open + 1;
            while (at < xml.size() && !QByteArrayView(" \t\r\n/>").contains(xml.at(at)))
                ++at;
            out.append(xml.mid(open, at - open));
            std::vector<std::pair<QByteArray, QByteArray>> attributes; // name, ` name="value"`
            while (at < xml.size()) {
                qsizetype name = at;
                while (name < xml.size() && QByteArrayView(" \t\r\n").contains(xml.at(name)))
                    ++name;
                const qsizetype equals = xml.indexOf('=', name);
                if (name >= xml.size() || xml.at(name) == '/' || xml.at(name) == '>' || equals < 0
                    || equals + 1 >= xml.size() || xml.at(equals + 1) != '"')
                    break;
                const qsizetype close = xml.indexOf('"', equals + 2);
                if (close < 0)
                    break;
                attributes.emplace_back(xml.mid(name, equals - name), xml.mid(at, close + 1 - at));
                at = close + 1;
            }
            // Namespace declarations first, as the DOM wrote them; then the
            // attributes by name.
            const auto key = [](const QByteArray& name) {
                const bool declaration = name == "xmlns" || name.startsWith("xmlns:");
                return std::pair{declaration ? 0 : 1, declaration ? QByteArray() : name};
            };
            std::stable_sort(attributes.begin(), attributes.end(),
                             [&key](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
            for (const auto& attribute : attributes)
                out.append(attribute.second);
            i = at; // what closes the tag is copied as text
            continue;
        }
        out.append(xml.mid(open, end - open));
        i = end;
    }
    return out;
}

} // namespace

void CXmlDocument::CreateDom()
{
    document = QDomDocument();
    path.clear();
    open = true;
}

bool CXmlDocument::Load(const QString& filePath)
{
    QFile file(filePath);
    if (filePath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    CreateDom();
    path = filePath;
    if (document.setContent(&file, true))
        return true;
    document = QDomDocument(); // no half-parsed tree
    return false;
}

bool CXmlDocument::CreateNew(const QString& rootName, const QString& namespaceUri)
{
    CreateDom();
    QDomProcessingInstruction declaration
        = document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" "));
    if (declaration.isNull() || document.appendChild(declaration).isNull())
        return false;
    CXmlNodePtr root = CreateElement(rootName, namespaceUri);
    if (root->IsEmpty())
        return false;
    return !document.appendChild(root->DomNode()).isNull();
}

QByteArray CXmlDocument::ToUtf8() const
{
    return AttributesInNameOrder(document.toByteArray(2));
}

bool CXmlDocument::Save(const QString& filePath)
{
    if (!open)
        return false;
    const QString target = filePath.isEmpty() ? path : filePath;
    if (target.isEmpty())
        return false;
    if (!WriteWorkFile(target, ToUtf8()))
        return false;
    if (!filePath.isEmpty())
        path = filePath;
    return true;
}

void CXmlDocument::Close()
{
    document = QDomDocument();
    path.clear();
    open = false;
}

CXmlNodePtr CXmlDocument::GetRoot()
{
    if (!open)
        return std::make_shared<CXmlNode>();
    return std::make_shared<CXmlNode>(document.documentElement());
}

CXmlNodePtr CXmlDocument::CreateElement(const QString& name, const QString& namespaceUri)
{
    if (!open || name.isEmpty())
        return std::make_shared<CXmlNode>();
    QDomElement element
        = namespaceUri.isEmpty() ? document.createElement(name) : document.createElementNS(namespaceUri, name);
    return std::make_shared<CXmlNode>(element);
}
