#pragma once

#include "engine/WorkFolderClaim.h"
#include "route/RouteBook.h"
#include "route/RouteServices.h"

#include <QElapsedTimer>
#include <QString>

class BookRoute;
class PipelineEngine;

// The road of one book from AZW to EPUB, shared by both routes: the target
// folder is checked (and the templates, when the route fills them), the book
// is copied into a working folder of its own and turned into HTML
// (mobi2html), whose metadata is read; the route builds the unpacked EPUB
// from that HTML, the road checks it against the validator's rules
// (EpubStructureCheck), the route packs it and the road writes the target.
//
// Every intermediate file lives in the book's own folder, which goes away
// with the pipeline; the target is replaced only by a complete EPUB.
class ConversionPipeline : private RouteServices {
public:
    ConversionPipeline(PipelineEngine& engine, BookRoute& route, QString source, QString target);
    ~ConversionPipeline() override;
    ConversionPipeline(const ConversionPipeline&) = delete;
    ConversionPipeline& operator=(const ConversionPipeline&) = delete;

    // The route a print replica takes when the chosen one keeps the book's
    // markup: a replica is its printed pages, which only the page route keeps.
    void SetPrintRoute(BookRoute& pages) { printRoute = &pages; }

    // True when the target was written; otherwise FailureReason() says why.
    bool Run();
    QString FailureReason() const { return reason; }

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
    // The route that builds this book: the chosen one, or the page route for
    // a print replica (with a notice when the run asked for reflowable text).
    BookRoute* BookRouteFor();
    // The unpacked book against the rules the validator holds it to.
    bool CheckStructure();
    bool WriteTarget();

    // What the route reaches.
    bool RunToolSteps(const QString& tool, const QList<QStringList>& steps, const QString& sizeOf,
                      const QString& folder) override;
    QByteArray LastToolOutput() const override;
    std::optional<PictureReport> FitPictures(const QString& mode, const QString& input) override;
    // Names the first kPicturesNamed pictures left out; Run counts the rest.
    void PictureLeftOut(const QString& picture, const QString& why) override;
    void Notice(const QString& text) override;
    void Tick() override;
    void StageDone(const char* stage) override;
    bool StillRunning() override;
    bool Fail(const QString& why) override;

    // Runs one tool of the tool folder within `limitMs`, optionally from
    // inside `folder`; false (with the reason) when it did not run to a
    // clean end.
    bool RunToolWithin(const QString& tool, const QList<QStringList>& steps, int limitMs, const QString& folder = {});

    static constexpr int kPicturesNamed = 5;
    int picturesLeftOut = 0;

    PipelineEngine& engine;
    BookRoute& route;
    BookRoute* printRoute = nullptr;
    QString source;
    QString target;
    QString reason;
    QElapsedTimer stageClock;

    RouteBook book;            // the working folder's paths, the book's names and metadata
    WorkFolderClaim workClaim; // held on book.work while the book converts
};
