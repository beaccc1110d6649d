#pragma once

#include "epub/BookMetadata.h"

#include <QString>

// One book as the road hands it to its route, once mobi2html has written its
// HTML: the paths of the book's own working folder, its names and what the
// HTML says of it. A route works inside `work` only.
struct RouteBook {
    QString sourceName;       // the book's file name: notices name the book by it
    QString fileTitle;        // the title of a book that names none
    BookMetadata metadata;    // what mobi2html's HTML says of the book, cleaned (Cleaned)
    bool saysNothing = false; // the HTML names no metadata at all

    QString work;          // the book's own working folder
    QString mobiCopy;      // work/book.mobi
    QString htmlFolder;    // work/html: mobi2html's HTML and pictures
    QString html;          // htmlFolder/book.html
    QString printedPdf;    // a print replica's PDF in htmlFolder, else empty: its pages are the book
    QString bookFolder;    // work/epub: the unpacked EPUB (mimetype, META-INF, OEBPS)
    QString contentFolder; // bookFolder/OEBPS
    QString epub;          // work/book.epub: the archive of bookFolder
};
