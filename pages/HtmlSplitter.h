#pragma once

#include "base/ConversionOptions.h"
#include "epub/NavEntry.h"
#include "pages/HtmlWriter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class ReadingOrderCheck;

// Cuts the page file of the PDF-to-HTML tool into XHTML part files and turns
// its outline into the navigation document "oebps.ncx", both in the page
// file's folder. The page file is streamed: one page is held at a time.
class HtmlSplitter {
public:
    HtmlSplitter();
    virtual ~HtmlSplitter();

    // The book's title and author for the navigation document, and the book
    // identifier ("urn:uuid:...") that the package document uses too. Without
    // an identifier the navigation document makes its own.
    void SetBookInfo(QString title, QString author, QString identifier);
    // The book's language tag, put as xml:lang on every part; empty: none.
    void SetLanguage(QString tag) { bookLanguage = std::move(tag); }
    // The picture file the title page shows: the first page leaves it out.
    void SetCoverPicture(QString fileName) { coverPicture = std::move(fileName); }
    // Gets every page once it is in reading order.
    void SetReadingOrderCheck(ReadingOrderCheck* check) { readingOrder = check; }

    // Reads options.htmlPath, writes "part0.html", "part1.html", ... and
    // "oebps.ncx" beside it. Reports nothing: the files are the result. A
    // part is titled after the chapter it starts in: the first outline entry
    // of its first page, else the last one before it; the first part, and a
    // part before any entry, after the book.
    void Split(const ConversionOptions& options);

    // Anchor name of the page file -> "partN.html#pName" where it landed.
    const QHash<QString, QString>& AnchorMap() const { return anchorMap; }
    // Number of part files written by the last Split.
    int PartCount() const { return partsWritten; }
    // Entries of the navigation map the outline gave (none: the map only
    // names the first part).
    qsizetype ContentsEntries() const { return navEntries.size(); }
    // The deepest level of the navigation map: deeper outline entries stay
    // at it.
    static constexpr int kMaxOutlineLevel = 64;

    QString partFolder;
    std::unique_ptr<HtmlWriter> writer;
    const ConversionOptions* options = nullptr;
    QHash<QString, QString> anchorMap;
    QString outlineMarker;
    QString bodyPattern;
    QString separatorPattern;
    QString partHeader;
    QString partFooter;

private:
    // One link of the outline: its label, the page it names ("5" of
    // "books.html#5"), its depth (1 = top) and, once its line was found on
    // that page, the part and anchor where it landed.
    struct OutlineEntry {
        QString label;
        QString href;
        QString page;
        int level = 1;
        QString landed;
    };
    static QList<OutlineEntry> ParseOutline(const QString& segment);
    void LoadOutline(const QString& path);
    QString MarkTocLines(const QString& segment, QList<QPair<int, QString>>& marked);

    QString ProcessSegment(const QString& segment, QStringList& anchors, QList<QPair<int, QString>>& marked);
    bool IsOutline(const QString& segment) const;
    void BuildToc(const QString& segment);
    QString ResolveTocTarget(const QString& href) const;
    QString RewriteAnchors(const QString& segment, QStringList& anchors);
    QString ApplyPageRules(QString segment) const;
    void RewriteLinks();
    void WriteNavigation();

    QString bookTitle;
    QString bookAuthor;
    QString bookIdentifier;
    QString bookLanguage;
    QString coverPicture;
    ReadingOrderCheck* readingOrder = nullptr;
    int segmentsSeen = 0;
    QString pageFileName;
    QSet<QString> usedIds;
    QList<NavEntry> navEntries;
    QList<OutlineEntry> outline;              // read ahead from the page file's end
    QHash<QString, QList<int>> outlineByPage; // page -> indices into outline
    int partsWritten = 0;
};
