#include "tools/fitpictures/SvgSanitiser.h"

#include "base/PictureFormat.h"
#include "tools/fitpictures/BookPicture.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// "#id" names a part of the drawing; anything else (a path, file:, http:,
// data:) does not.
bool InsideDrawing(QStringView link)
{
    return link.trimmed().startsWith(u'#');
}

// The picture a data: link embeds, drawn and written again as a PNG link;
// empty when it is no picture of the formats a book's pictures may have (an
// SVG drawing within the drawing is not drawn).
QString EmbeddedPicture(QStringView link)
{
    link = link.trimmed();
    if (!link.startsWith(u"data:", Qt::CaseInsensitive))
        return {};
    const qsizetype comma = link.indexOf(u',');
    if (comma < 0)
        return {};
    const QString header = link.mid(5, comma - 5).toString().toLower();
    const QByteArray body = link.mid(comma + 1).toLatin1();
    const bool base64 = header.endsWith(u";base64");
    const QByteArray bytes = base64 ? QByteArray::fromBase64(body) : QByteArray::fromPercentEncoding(body);
    const QString type = header.section(u';', 0, 0);
    if (!type.startsWith(u"image/") || type == u"image/svg+xml")
        return {};
    const QImage picture = BookPicture(bytes, PictureFormatOfName(u'.' + type.mid(6))).Draw();
    if (picture.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return {};
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// CSS, or an attribute value, with every url() that does not name a part of
// the drawing made "none" and without @import rules; nothing when it holds
// a backslash, which could spell either another way.
std::optional<QString> CleanCss(const QString& css)
{
    if (css.contains(u'\\'))
        return std::nullopt;
    QString out;
    qsizetype p = 0;
    while (true) {
        const qsizetype at = css.indexOf(QLatin1String("url("), p, Qt::CaseInsensitive);
        if (at < 0) {
            out += QStringView(css).mid(p);
            break;
        }
        out += QStringView(css).mid(p, at - p);
        qsizetype q = at + 4;
        while (q < css.size() && css.at(q).isSpace())
            ++q;
        // A quoted target may hold a ")".
        qsizetype close = -1;
        if (q < css.size() && (css.at(q) == u'"' || css.at(q) == u'\'')) {
            const qsizetype quote = css.indexOf(css.at(q), q + 1);
            close = quote < 0 ? -1 : css.indexOf(u')', quote);
        } else {
            close = css.indexOf(u')', q);
        }
        const qsizetype end = close < 0 ? css.size() : close + 1;
        QStringView target = QStringView(css).mid(q, (close < 0 ? css.size() : close) - q).trimmed();
        if (!target.isEmpty() && (target.front() == u'"' || target.front() == u'\''))
            target = target.mid(1);
        out += InsideDrawing(target) ? QStringView(css).mid(at, end - at) : QStringView(u"none");
        p = end;
    }
    static const QRegularExpression import(QStringLiteral("@import[^;]*;?"), QRegularExpression::CaseInsensitiveOption);
    out.remove(import);
    return out;
}

bool NeedsCleaning(QStringView value)
{
    return value.contains(QLatin1String("url"), Qt::CaseInsensitive)
        || value.contains(QLatin1String("@import"), Qt::CaseInsensitive) || value.contains(u'\\');
}

bool IsLink(const QXmlStreamAttribute& attribute)
{
    return attribute.name() == u"href";
}

// Elements that bring in what lies outside the drawing whatever they name.
bool AlwaysDropped(QStringView name)
{
    return name == u"feImage" || name == u"script" || name == u"foreignObject";
}

class Writer {
public:
    explicit Writer(QByteArray& out)
        : xml(&out)
    {
    }

    // Writes the element's start tag with the attributes that stay; false
    // when the whole element (with what it holds) is to go.
    bool Start(const QXmlStreamReader& reader)
    {
        const QStringView name = reader.name();
        if (AlwaysDropped(name))
            return false;
        QXmlStreamAttributes kept;
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            const QStringView value = attribute.value();
            if (attribute.qualifiedName() == u"xml:base")
                continue;
            if (IsLink(attribute)) {
                if (name == u"image") {
                    const QString picture = EmbeddedPicture(value);
                    if (picture.isEmpty())
                        return false;
                    kept.append(attribute.qualifiedName().toString(), picture);
                    continue;
                }
                if (InsideDrawing(value)) {
                    kept.append(attribute);
                    continue;
                }
                // A link the reader follows is no loading: its text stays.
                if (name == u"a")
                    continue;
                return false;
            }
            if (!NeedsCleaning(value)) {
                kept.append(attribute);
                continue;
            }
            if (const std::optional<QString> clean = CleanCss(value.toString()))
                kept.append(attribute.qualifiedName().toString(), *clean);
        }
        // An <image> that names nothing draws nothing.
        if (name == u"image" && std::none_of(kept.cbegin(), kept.cend(), IsLink))
            return false;
        xml.writeStartElement(reader.qualifiedName().toString());
        for (const QXmlStreamNamespaceDeclaration& space : reader.namespaceDeclarations()) {
            const QString prefix = space.prefix().toString();
            xml.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                               space.namespaceUri().toString());
        }
        xml.writeAttributes(kept);
        return true;
    }

    QXmlStreamWriter xml;
};

} // namespace

std::optional<QByteArray> SvgSanitiser::Clean(const QByteArray& svg)
{
    QXmlStreamReader reader(svg);
    QByteArray out;
    Writer writer(out);
    QXmlStreamWriter& xml = writer.xml;
    int dropped = 0;      // depth inside an element that goes
    QStringList elements; // open elements that stay, by local name
    // A style sheet is cleaned whole: its text may come in pieces (around a
    // CDATA section) that each look harmless.
    QString sheet;
    auto inSheet = [&elements] { return !elements.isEmpty() && elements.last() == u"style"; };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument: xml.writeStartDocument(); break;
        case QXmlStreamReader::EndDocument: xml.writeEndDocument(); break;
        case QXmlStreamReader::StartElement:
            if (dropped > 0 || inSheet() || !writer.Start(reader))
                ++dropped;
            else
                elements.append(reader.name().toString());
            break;
        case QXmlStreamReader::EndElement:
            if (dropped > 0) {
                --dropped;
                break;
            }
            if (inSheet())
                xml.writeCharacters(CleanCss(sheet).value_or(QString()));
            sheet.clear();
            xml.writeEndElement();
            elements.removeLast();
            break;
        case QXmlStreamReader::Characters:
            if (dropped > 0)
                break;
            if (inSheet())
                sheet += reader.text();
            else
                xml.writeCharacters(reader.text().toString());
            break;
        // The document type (with its entities), entities it left
        // unresolved, processing instructions and comments all go.
        default: break;
        }
    }
    if (reader.hasError() || elements.size() != 0)
        return std::nullopt;
    return out;
}
