/*
 * Writes the package files of an EPUB 3 book, and a separate cover page, with QXmlStreamWriter.
 * Write first makes the META-INF and OEBPS folders and writes the mimetype and container files. It
 * then builds the package document in memory in one pass: metadata, manifest, spine and guide.
 * Manifest ids are computed once and shared by the cover meta, the manifest, the spine and its toc
 * attribute. Each file goes to disk through WriteWorkFile only when the writer reports no error,
 * and Write stops at the first file that fails, leaving the files already written in place.
 */
#include "epub/EpubPackage.h"

#include "base/Paths.h"
#include "epub/AccessibilityMetadata.h"
#include "epub/MediaTypes.h"
#include "epub/MetaValues.h"
#include "epub/NavigationDocuments.h"
#include "epub/PackageNamespaces.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

namespace {

const QString kOpf = QString::fromUtf16(kOpfNamespace);
const QString kDc = QString::fromUtf16(kDcNamespace);

// Manifest ids are XML names made of the file name.
QString ItemId(const QString& href, QStringList& used)
{
    QString id;
    for (const QChar c : QFileInfo(href).fileName())
        id += c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : QChar(u'_');
    // A name starting with a digit, a dash or any other non-letter gets "i" before it: "1.png"
    // gives "i1_png".
    if (id.isEmpty() || !(id.at(0).isLetter() || id.at(0) == u'_'))
        id.prepend(QStringLiteral("i"));
    QString unique = id;
    for (int n = 2; used.contains(unique); ++n)
        unique = id + u'-' + QString::number(n);
    used << unique;
    return unique;
}

} // namespace

bool EpubPackage::WriteCoverPage(const QString& path, const QString& picture, const QString& title,
                                 const QString& language, const QSize& viewport)
{
    QByteArray page;
    QXmlStreamWriter xml(&page);
    // A fixed page has the size its viewport gives; the picture keeps its
    // proportions inside it.
    const QString style = viewport.isValid()
        ? QStringLiteral("html, body { margin: 0; padding: 0; } img { display: block; width: %1px; height: %2px; "
                         "object-fit: contain; }")
              .arg(viewport.width())
              .arg(viewport.height())
        : QStringLiteral("body { margin: 0; text-align: center; } img { max-width: 100%; max-height: 100%; }");
    NavigationDocuments::StartXhtml(xml, title, language, style, viewport);
    xml.writeStartElement(QStringLiteral("body"));
    // The epub:type attribute is written with the OPS namespace URI, so the writer uses a prefix
    // declared for it or declares one itself.
    xml.writeAttribute(QStringLiteral("http://www.idpf.org/2007/ops"), QStringLiteral("type"), QStringLiteral("cover"));
    xml.writeEmptyElement(QStringLiteral("img"));
    xml.writeAttribute(QStringLiteral("src"), picture);
    xml.writeAttribute(QStringLiteral("alt"), QStringLiteral("Cover"));
    xml.writeEndElement(); // body
    xml.writeEndElement(); // html
    xml.writeEndDocument();
    // Nothing is written to disk when the XML writer reported an error.
    return !xml.hasError() && WriteWorkFile(path, page);
}

