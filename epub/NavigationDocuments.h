#pragma once

#include "epub/NavEntry.h"

#include <QList>
#include <QSize>
#include <QString>

// The navigation document of an EPUB 3 book ("nav.xhtml", for EPUB 3
// readers; NcxCreator writes the NCX for older ones), nested as the entries'
// levels say. A level never jumps by more than one below its predecessor (the
// entries are made so). Text goes in without the characters XML cannot hold
// and the language as PackageLanguage gives it, so that a document is always
// well-formed: false means the file could not be written.
class QXmlStreamWriter;

class NavigationDocuments {
public:
    // Starts an XHTML document of the book up to the end of its head (with
    // `style` rules when given, and for a page of a fixed-layout book its
    // viewport); the caller writes the body and ends it.
    static void StartXhtml(QXmlStreamWriter& xml, const QString& title, const QString& language,
                           const QString& style = {}, const QSize& viewport = {});
    // The content of a fixed-layout page's viewport meta element:
    // "width=600, height=800".
    static QString ViewportContent(const QSize& page);

    static bool WriteNav(const QString& path, const QString& title, const QString& language,
                         const QList<NavEntry>& entries);
};
