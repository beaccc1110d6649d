// The road a route travels (ConversionPipeline): a route with one step
// swapped for a fault, through the real road and tools. Whatever the route
// does, its reason comes through, an existing target stays and the working
// folder goes.
#include "base/Paths.h"
#include "engine/ConversionPipeline.h"
#include "engine/PipelineEngine.h"
#include "engine/ToolRunner.h"
#include "epub/BookMetadata.h"
#include "reflow/ReflowRoute.h"
#include "route/RouteBook.h"
#include "route/RouteServices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The engine as the road sees it: the tools run through a tool runner of
// its own, the commands are kept, and a stop is asked by setting `stopped`.
class RecordingEngine : public PipelineEngine {
public:
    bool stopped = false;
    QStringList commands;

    bool Converting() const override { return !stopped; }
    bool RunCommand(const QString& command, int timeoutMs, int heldFd) override
    {
        commands << command;
        return runner.Run(
            command, [this] { return stopped; }, {}, timeoutMs, heldFd);
    }
    const ToolRunReport& LastCommand() const override { return runner.LastRun(); }
    void TickProgress() override { }
    void Notice(const QString&) override { }
    bool MayReplace() const override { return true; }
    void StageTimed(const QString&, double) override { }

private:
    ToolRunner runner;
};

using RouteStep = std::function<bool(const RouteBook&, RouteServices&, BookRoute& real)>;

// The reflow route, with what it needs and its steps replaced where asked.
class SwappedRoute : public BookRoute {
public:
    bool needsTemplates = false;
    bool keepsMarkup = true;
    RouteStep build;
    RouteStep archive;
    bool archived = false;
    bool metadataAsTheHtmlSays = false;

    bool NeedsTemplates() const override { return needsTemplates; }
    bool KeepsMarkup() const override { return keepsMarkup; }
    bool Build(const RouteBook& book, RouteServices& road) override
    {
        const BookMetadata read = BookMetadata::Read(book.html);
        metadataAsTheHtmlSays = !read.title.isEmpty() && book.metadata.title == read.title
            && book.metadata.authors == read.authors && book.metadata.language == read.language;
        return build ? build(book, road, real) : real.Build(book, road);
    }
    bool Archive(const RouteBook& book, RouteServices& road) override
    {
        archived = true;
        return archive ? archive(book, road, real) : real.Archive(book, road);
    }

private:
    ReflowRoute real;
};

} // namespace

TEST(Road, WhateverTheRouteDoesItsReasonComesThroughAndTheTargetStays)
{
    QTemporaryDir cache;
    QTemporaryDir tools;
    QTemporaryDir out;
    ASSERT_TRUE(cache.isValid() && tools.isValid() && out.isValid());
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    // The build's tools without the package templates.
    for (const QString& name : QDir(TAVISTEL_TOOL_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name != u"Template")
            QFile::link(QStringLiteral(TAVISTEL_TOOL_DIR "/") + name, tools.path() + "/" + name);
    }
    SetToolFolder(tools.path());

    RecordingEngine* stopper = nullptr;
    const struct {
        const char* name;
        const char* reason; // the start of the book's reason; empty: the target is written
        bool needsTemplates = false;
        bool keepsMarkup = true;
        RouteStep build = {};
        RouteStep archive = {};
        bool archived = false; // whether the road had the route pack its tree
    } cases[] = {
        {"a route that needs no templates", "", false, true, {}, {}, true},
        {"a route that needs the templates", "the template file container.xml is missing", true},
        {"a build that fails", "the parts cannot be cut", false, false,
         [](const RouteBook&, RouteServices& road, BookRoute&) {
             return road.Fail(QStringLiteral("the parts cannot be cut"));
         }},
        {"a stop during the build", "stopped", false, true,
         [&stopper](const RouteBook&, RouteServices& road, BookRoute&) {
             stopper->stopped = true;
             return road.StillRunning();
         }},
        {"a tree the validator would refuse", "the EPUB would not be valid: ", false, true,
         [](const RouteBook& book, RouteServices& road, BookRoute& real) {
             return real.Build(book, road) && QFile::remove(book.contentFolder + "/nav.xhtml");
         }},
        {"an archive that fails",
         "cannot pack the book",
         false,
         true,
         {},
         [](const RouteBook&, RouteServices& road, BookRoute&) {
             return road.Fail(QStringLiteral("cannot pack the book"));
         },
         true},
        {"an archive that is not there",
         "cannot read the new EPUB",
         false,
         true,
         {},
         [](const RouteBook&, RouteServices&, BookRoute&) { return true; },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = out.path() + "/basic.epub";
        QFile::remove(target);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old book");
        old.close();

        RecordingEngine engine;
        stopper = &engine;
        SwappedRoute route;
        route.needsTemplates = c.needsTemplates;
        route.keepsMarkup = c.keepsMarkup;
        route.build = c.build;
        route.archive = c.archive;
        const bool done = [&] {
            ConversionPipeline pipeline(engine, route, QStringLiteral(TAVISTEL_TEST_DATA "/basic.azw"), target);
            const bool written = pipeline.Run();
            EXPECT_EQ(pipeline.FailureReason().left(qstrlen(c.reason)), c.reason);
            return written;
        }();

        EXPECT_EQ(done, !*c.reason);
        EXPECT_EQ(route.archived, c.archived);
        if (*c.reason)
            EXPECT_EQ(ReadAll(target), QByteArray("the old book"));
        else
            EXPECT_TRUE(ReadAll(target).startsWith("PK\x03\x04"));
        // mobi2html ran (unless the templates were missing first), keeping
        // the book's markup when the route asked for it.
        if (c.needsTemplates) {
            EXPECT_TRUE(engine.commands.isEmpty());
        } else {
            ASSERT_FALSE(engine.commands.isEmpty());
            EXPECT_TRUE(engine.commands.first().contains("mobi2html"));
            EXPECT_EQ(engine.commands.first().contains("'--reflow'"), c.keepsMarkup);
            EXPECT_TRUE(route.metadataAsTheHtmlSays);
        }
        // Nothing the book left behind stays.
        const QDir work(cache.path() + "/Corvid");
        EXPECT_TRUE(work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }
    SetToolFolder({});
    qunsetenv("XDG_CACHE_HOME");
}
