#pragma once

#include <QString>
#include <QStringList>

// The files of a book's content folder and the names the package document
// gives them: natural order, spine choice, manifest ids and hrefs.

// Files of the content folder (names relative to it), in natural order. The
// intermediate HTML documents of the conversion (".html" names beginning with
// the stem) are deleted and left out; our own part files and title page never
// count as such.
QStringList ListContentFiles(const QString& contentFolder, const QString& stem);

// Full paths of the folder's entries, in natural order: letter case ignored
// and digit runs compared as numbers, so part2 comes before part10.
QStringList ListFolder(const QString& folder);

// The names of the XHTML documents (".html" or ".xhtml", any case), title
// page first.
QStringList SelectSpineFiles(const QStringList& names);

// Natural order of two names (see ListFolder): negative, zero or positive.
int NaturalCompare(const QString& a, const QString& b);

// The manifest id: the name without extension for HTML, "ncx" for the
// navigation document, else the name with "." made "-"; made a valid XML
// name (other characters become "_", a leading non-letter gets "_").
QString MakeItemId(const QString& name, const QString& extension);

// The name before its last ".", or all of it.
QString StripExtension(const QString& name);
// The text from the last "." of the name, dot included; empty when none.
QString GetExtension(const QString& name);

// The manifest href of a file name: a relative URI (percent-encoded).
QString ItemHref(const QString& name);
