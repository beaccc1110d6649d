/*
 * Writes XHTML with QXmlStreamWriter. StartXhtml emits the declaration, the HTML doctype, the html
 * element with the XHTML and epub namespaces and its language, and the whole head, then leaves
 * html open. WriteNav builds the navigation document in memory on top of that start and turns the
 * flat list of levelled entries into nested ol and li elements. It hands the bytes to
 * WriteWorkFile only when the writer reports no error.
 */
#include "epub/NavigationDocuments.h"

#include "base/Paths.h"
#include "epub/MetaValues.h"

#include <QXmlStreamWriter>

#include <algorithm>

QString NavigationDocuments::ViewportContent(const QSize& page)
{
    return QStringLiteral("width=%1, height=%2").arg(page.width()).arg(page.height());
}

void NavigationDocuments::StartXhtml(QXmlStreamWriter& xml, const QString& title, const QString& language,
                                     const QString& style, const QSize& viewport)
{
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    xml.writeStartElement(QStringLiteral("html"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    xml.writeNamespace(QStringLiteral("http://www.idpf.org/2007/ops"), QStringLiteral("epub"));
    // The same tag goes in both attributes; a value that is not a well-formed tag becomes "en".
    const QString tag = PackageLanguage(language);
    xml.writeAttribute(QStringLiteral("lang"), tag);
    xml.writeAttribute(QStringLiteral("xml:lang"), tag);
    xml.writeStartElement(QStringLiteral("head"));
    xml.writeEmptyElement(QStringLiteral("meta"));
    xml.writeAttribute(QStringLiteral("charset"), QStringLiteral("UTF-8"));
    xml.writeTextElement(QStringLiteral("title"), XmlCharacters(title));
    // A default QSize is invalid, so the viewport meta appears only when a page size is passed.
    if (viewport.isValid()) {
        xml.writeEmptyElement(QStringLiteral("meta"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("viewport"));
        xml.writeAttribute(QStringLiteral("content"), ViewportContent(viewport));
    }
    if (!style.isEmpty())
        xml.writeTextElement(QStringLiteral("style"), style);
    // The html element stays open: the caller closes it and ends the document.
    xml.writeEndElement(); // head
}

bool NavigationDocuments::WriteNav(const QString& path, const QString& title, const QString& language,
                                   const QList<NavEntry>& entries)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    StartXhtml(xml, title, language);
    xml.writeStartElement(QStringLiteral("body"));
    xml.writeStartElement(QStringLiteral("nav"));
    xml.writeAttribute(QStringLiteral("http://www.idpf.org/2007/ops"), QStringLiteral("type"), QStringLiteral("toc"));
    xml.writeAttribute(QStringLiteral("role"), QStringLiteral("doc-toc"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("toc"));
    xml.writeTextElement(QStringLiteral("h1"), XmlCharacters(title));
    if (!entries.isEmpty()) {
        // One <ol> per level, an entry's <li> open until the next at its level.
        int depth = 0;
        for (const NavEntry& e : entries) {
            // Clamping lets a level rise by at most one, so after depth 1 a level 3 counts as 2
            // and a level 0 as 1. For levels 1, 2, 2, 1: the first entry opens an ol; the second
            // opens an ol inside the open li; the third closes that li; the fourth closes its li,
            // then the inner ol and the outer li.
            const int level = std::clamp(e.level, 1, depth + 1);
            if (level > depth) {
                xml.writeStartElement(QStringLiteral("ol"));
                depth = level;
            } else {
                xml.writeEndElement(); // li
                while (depth > level) {
                    xml.writeEndElement(); // ol
                    xml.writeEndElement(); // li
                    --depth;
                }
            }
            xml.writeStartElement(QStringLiteral("li"));
            xml.writeStartElement(QStringLiteral("a"));
            xml.writeAttribute(QStringLiteral("href"), XmlCharacters(e.href));
            xml.writeCharacters(XmlCharacters(e.label));
            xml.writeEndElement(); // a
        }
        // After the last entry, this closes its li and then every ol and li still open, one pair
        // per level.
        while (depth > 0) {
            xml.writeEndElement(); // li
            xml.writeEndElement(); // ol
            --depth;
        }
    } else {
        // The list must not be empty: the book's start stands in.
        xml.writeStartElement(QStringLiteral("ol"));
        xml.writeStartElement(QStringLiteral("li"));
        xml.writeStartElement(QStringLiteral("a"));
        // The link always points at part0000.xhtml and carries the title as its label.
        xml.writeAttribute(QStringLiteral("href"), QStringLiteral("part0000.xhtml"));
        xml.writeCharacters(XmlCharacters(title));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement(); // nav
    xml.writeEndElement(); // body
    xml.writeEndElement(); // html
    xml.writeEndDocument();
    return !xml.hasError() && WriteWorkFile(path, document);
}
