#pragma once

#include "epub/BookMetadata.h"

#include <QList>
#include <QPair>
#include <QString>

// Writes a book's metadata into the package document oebps.opf of the content
// folder, replacing the Dublin Core elements the template holds:
//   dc:title; one dc:creator (opf:role "aut", opf:file-as) per author and none
//   without one; dc:date in W3CDTF (ToW3cDate of the book's; "1898" stays a
//   year) and none when the book has no date; dc:identifier (book.identifier,
//   the package's unique identifier, opf:scheme ISBN, ASIN or UUID by its
//   form); dc:language (the book's tag, "en" when it names none);
//   dc:publisher, dc:description, dc:subject (one each), dc:rights and
//   dc:source when the book holds them; <meta name="cover"> naming the
//   manifest item of `coverFile` when the manifest lists it; and one
//   <meta name="schema:..." content="..."/> for each pair of `accessibility`
//   (AccessibilityMetadata::Properties).
// The book is best as BookMetadata::Cleaned gives it; an empty identifier
// gets a fresh "urn:uuid:". False when the package document does not load or
// cannot be saved; it is then left as it is.
bool WritePackageMetadata(const BookMetadata& book, const QString& coverFile, const QString& contentFolder,
                          const QList<QPair<QString, QString>>& accessibility = {});
