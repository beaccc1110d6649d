/*
 * Rewrites the metadata block of a content folder's oebps.opf from a BookMetadata. It loads the
 * package and finds or creates the metadata element. It then strips the elements an earlier run
 * wrote and appends, in a fixed order, Dublin Core elements, an optional cover meta and the
 * accessibility metas, and saves. The cover meta is found by looking the cover file up in the
 * manifest, so it only appears when the manifest already lists that file.
 */
#include "epub/PackageMetadata.h"

#include "base/Paths.h"
#include "epub/BookIdentifier.h"
#include "epub/CXmlDocument.h"
#include "epub/ContentFiles.h"
#include "epub/MetaValues.h"
#include "epub/PackageNamespaces.h"

#include <QDomElement>

namespace {

// The Dublin Core local names this writer owns; RemoveOwnElements deletes any of them, so a
// template's own values never survive beside the new ones.
const QString kDcElements[] = {
    QStringLiteral("title"),       QStringLiteral("creator"),     QStringLiteral("date"),
    QStringLiteral("identifier"),  QStringLiteral("language"),    QStringLiteral("publisher"),
    QStringLiteral("description"), QStringLiteral("subject"),     QStringLiteral("rights"),
    QStringLiteral("source"),      QStringLiteral("contributor"),
};

// Case-insensitive prefix test: "urn:isbn:..." gives ISBN, "URN:ASIN:..." gives ASIN, and anything
// else, "urn:uuid:" values included, is labelled UUID.
QString SchemeOf(const QString& identifier)
{
    if (identifier.startsWith(QLatin1String("urn:isbn:"), Qt::CaseInsensitive))
        return QStringLiteral("ISBN");
    if (identifier.startsWith(QLatin1String("urn:asin:"), Qt::CaseInsensitive))
        return QStringLiteral("ASIN");
    return QStringLiteral("UUID");
}

// Removes what this function writes, so that a second run gives the same.
void RemoveOwnElements(QDomElement& metadata)
{
    // Elements are collected first and removed afterwards: removing e inside the loop would detach
    // it, and its nextSiblingElement would then be null, ending the walk early.
    QList<QDomElement> doomed;
    for (QDomElement e = metadata.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const bool dc = e.namespaceURI() == QString::fromUtf16(kDcNamespace)
            && std::find(std::begin(kDcElements), std::end(kDcElements), e.localName()) != std::end(kDcElements);
        // Only meta elements are judged by their name attribute; a meta named "cover" or starting
        // with "schema:" is one this writer makes, any other meta stays.
        const QString meta = e.localName() == QLatin1String("meta") ? e.attribute(QStringLiteral("name")) : QString();
        if (dc || meta == u"cover" || meta.startsWith(u"schema:"))
            doomed.append(e);
    }
    for (QDomElement& e : doomed)
        metadata.removeChild(e);
}

// Searches every manifest child of the root and returns the id of the first item whose href equals
// `href` exactly; empty when nothing matches. The caller passes ItemHref of the file, the same
// form the manifest writer puts in href.
QString ManifestIdOf(const QDomElement& root, const QString& href)
{
    for (QDomElement m = root.firstChildElement(); !m.isNull(); m = m.nextSiblingElement()) {
        if (m.localName() != QLatin1String("manifest"))
            continue;
        for (QDomElement item = m.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
            if (item.attribute(QStringLiteral("href")) == href)
                return item.attribute(QStringLiteral("id"));
        }
    }
    return {};
}

} // namespace

bool WritePackageMetadata(const BookMetadata& book, const QString& coverFile, const QString& contentFolder,
                          const QList<QPair<QString, QString>>& accessibility)
{
    CXmlDocument doc;
    if (!doc.Load(JoinPath(contentFolder, QStringLiteral("oebps.opf"))))
        return false;
    QDomElement root = doc.GetRoot()->DomNode().toElement();
    QDomDocument dom = root.ownerDocument();
    const QString opf = QString::fromUtf16(kOpfNamespace);
    const QString dc = QString::fromUtf16(kDcNamespace);
    QDomElement metadata = root.firstChildElement(QStringLiteral("metadata"));
    // A package without metadata gets one as the root's first child, the place the package format
    // gives it.
    if (metadata.isNull()) {
        metadata = dom.createElementNS(opf, QStringLiteral("metadata"));
        root.insertBefore(metadata, root.firstChild());
    }
    RemoveOwnElements(metadata);

    // Each call appends a new dc:-prefixed element at the end of metadata, so the written order is
    // the order of the calls below; the element is returned so attributes can be set on it.
    auto add = [&](const QString& name, const QString& text) {
        QDomElement e = dom.createElementNS(dc, QStringLiteral("dc:") + name);
        e.appendChild(dom.createTextNode(text));
        metadata.appendChild(e);
        return e;
    };

    add(QStringLiteral("title"), book.title);
    // Whitespace-only names are skipped, and file-as repeats the name as given.
    for (const QString& author : book.authors) {
        if (author.trimmed().isEmpty())
            continue;
        QDomElement creator = add(QStringLiteral("creator"), author);
        creator.setAttributeNS(opf, QStringLiteral("opf:role"), QStringLiteral("aut"));
        creator.setAttributeNS(opf, QStringLiteral("opf:file-as"), author);
    }
    if (const QString date = ToW3cDate(book.date); !date.isEmpty())
        add(QStringLiteral("date"), date);

    const QString id = book.identifier.isEmpty() ? MakeBookIdentifier() : book.identifier;
    // The identifier's id must equal the root's unique-identifier attribute; a name the template
    // already holds is reused, otherwise both get "BookId".
    QString idName = root.attribute(QStringLiteral("unique-identifier"));
    if (idName.isEmpty()) {
        idName = QStringLiteral("BookId");
        root.setAttribute(QStringLiteral("unique-identifier"), idName);
    }
    QDomElement idElement = add(QStringLiteral("identifier"), id);
    idElement.setAttribute(QStringLiteral("id"), idName);
    idElement.setAttributeNS(opf, QStringLiteral("opf:scheme"), SchemeOf(id));

    add(QStringLiteral("language"), PackageLanguage(book.language));
    for (const auto& [name, text] : book.OptionalDcElements())
        add(name, text);

    // Empty when there is no cover file or the manifest holds no item for it; then no cover meta
    // is written.
    const QString coverId = coverFile.isEmpty() ? QString() : ManifestIdOf(root, ItemHref(coverFile));
    if (!coverId.isEmpty()) {
        QDomElement cover = dom.createElementNS(opf, QStringLiteral("meta"));
        cover.setAttribute(QStringLiteral("name"), QStringLiteral("cover"));
        cover.setAttribute(QStringLiteral("content"), coverId);
        metadata.appendChild(cover);
    }
    for (const auto& [name, value] : accessibility) {
        QDomElement meta = dom.createElementNS(opf, QStringLiteral("meta"));
        meta.setAttribute(QStringLiteral("name"), name);
        meta.setAttribute(QStringLiteral("content"), value);
        metadata.appendChild(meta);
    }
    // A load failure has already returned false before any change, so reaching here means only the
    // save decides the result.
    return doc.Save();
}