bool EpubPackage::Write(const QString& bookFolder) const
{
    // mkpath also succeeds when a folder already exists, so Write can run again over the same book
    // folder.
    if (!QDir().mkpath(bookFolder + QStringLiteral("/META-INF"))
        || !QDir().mkpath(bookFolder + QStringLiteral("/OEBPS")))
        return false;
    // The mimetype file holds the media type alone, with no newline after it.
    if (!WriteWorkFile(bookFolder + QStringLiteral("/mimetype"), "application/epub+zip"))
        return false;
    // The container's full-path is fixed to OEBPS/content.opf, the same path as kPackagePath,
    // which the package document is saved under at the end.
    const QByteArray container
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
          " <rootfiles>\n"
          "  <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
          " </rootfiles>\n"
          "</container>\n";
    if (!WriteWorkFile(bookFolder + QStringLiteral("/META-INF/container.xml"), container))
        return false;

    QByteArray opf;
    QXmlStreamWriter xml(&opf);
    // Indentation is one space per level.
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    // The OPF namespace is the default, so package elements carry no prefix; DC elements get the
    // "dc" prefix declared on metadata.
    xml.writeDefaultNamespace(kOpf);
    xml.writeStartElement(kOpf, QStringLiteral("package"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("3.0"));
    xml.writeAttribute(QStringLiteral("unique-identifier"), QStringLiteral("bookid"));
    // The same language value goes into the package's xml:lang and into dc:language.
    const QString language = PackageLanguage(book.language);
    xml.writeAttribute(QStringLiteral("xml:lang"), language);

    xml.writeStartElement(kOpf, QStringLiteral("metadata"));
    xml.writeNamespace(kDc, QStringLiteral("dc"));
    xml.writeStartElement(kDc, QStringLiteral("identifier"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("bookid"));
    xml.writeCharacters(XmlCharacters(book.identifier));
    xml.writeEndElement();
    xml.writeTextElement(kDc, QStringLiteral("title"), XmlCharacters(book.title));
    xml.writeTextElement(kDc, QStringLiteral("language"), language);
    // Each author gets a dc:creator with id creator1, creator2 and so on, and a meta refining it
    // with the MARC relator "aut". With no authors, neither element is written.
    for (qsizetype i = 0; i < book.authors.size(); ++i) {
        xml.writeStartElement(kDc, QStringLiteral("creator"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("creator%1").arg(i + 1));
        xml.writeCharacters(XmlCharacters(book.authors.at(i)));
        xml.writeEndElement();
        xml.writeStartElement(kOpf, QStringLiteral("meta"));
        xml.writeAttribute(QStringLiteral("refines"), QStringLiteral("#creator%1").arg(i + 1));
        xml.writeAttribute(QStringLiteral("property"), QStringLiteral("role"));
        xml.writeAttribute(QStringLiteral("scheme"), QStringLiteral("marc:relators"));
        xml.writeCharacters(QStringLiteral("aut"));
        xml.writeEndElement();
    }
    for (const auto& [name, text] : book.OptionalDcElements())
        xml.writeTextElement(kDc, name, text);
    if (!book.date.isEmpty())
        xml.writeTextElement(kDc, QStringLiteral("date"), XmlCharacters(book.date));
    // Writes one meta element with a property and a text, adding xml:lang only when a language is
    // given.
    auto propertyMeta = [&xml](const QString& property, const QString& value, const QString& lang = {}) {
        xml.writeStartElement(kOpf, QStringLiteral("meta"));
        xml.writeAttribute(QStringLiteral("property"), property);
        if (!lang.isEmpty())
            xml.writeAttribute(QStringLiteral("xml:lang"), lang);
        xml.writeCharacters(XmlCharacters(value));
        xml.writeEndElement();
    };
    // The time is in UTC, to the second, in the form yyyy-MM-ddTHH:mm:ssZ. It is taken on every
    // call, so two writes of the same book differ here.
    propertyMeta(QStringLiteral("dcterms:modified"),
                 QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    for (const auto& [property, value] : rendition)
        propertyMeta(property, value);
    // The summary is ours, in English, whatever the book's language.
    const QString english = QString::fromUtf16(AccessibilityMetadata::kSummaryLanguage);
    // Only the primary subtag is compared, ignoring case: for "fr-CA" it is "fr". A package whose
    // primary subtag equals kSummaryLanguage writes the summary without xml:lang, and any other
    // package marks it with kSummaryLanguage.
    const bool otherLanguage = language.section(u'-', 0, 0).compare(english, Qt::CaseInsensitive) != 0;
    for (const auto& [property, value] : accessibility) {
        const bool summary = property == QString::fromUtf16(AccessibilityMetadata::kSummary);
        propertyMeta(property, value, summary && otherLanguage ? english : QString());
    }
    QStringList used;
    // Ids are made once, in item order, so every later mention of a file uses the same id.
    QList<QPair<QString, Item>> manifest; // id, item
    for (const Item& item : items)
        manifest.append({ItemId(item.href, used), item});
    for (const auto& [id, item] : manifest) {
        // Each item whose href equals coverImage gets a cover meta; the loop does not stop at the
        // first match.
        if (item.href == coverImage) {
            // For readers that know only the older way of naming the cover.
            xml.writeEmptyElement(kOpf, QStringLiteral("meta"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("cover"));
            xml.writeAttribute(QStringLiteral("content"), id);
        }
    }
    xml.writeEndElement(); // metadata

    xml.writeStartElement(kOpf, QStringLiteral("manifest"));
    QString ncxId;
    for (const auto& [id, item] : manifest) {
        xml.writeEmptyElement(kOpf, QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("id"), id);
        xml.writeAttribute(QStringLiteral("href"), item.href);
        xml.writeAttribute(QStringLiteral("media-type"), MediaTypeOf(item.href));
        if (!item.properties.isEmpty())
            xml.writeAttribute(QStringLiteral("properties"), item.properties);
        // The NCX item's id is kept for the spine's toc attribute; without an NCX item, that
        // attribute is not written.
        if (item.href == ncx)
            ncxId = id;
    }
    xml.writeEndElement(); // manifest

    xml.writeStartElement(kOpf, QStringLiteral("spine"));
    if (!ncxId.isEmpty())
        xml.writeAttribute(QStringLiteral("toc"), ncxId);
    if (!pageDirection.isEmpty())
        xml.writeAttribute(QStringLiteral("page-progression-direction"), pageDirection);
    // Each spine href is looked up among the items, and only its first manifest entry is used. An
    // href not among the items writes no itemref.
    for (const QString& href : spine) {
        for (const auto& [id, item] : manifest) {
            if (item.href != href)
                continue;
            xml.writeEmptyElement(kOpf, QStringLiteral("itemref"));
            xml.writeAttribute(QStringLiteral("idref"), id);
            // A href without entry in spineProperties gives an empty string, and then no
            // properties attribute.
            if (const QString properties = spineProperties.value(href); !properties.isEmpty())
                xml.writeAttribute(QStringLiteral("properties"), properties);
            break;
        }
    }
    xml.writeEndElement(); // spine

    xml.writeStartElement(kOpf, QStringLiteral("guide"));
    // The guide gets at most two references: the cover page, then the first spine href that is not
    // the cover page, as the start of the text.
    if (!coverPage.isEmpty()) {
        xml.writeEmptyElement(kOpf, QStringLiteral("reference"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("cover"));
        xml.writeAttribute(QStringLiteral("title"), QStringLiteral("Cover"));
        xml.writeAttribute(QStringLiteral("href"), coverPage);
    }
    for (const QString& href : spine) {
        if (href == coverPage)
            continue;
        xml.writeEmptyElement(kOpf, QStringLiteral("reference"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("text"));
        xml.writeAttribute(QStringLiteral("title"), QStringLiteral("Text"));
        xml.writeAttribute(QStringLiteral("href"), href);
        break;
    }
    xml.writeEndElement(); // guide
    xml.writeEndElement(); // package
    xml.writeEndDocument();
    // The package document goes under the book folder at kPackagePath, where the container's
    // full-path points.
    return !xml.hasError() && WriteWorkFile(bookFolder + u'/' + QString::fromUtf16(kPackagePath), opf);
}
