#pragma once

#include "epub/NavEntry.h"
#include "reflow/HtmlNode.h"
#include "reflow/XhtmlSanitizer.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Turns the HTML that mobi2html writes for reflowable books into XHTML part
// files: the book's own parts (and MOBI 6 page breaks) start new files, and
// a part that would pass the size limit is cut between blocks (a list
// between items, numbering going on; a table between rows, its head
// repeated), never inside a paragraph. Every id is unique and every internal link lands on the
// element it names, in whichever file that element is. The table of contents
// is the book's own (the nav list mobi2html appends, with its nesting) or,
// without one, the headings.
// A fixed-layout book (a comic, a children's book: "fixed-layout" and its
// pages' size "original-resolution" in the head) keeps one page to a part,
// each as the book lays it out: its parts are never cut by the size limit
// or merged, its cover stays the page it is, and every part names the page
// size as its viewport.
class ReflowSplitter {
public:
    static constexpr int kPartLimit = 250 * 1024;

    // Reads the HTML; false (with Error()) when it cannot be read.
    bool Load(const QString& htmlPath);
    // Writes "part0000.xhtml", ... and the style sheets into `folder`.
    bool WriteParts(const QString& folder);

    void SetPartLimit(int bytes) { partLimit = bytes; }
    // The title and language the parts name, when the package's differ from
    // what the HTML says (an untitled book is named after its file).
    void SetTitle(const QString& text) { title = text; }
    void SetLanguage(const QString& tag) { language = tag; }
    // Pictures stored under another name than the HTML gives (converted to
    // PNG), by the HTML's name.
    void SetPictureRenames(const QHash<QString, QString>& renames) { pictureRenames = renames; }
    QString Error() const { return error; }

    const QStringList& PartFiles() const { return partFiles; }
    // Pictures the text and the style sheets use (and the fonts the style
    // sheets embed), as named beside the HTML.
    QStringList Pictures() const;
    const QList<NavEntry>& Toc() const { return toc; }
    QString Title() const { return title; }
    QString Language() const { return language; }
    // "rtl" for a book read from right to left (Hebrew, vertical Japanese).
    QString PageDirection() const { return pageDirection; }
    QString CoverPicture() const { return cover; }
    // A fixed-layout book: the size of its pages; invalid for reflowable text.
    QSize Viewport() const { return viewport; }
    // "portrait" or "landscape" when a fixed-layout book locks it, else empty.
    QString Orientation() const { return orientation; }
    // A fixed-layout book: the side of a spread each part stands on ("left",
    // "right", or empty when the book names none), in the order of PartFiles.
    const QStringList& PartSpreads() const { return partSpreads; }
    // Whether the cover picture shows on the first part (a fixed-layout
    // book's first page may be its cover).
    bool FirstPartShowsCover() const;
    // The head's meta elements, name and content, in order.
    const QList<QPair<QString, QString>>& Metas() const { return metas; }
    // The style sheets WriteParts writes, by file name.
    QStringList StyleSheets() const;
    static const QString kDefaultStyleSheet; // what a small screen needs, "defaults.css"
    static const QString kStyleSheet;        // the book's own rules, "book.css"
    static const QString kOwnStyleSheet;     // the classes made here, "tavistel.css"

private:
    using NodeList = std::vector<std::unique_ptr<HtmlNode>>;

    void ReadHead(HtmlNode& head);
    void TakeCover(HtmlNode& body);
    void TakeToc(HtmlNode& body);
    void ReadTocList(const HtmlNode& list, int level);
    void Unwrap(HtmlNode& node, QStringView cls);
    // The entries' targets as written ids (MOBI 6 titles promoted), then
    // their files once the parts are cut.
    // ownToc: the entries are the book's own, not made from its headings.
    void ResolveToc(HtmlNode& body, bool ownToc);
    void PlaceToc();
    void TocFromHeadings(HtmlNode& body);
    void PromoteTitle(HtmlNode& target, int level, QSet<const HtmlNode*>& titled);
    void Split(HtmlNode& body);
    void SplitPages(HtmlNode& body);
    void ReadPageSpreads(const HtmlNode& body);
    void NameParts();
    NodeList SplitUnit(std::unique_ptr<HtmlNode> unit);
    qsizetype SizeOf(const HtmlNode& node) const;
    void MapIds(const HtmlNode& node, int part);
    QString ResolveLink(const QString& href, bool keepUnknown = false) const;
    QString CleanCss(const QString& css);
    bool PictureExists(const QString& name) const;
    // The name a picture of the HTML is stored under; empty when it is missing.
    QString PictureFor(const QString& name) const;

    QString htmlFolder;
    QString error;
    int partLimit = kPartLimit;
    std::unique_ptr<HtmlNode> document;
    std::unique_ptr<XhtmlSanitizer> sanitizer;
    QString title, language, direction, pageDirection, cover, css, bookCss;
    bool mobi6 = false;
    QSize viewport;
    QString orientation;
    QStringList pageSpreads; // of the page anchors, in order
    QStringList partSpreads;
    QList<QPair<QString, QString>> metas;
    QList<QPair<QString, QString>> bodyAttributes;
    struct RawTocEntry {
        int level;
        QString label;
        QString target; // the source id
    };
    QList<RawTocEntry> rawToc;
    QList<NavEntry> toc;
    std::vector<NodeList> parts;
    QStringList partFiles;
    QHash<QString, int> idPart; // id written -> part index
    QSet<QString> cssPictures;
    QHash<QString, QString> pictureRenames;
};
