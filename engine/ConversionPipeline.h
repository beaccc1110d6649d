#pragma once

#include "base/PictureReport.h"
#include "engine/WorkFolderClaim.h"
#include "epub/BookMetadata.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class MobiEpubCore;
class ConversionOptions;

// The road of one book from AZW to EPUB: the book is copied into a working
// folder of its own, turned into HTML (mobi2html), its GIF pictures into JPEG,
// the HTML into a PDF (html2pdf) and the PDF into pages (pdftohtml); the pages
// are cut into XHTML parts with a navigation map, the package files are
// written, checked (EpubStructureCheck) and the tree is zipped (7z) into the
// target.
//
// With the reflow layout the PDF steps are left out: mobi2html keeps the
// book's own markup and ReflowSplitter makes it the EPUB's XHTML parts.
//
// Every intermediate file lives in the book's own folder, which goes away
// with the pipeline; the target is replaced only by a complete EPUB.
class ConversionPipeline {
public:
    ConversionPipeline(MobiEpubCore& engine, ConversionOptions& options, QString source, QString target);
    ~ConversionPipeline();
    ConversionPipeline(const ConversionPipeline&) = delete;
    ConversionPipeline& operator=(const ConversionPipeline&) = delete;

    // True when the target was written; otherwise FailureReason() says why.
    bool Run();
    QString FailureReason() const { return reason; }

    // The fixed name the PDF-to-HTML step writes under: never the source's
    // own name, which may hold anything.
    static constexpr char16_t kStem[] = u"book";

    // Time a tool may take for the input file: two minutes, and on top of
    // that 256 s per MB or 60 ms per HTML element, whichever is more.
    // WeasyPrint's time follows the elements more than the bytes (a
    // dictionary of short entries takes it several times as long as a novel
    // of the same size): either way a real book stays far below its limit.
    static int TimeLimitMs(const QString& input);
    static int TimeLimitMs(qint64 bytes, qint64 elements);
    // Time the picture tool may take for a folder of `files` files in
    // `bytes`: a minute, and on top of that two seconds a file and 64 s per
    // MB. A picture within the limits decodes in well under a second.
    static int PictureTimeLimitMs(const QString& folder);
    static int PictureTimeLimitMs(qint64 bytes, qint64 files);

private:
    QString TargetFolder() const;
    bool CheckTargetFolder();
    bool CheckTemplates();
    bool CopySource();
    bool MakeHtml();
    bool MakePdf();
    bool MakePages();
    bool SplitAndPackage();
    bool PackageReflow();
    bool ZipReflow();
    // Runs the picture tool on the book's HTML ("--pages") or its folder
    // ("--reflow"); its report, or nothing (with the reason).
    std::optional<PictureReport> FitPictures(const QString& route, const QString& input);
    std::optional<QHash<QString, QString>> StorePicturesAsCoreTypes();
    // A notice naming a picture of the book that is not in the EPUB (the
    // first kPicturesNamed of them; Run counts the rest).
    void PictureLeftOut(const QString& picture, const QString& why);
    static constexpr int kPicturesNamed = 5;
    int picturesLeftOut = 0;
    // Notices naming the right-to-left passages the pages do not give back
    // as the book has them (a few, then their number).
    void PassagesOutOfOrder(const QStringList& passages);
    static constexpr int kPassagesNamed = 5;
    bool CopyPictures(const QStringList& pictures);
    // The unpacked book against the rules the validator holds it to.
    bool CheckStructure();
    bool Archive();
    bool WriteTarget();

    // Runs one tool of the tool folder, optionally from inside `folder`, with
    // a time limit for `sizeOf`; false (with the reason) when it did not run
    // to a clean end.
    bool RunTool(const QString& tool, const QStringList& arguments, const QString& sizeOf, const QString& folder = {});
    bool RunToolSteps(const QString& tool, const QList<QStringList>& steps, const QString& sizeOf,
                      const QString& folder = {});
    bool RunToolWithin(const QString& tool, const QList<QStringList>& steps, int limitMs, const QString& folder = {});
    bool StillRunning();
    bool Fail(const QString& why);
    // The reason for a file we could not write: a full disk says so.
    QString WriteFailure(const QString& what, const QString& folder, const QString& error = {}) const;
    void StageDone(const char* stage);

    MobiEpubCore& engine;
    ConversionOptions& options;
    QString source;
    QString target;
    QString reason;
    BookMetadata book; // what mobi2html's HTML says of the book
    QElapsedTimer stageClock;

    QString bookWork;          // the book's own working folder
    WorkFolderClaim workClaim; // held while the book converts
    QString mobiCopy;          // bookWork/book.mobi
    QString htmlFolder;        // bookWork/html
    QString convertedHtml;     // htmlFolder/book.html
    QString pdf;               // bookWork/book.pdf
    QString bookLines;         // bookWork/lines.txt: html2pdf's right-to-left lines
    QString bookFolder;        // bookWork/epub: mimetype, META-INF, OEBPS
    QString contentFolder;     // bookFolder/OEBPS
    QString pageFile;          // contentFolder/books.html
    QString mainDocument;      // contentFolder/book.html
    QString tempEpub;          // bookWork/book.epub
};
