#pragma once

struct RouteBook;
class RouteServices;

// One way from a book's HTML to its EPUB: pages (through a PDF) or
// reflowable text (from the book's own markup). The road copies the book,
// runs mobi2html and reads the metadata; the route builds the unpacked EPUB;
// the road checks it against the validator's rules; the route packs it; the
// road writes the target. A route fails through RouteServices::Fail (or
// StillRunning) and returns false; it never touches the target.
class BookRoute {
public:
    virtual ~BookRoute() = default;

    // Whether the route fills the package templates of the tool folder (the
    // road finds a missing one before the book is copied).
    virtual bool NeedsTemplates() const = 0;
    // Whether mobi2html keeps the book's own markup ("--reflow") instead of
    // making it ready for print.
    virtual bool KeepsMarkup() const = 0;

    // Writes the unpacked EPUB into book.bookFolder.
    virtual bool Build(const RouteBook& book, RouteServices& road) = 0;
    // Packs the checked book.bookFolder into book.epub.
    virtual bool Archive(const RouteBook& book, RouteServices& road) = 0;
};
