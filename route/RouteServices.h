#pragma once

#include "base/PictureReport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the road gives the route of a book while it builds and packs it: the
// tools, progress, notices and the one reason the book fails with.
class RouteServices {
public:
    virtual ~RouteServices() = default;

    // Runs one tool of the tool folder, its steps in one launcher (the first
    // failing one ends it), from inside `folder` when one is given, within
    // the time the file `sizeOf` earns; false (with the reason) when it did
    // not run to a clean end.
    virtual bool RunToolSteps(const QString& tool, const QList<QStringList>& steps, const QString& sizeOf,
                              const QString& folder)
        = 0;
    bool RunTool(const QString& tool, const QStringList& arguments, const QString& sizeOf, const QString& folder = {})
    {
        return RunToolSteps(tool, {arguments}, sizeOf, folder);
    }
    // The output of the latest tool run (its tail).
    virtual QByteArray LastToolOutput() const = 0;
    // Runs the picture tool on the book's HTML ("--pages") or its folder
    // ("--reflow"); its report, or nothing (with the reason).
    virtual std::optional<PictureReport> FitPictures(const QString& mode, const QString& input) = 0;

    // A picture of the book that is not in the EPUB: the road names the
    // first few and counts the rest.
    virtual void PictureLeftOut(const QString& picture, const QString& why) = 0;
    virtual void Notice(const QString& text) = 0;
    // One more step of the book's progress.
    virtual void Tick() = 0;
    // Ends the stage that ran since the previous one (its wall time is told).
    virtual void StageDone(const char* stage) = 0;

    // True while the run goes on; otherwise the book fails as stopped.
    virtual bool StillRunning() = 0;
    // The book fails with `why` (the first reason given is kept); false.
    virtual bool Fail(const QString& why) = 0;
    // The book fails for a file it could not write in `folder`.
    bool FailToWrite(const QString& what, const QString& folder, const QString& error = {})
    {
        return Fail(WriteFailure(what, folder, error));
    }

    // The reason for a file we could not write: a full disk says so.
    static QString WriteFailure(const QString& what, const QString& folder, const QString& error = {});
};
