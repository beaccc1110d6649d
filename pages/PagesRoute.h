#pragma once

#include "epub/BookMetadata.h"
#include "route/BookRoute.h"

#include <QString>
#include <QStringList>

class ConversionOptions;

// The page route: the book's HTML, its pictures made fit to draw
// (fitpictures), becomes a PDF (html2pdf) and the PDF pages (pdftohtml); the
// pages are cut into XHTML parts with a navigation map (HtmlSplitter), the
// templates filled into a title page and the package files, and the tree
// zipped by 7z.
class PagesRoute : public BookRoute {
public:
    // `options` is the book's record: the splitter's part size and patterns.
    explicit PagesRoute(ConversionOptions& options);

    bool NeedsTemplates() const override { return true; }
    bool KeepsMarkup() const override { return false; }
    bool Build(const RouteBook& book, RouteServices& road) override;
    bool Archive(const RouteBook& book, RouteServices& road) override;

private:
    bool MakePdf(const RouteBook& book, RouteServices& road);
    // A print replica's PDF goes on as it is, its cover made fit beside it.
    bool TakePrintedPdf(const RouteBook& book, RouteServices& road);
    // The cover file in the content folder: a print replica's own, else the
    // first page's only picture; empty when there is neither.
    QString PlaceCover(const RouteBook& book) const;
    bool MakePages(const RouteBook& book, RouteServices& road);
    bool SplitAndPackage(const RouteBook& book, RouteServices& road);
    BookMetadata FromMainDocument(const RouteBook& book) const;
    // Notices naming the right-to-left passages the pages do not give back
    // as the book has them (a few, then their number).
    void PassagesOutOfOrder(const RouteBook& book, RouteServices& road, const QStringList& passages);
    static constexpr int kPassagesNamed = 5;

    ConversionOptions& options;
    QString pdf;          // work/book.pdf
    QString bookLines;    // work/lines.txt: html2pdf's right-to-left lines
    QString pageFile;     // contentFolder/books.html
    QString mainDocument; // contentFolder/book.html
    QString printedCover; // work/cover.*: a print replica's cover, made fit
};
