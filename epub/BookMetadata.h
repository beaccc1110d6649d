#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// What mobi2html knows of a book, read back from the head of the HTML it
// writes. mobi2html puts every field the book holds there, as plain HTML:
//
//   <html lang="LANG">                         the book's language
//   <title>TITLE</title>
//   <meta name="author" content="..."/>       one element per author
//   <meta name="publisher" content="..."/>
//   <meta name="description" content="..."/>
//   <meta name="subject" content="..."/>      one element per subject
//   <meta name="rights" content="..."/>
//   <meta name="source" content="..."/>
//   <meta name="language" content="..."/>     as the book gives it
//   <meta name="text-language" content="ja"/> the language the text evidently is in
//                                             ("ja", "ko"), counted from its letters
//   <meta name="isbn" content="..."/>
//   <meta name="asin" content="..."/>
//   <meta name="date" content="..."/>         the publishing date as the book gives it
//                                             ("dcterms.created" stands in when it is missing)
//   <meta name="book-id" content="..."/>      the book's own unique id
//   <meta name="cover" content="FILE"/>       the cover picture, beside the HTML
//   <meta name="print-replica" content="FILE"/> a print replica's PDF, beside the HTML
//
// A field the book does not hold has no element. Values are HTML-escaped in
// the file; the record holds them decoded as PlainText (plain text, "Tom &
// Jerry", without characters XML cannot hold); a value that would show
// nothing (spaces, controls, a zero-width space) counts as none.
//
// Use: BookMetadata book = BookMetadata::Read(htmlPath).Cleaned(fileTitle);
// then book.title, book.authors, ... as the package documents hold them.
class BookMetadata {
public:
    // Reads the head of the HTML file at `path` (UTF-8). A file that cannot
    // be read gives an empty record.
    static BookMetadata Read(const QString& path);
    // The same from the document text (only its head is looked at).
    static BookMetadata Parse(const QString& html);

    // Nothing known at all (what the text's letters tell is not metadata).
    bool IsEmpty() const;
    // The authors joined for one line of display: "A, B and C".
    QString AuthorLine() const;
    // The identifier that stays the same when the same book is converted
    // again: "urn:isbn:<ISBN>", else "urn:asin:<ASIN>", else "urn:uuid:" with a
    // name-based (version 5) UUID of the book's unique id with its title and
    // first author (or, without an id, of its title and authors); empty when
    // the book gives none of these.
    QString StableIdentifier() const;

    // The record as both routes package it: the title, or `fileTitle` when
    // the book names none; the authors without a placeholder ("Unknown",
    // any letter case); the date as W3CDTF (ToW3cDate: empty without a
    // year); the language as PackageLanguage gives it (the one the text
    // evidently is in when the book names none, else "en"); and `identifier`
    // set to the cleaned record's StableIdentifier(), or a fresh "urn:uuid:"
    // when there is none.
    BookMetadata Cleaned(const QString& fileTitle) const;

    // The language the book's text is marked with: `language`, or
    // `textLanguage` when the text is evidently in another language (a book
    // that declares "en" but is written in Japanese); a tag of the same
    // language ("ja-JP", "jpn" for Japanese text) stays as it is.
    QString ContentLanguage() const;

    // The Dublin Core elements a package holds only when the book gives
    // them, in the order both package documents write them: publisher,
    // description, one subject each, rights, source. Pairs of the element's
    // local name and its text, without the characters XML cannot hold; a
    // blank value is left out.
    QList<std::pair<QString, QString>> OptionalDcElements() const;

    QString title;
    QStringList authors;
    QString publisher;
    QString description;
    QStringList subjects;
    QString rights;
    QString source;
    QString language;     // the <html lang> tag, else the "language" element
    QString textLanguage; // the "text-language" element: what the text's letters say
    QString isbn;
    QString asin;
    QString date; // as the book gives it: "1898", "2011-03-04T00:00:00+00:00", ...
    QString bookId;
    QString cover;      // file name of the cover picture, relative to the HTML
    QString printedPdf; // a print replica's PDF, relative to the HTML (the book is its printed pages)
    QString identifier; // the package's unique identifier; set by Cleaned
};
