// Whole books through the real tools: the EPUBs they give and the ways a
// book fails.
#include "base/BookLayout.h"
#include "base/Paths.h"
#include "engine/AzwEpubEng.h"
#include "engine/ConversionPipeline.h"
#include "epub/MetaValues.h"

#include "../support/EpubCheck.h"
#include "RunProgram.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <map>

namespace {

// Full path of a fixture inside the test data folder.
QString Data(const QString& name)
{
    return QStringLiteral(TAVISTEL_TEST_DATA "/") + name;
}

// Empty when the file cannot be opened. WaitForToolAt reads that as "not written yet".
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The process id a stand-in tool writes into `marker` once it runs (up to
// 30 s), or 0 when it never started.
pid_t WaitForToolAt(const QString& marker)
{
    // Up to 600 tries 50 ms apart, 30 s in all, ending early once the marker holds anything.
    for (int i = 0; i < 600 && ReadAll(marker).isEmpty(); ++i)
        QThread::msleep(50);
    // toInt gives 0 for an empty or non-numeric marker, hence 0 for a tool that never started.
    // Example: "4242\n" trims to 4242.
    return ReadAll(marker).trimmed().toInt();
}

void Write(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so a test can write into subfolders that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT here returns only from this helper, not from the calling test. The test goes
    // on and fails at its own checks.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Unzip(const QString& epub, const QString& entry)
{
    // unzip -p writes the entry to standard output, so a missing entry or archive gives an empty
    // array.
    return Exec("unzip", {"-p", epub, entry});
}

// Every report the engine makes, by job.
struct Recorder {
    // The reply to the engine's question whether to replace an existing book. The default 1 lets
    // it replace; 0 makes the job stop with the old book kept, as
    // ExistingTargetIsSkippedOrReplaced checks.
    int overwriteReply = 1;
    // Every status each job reported, in order, keyed by job index. The tests read last() as the
    // job's final state.
    std::map<int, QList<int>> states;
    // Statuses of the whole run, kept apart from the jobs'.
    QList<int> engine;
    // The engine calls this with the Recorder it was handed as `self`. Only the overwrite question
    // uses the return value; every other report returns 0.
    static int Notify(void* self, int kind, int index, int value)
    {
        auto* r = static_cast<Recorder*>(self);
        if (kind == NotifyAskOverwrite)
            return r->overwriteReply;
        if (kind == NotifyEngineStatus)
            r->engine.append(value);
        else
            r->states[index].append(value);
        return 0;
    }
};

// A private working folder, and the tool folder of the build unless a test
// builds its own.
class Pipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own empty working folder under XDG_CACHE_HOME, and ExpectNoLeftovers
        // looks inside it.
        ASSERT_TRUE(cache.isValid());
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // Tests that replace a tool set their own folder after this. TearDown resets it, so no
        // test runs with another's tools.
        SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR));
    }
    void TearDown() override
    {
        SetToolFolder({});
        qunsetenv("XDG_CACHE_HOME");
    }

    // Converts the books into `out` (the engine's way: one run, one worker).
    void Convert(AzwEpubEng& engine, Recorder& recorder, const QStringList& books, const QString& out)
    {
        // ClearJobs lets one engine convert twice, with job indices restarting at 0. The
        // recorder's lists keep growing, so last() is the newer run's status.
        engine.ClearJobs();
        for (const QString& book : books)
            ASSERT_GE(engine.AddJob(book), 0) << book.toStdString();
        engine.outputFolder = out;
        // Set on every call, so one recorder can serve several runs of the same engine.
        engine.SetCallback(&Recorder::Notify, &recorder);
        ASSERT_TRUE(engine.Start());
        // Blocks until the run is over, so every check after Convert sees final states.
        engine.WaitForWorker();
    }

    // The working folder holds nothing once a run is over.
    void ExpectNoLeftovers()
    {
        // The engine's working folder under XDG_CACHE_HOME. It must be empty or absent, hidden
        // entries included.
        const QDir work(cache.path() + "/Corvid");
        EXPECT_TRUE(work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    }

    // A tool folder with the build's tools, one of them replaced by a script.
    QString ToolFolderWith(const QString& tool, const QByteArray& script)
    {
        const QString folder = tools.path() + "/core";
        QDir().mkpath(folder);
        // Links every entry of the build's tool folder, Template included, so the folder works
        // like the build's until a tool is replaced. `tools` is shared within a test, so callers
        // that build it again clear it first.
        for (const QString& name : QDir(TAVISTEL_TOOL_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QFile::link(QStringLiteral(TAVISTEL_TOOL_DIR "/") + name, folder + "/" + name);
        if (!tool.isEmpty()) {
            // The link is removed before writing; writing through it would overwrite the build's
            // own tool.
            QFile::remove(folder + "/" + tool);
            Write(folder + "/" + tool, "#!/bin/sh\n" + script);
            // Owner read, write and run, so the engine can start the script.
            QFile::setPermissions(folder + "/" + tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        return folder;
    }

    QTemporaryDir cache;
    QTemporaryDir tools;
    QTemporaryDir out;
};

struct BookCase {
    const char* file;
    const char* title; // UTF-8
    const char* author;
    // How many navPoints the book's NCX must hold.
    int navPoints;
    int pictures; // picture files in OEBPS
    // Expected language of the package and of the title page and first part.
    const char* language = "en";
};

} // namespace

TEST_F(Pipeline, FixturesBecomeWellFormedBooks)
{
    // Fixtures with the same title and author are expected to give the same counts. The default
    // language "en" applies unless a case names another.
    const BookCase cases[] = {
        {"basic.azw", "The Lantern Keeper", "Ada Whitlock", 2, 3},
        {"gif.azw", "The Lantern Keeper", "Ada Whitlock", 2, 3},
        {"huff.azw", "The Lantern Keeper", "Ada Whitlock", 2, 3},
        {"mobi7.azw", "The Lantern Keeper", "Ada Whitlock", 2, 3},
        {"kf8only.azw", "The Lantern Keeper", "Ada Whitlock", 2, 3},
        {"toc.azw", "Caf\u00e9 Notes: A Guide", "Ren\u00e9e Marchand", 5, 1, "fr"},
        {"western.azw", "Caf\u00e9 Notes: A Guide", "Ren\u00e9e Marchand", 5, 1, "fr"},
        {"toc_mobi7.azw", "Caf\u00e9 Notes: A Guide", "Ren\u00e9e Marchand", 5, 1, "fr"},
        {"nonlatin.azw", "\u1f48\u03b4\u03cd\u03c3\u03c3\u03b5\u03b9\u03b1 \u3068 \u7269\u8a9e",
         "\u1f4d\u03bc\u03b7\u03c1\u03bf\u03c2", 2, 0, "el"},
    };
    QStringList books;
    for (const BookCase& c : cases)
        books << Data(c.file);
    AzwEpubEng engine;
    Recorder recorder;
    // All nine books go in one run, and job i is cases[i].
    Convert(engine, recorder, books, out.path());
    // The run's final status.
    EXPECT_EQ(recorder.engine.last(), StatusFinished);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const BookCase& c = cases[i];
        SCOPED_TRACE(c.file);
        const QList<int>& states = recorder.states[static_cast<int>(i)];
        ASSERT_EQ(states.last(), StatusFinished) << engine.JobReason(static_cast<int>(i)).toStdString();
        // Exactly six progress reports per book.
        EXPECT_EQ(states.count(StatusProgress), 6) << "six progress steps";

        const QString epub = out.path() + "/" + QFileInfo(c.file).completeBaseName() + ".epub";
        // mimetype first, stored, no extra field, nothing but its type.
        const QByteArray bytes = ReadAll(epub);
        // 58 bytes = a 30-byte ZIP local header + the 8-byte name "mimetype" + its 20 bytes of
        // content.
        ASSERT_GT(bytes.size(), 58);
        // The archive must open with a ZIP local file header.
        EXPECT_EQ(bytes.left(4), QByteArray("PK\x03\x04", 4));
        // Bytes 8 and 9 hold the compression method. Both zero means stored, not deflated.
        EXPECT_EQ(bytes.at(8) | bytes.at(9), 0) << "mimetype must be stored";
        // Bytes 26 and 27, little-endian, hold the name's length: 8, for "mimetype".
        EXPECT_EQ(bytes.mid(26, 2), QByteArray("\x08\x00", 2));
        // Bytes 28 and 29 hold the extra field's length. It must be zero, so the content follows
        // the name directly.
        EXPECT_EQ(bytes.mid(28, 2), QByteArray("\x00\x00", 2)) << "no extra field";
        // The name and then the uncompressed content, 8 + 20 bytes from offset 30.
        EXPECT_EQ(bytes.mid(30, 8 + 20), QByteArray("mimetypeapplication/epub+zip"));

        const QStringList entries = QString::fromUtf8(Exec("unzip", {"-Z1", epub})).split('\n', Qt::SkipEmptyParts);
        // The central directory must list mimetype first as well.
        EXPECT_EQ(entries.value(0), "mimetype");
        for (const char* needed : {"META-INF/container.xml", "OEBPS/oebps.opf", "OEBPS/oebps.ncx",
                                   "OEBPS/titlepage.html", "OEBPS/part0.html"})
            EXPECT_TRUE(entries.contains(needed)) << needed;
        EXPECT_FALSE(entries.contains("OEBPS/books.html")) << "the page file is not part of the book";
        EXPECT_FALSE(entries.contains("OEBPS/book.html"));

        const QString opf = QString::fromUtf8(Unzip(epub, "OEBPS/oebps.opf"));
        const QString ncx = QString::fromUtf8(Unzip(epub, "OEBPS/oebps.ncx"));
        // Every file of OEBPS is in the manifest.
        for (const QString& entry : entries) {
            // mid(6) strips "OEBPS/" because the manifest's hrefs are relative to the package.
            // Folders and the package file itself are not required in the manifest.
            if (entry.startsWith("OEBPS/") && !entry.endsWith('/') && entry != "OEBPS/oebps.opf") {
                EXPECT_TRUE(opf.contains("href=\"" + entry.mid(6) + "\"")) << entry.toStdString();
            }
        }
        // One identifier for the package and the navigation map.
        const QRegularExpression uidMeta("<meta[^>]*\"dtb:uid\"[^>]*>");
        const QRegularExpression content("content=\"([^\"]+)\"");
        // First the whole dtb:uid meta tag, then its content value. Either match failing gives an
        // empty id, which the urn:uuid check catches.
        const QString id = content.match(uidMeta.match(ncx).captured(0)).captured(1);
        EXPECT_TRUE(id.startsWith("urn:uuid:")) << ncx.toStdString();
        // The navigation map's id must equal the package's dc:identifier.
        EXPECT_TRUE(opf.contains(">" + id + "</dc:identifier>"));

        const int navPoints = ncx.count("<navPoint");
        EXPECT_EQ(navPoints, c.navPoints) << "one per entry of the book's own table of contents";
        const QString title = QString::fromUtf8(c.title);
        const QString author = QString::fromUtf8(c.author);
        EXPECT_TRUE(opf.contains(">" + title + "</dc:title>")) << opf.toStdString();
        EXPECT_TRUE(opf.contains(">" + author + "</dc:creator>"));
        EXPECT_TRUE(ncx.contains("<text>" + title + "</text>"));
        EXPECT_TRUE(ncx.contains("<text>" + author + "</text>"));
        // The book's language survives the PDF step.
        const QString lang = QString::fromLatin1(c.language);
        EXPECT_TRUE(opf.contains(QRegularExpression("<dc:language[^>]*>" + lang + "</dc:language>")))
            << opf.toStdString();
        EXPECT_TRUE(Unzip(epub, "OEBPS/titlepage.html").contains(("xml:lang=\"" + lang + "\"").toUtf8()));
        EXPECT_TRUE(Unzip(epub, "OEBPS/part0.html").contains(("xml:lang=\"" + lang + "\"").toUtf8()));
        // Counted by name ending; .gif entries are not counted here.
        int pictures = 0;
        for (const QString& entry : entries)
            pictures += entry.endsWith(".jpg") || entry.endsWith(".png");
        EXPECT_EQ(pictures, c.pictures);
        if (pictures) {
            const QByteArray title = Unzip(epub, "OEBPS/titlepage.html");
            // The book's first picture must appear on the title page as the cover.
            EXPECT_TRUE(title.contains("<img src=\"book-1_1.")) << "the cover on the title page";
        }
    }
    // Checked once, after all nine books.
    ExpectNoLeftovers();

    // The validator accepts them (a few books: it takes seconds each).
    for (const char* name : {"basic.epub", "gif.epub"}) {
        int code = -1;
        const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), out.path() + "/" + name}, &code);
        EXPECT_EQ(code, 0) << report.constData();
        EXPECT_TRUE(report.contains("0 errors")) << report.constData();
    }
}

// Comics and children's books (fixed-layout KF8 books) are printed like any other book.
TEST_F(Pipeline, FixedLayoutBooksArePrintedAndPassTheValidator)
{
    AzwEpubEng engine;
    Recorder recorder;
    Convert(engine, recorder, {Data("fixed_comic.azw3"), Data("fixed_picturebook.azw3")}, out.path());
    // An empty reason for each job; a failed job would carry one.
    for (int i = 0; i < engine.JobCount(); ++i)
        EXPECT_TRUE(engine.JobReason(i).isEmpty()) << engine.JobReason(i).toStdString();
    ExpectNoLeftovers();
    for (const char* name : {"fixed_comic.epub", "fixed_picturebook.epub"}) {
        int code = -1;
        const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), out.path() + "/" + name}, &code);
        EXPECT_EQ(code, 0) << name << report.constData();
        // Stricter than the exit code: not even a warning may appear.
        EXPECT_TRUE(report.contains("No errors or warnings detected")) << name << report.constData();
    }
}

TEST_F(Pipeline, BadBooksFailWithTheirReasonAndKeepTheTarget)
{
    // Sources go in "in" and old targets in "books", so no target sits beside its source.
    const QString in = out.path() + "/in";
    const QString books = out.path() + "/books";
    QDir().mkpath(in);
    QFile::copy(Data("drm.azw"), in + "/drm.azw");
    Write(in + "/empty.azw", "");
    // 6000 bytes of plain text (30 × 200), so the book is refused for what it is and not for being
    // short.
    Write(in + "/text.azw", QByteArray("This is a letter, not a book.\n").repeated(200));
    // The first 2000 bytes of a good book: it starts like one but ends early.
    Write(in + "/truncated.azw", ReadAll(Data("basic.azw")).left(2000));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"drm.azw", "the book is DRM-protected"},
        {"empty.azw", "the file is empty"},
        {"text.azw", "not a MOBI book"},
        {"truncated.azw", "damaged or truncated"},
        {"missing.azw", "the book does not exist"},
    };
    // missing.azw is never written, so its job meets a file that is not there.
    QStringList sources;
    for (const auto& c : cases)
        sources << in + "/" + c.name;
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        SCOPED_TRACE(LayoutName(layout).toStdString());
        // Every target, the missing book's included, is reset to "the old book" on each route. An
        // unchanged file then proves no failed job replaced it.
        for (const auto& c : cases)
            Write(books + "/" + QFileInfo(c.name).completeBaseName() + ".epub", "the old book");
        AzwEpubEng engine;
        engine.layout = layout;
        Recorder recorder; // replacing is allowed: only a finished book may replace
        Convert(engine, recorder, sources, books);

        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            SCOPED_TRACE(cases[i].name);
            // Each of the five books fails, indexed in the order added.
            EXPECT_EQ(recorder.states[i].last(), StatusFailed);
            const QString reason = engine.JobReason(i);
            EXPECT_FALSE(reason.isEmpty());
            EXPECT_TRUE(reason.contains(cases[i].reason)) << reason.toStdString();
            // The reason names the reader's book, not the engine's working copy.
            EXPECT_FALSE(reason.contains("book.mobi")) << "the working copy's name means nothing to the reader";
            EXPECT_EQ(ReadAll(books + "/" + QFileInfo(cases[i].name).completeBaseName() + ".epub"),
                      QByteArray("the old book"));
        }
        EXPECT_EQ(recorder.engine.last(), StatusFinished) << "the run goes on after failures";
        ExpectNoLeftovers();
    }
}

TEST_F(Pipeline, ToolFaultsFailTheBook)
{
    const struct {
        const char* tool; // replaced in the tool folder; empty: no tools, only the templates
        QByteArray script;
        const char* reason;
        // False: the script is written without the owner's run permission.
        bool executable = true;
    } cases[] = {
        {"", "", "mobi2html is missing"},
        {"html2pdf", "echo 'rendering the book' ; echo 'html2pdf: out of memory' >&2; exit 1\n",
         "html2pdf: out of memory"},
        {"html2pdf", "exit 0\n", "html2pdf wrote no PDF"},
        {"pdftohtml", "echo 'pdftohtml is missing (Debian package poppler-utils)' >&2; exit 127\n",
         "pdftohtml is missing"},
        {"pdftohtml", "printf '<html><body><a name=1></a>half a pag' > \"$2s.html\"\n",
         "pdftohtml left an incomplete page file"},
        {"7z", "echo 'E_FAIL: No space left on device'; exit 2\n", "No space left on device"},
        {"fitpictures", "echo 'fitpictures: cannot write new_book.html' >&2; exit 1\n",
         "fitpictures: cannot write new_book.html"},
        {"fitpictures", "exit 0\n", "fitpictures wrote no report"},
        {"fitpictures", "kill -SEGV $$\n", "fitpictures: Segmentation fault"},
        // No package templates, or one missing: what would be zipped is no
        // valid EPUB.
        {"Template", "", "the template file container.xml is missing"},
        {"Template/stylesheet.css", "", "the template file stylesheet.css is missing"},
        // There, but it cannot be run: not "missing".
        {"mobi2html", "", "mobi2html cannot be run", false},
    };
    // Each case builds its tool folder from scratch, inside a temporary folder of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        QTemporaryDir folder;
        QString toolFolder = folder.path();
        // The bare folder holds only the template link. The first case uses it as it is, with no
        // tools at all.
        QFile::link(TAVISTEL_TOOL_DIR "/Template", toolFolder + "/Template");
        // Removing a single template: the templates are copied file by file, not linked, so
        // removing one leaves the build's Template folder intact.
        if (QString(c.tool).startsWith("Template/")) {
            // The shared tools folder is cleared, so nothing the previous case replaced remains.
            QDir(tools.path()).removeRecursively();
            toolFolder = ToolFolderWith({}, {});
            QFile::remove(toolFolder + "/Template");
            QDir().mkpath(toolFolder + "/Template");
            for (const QString& name : QDir(TAVISTEL_TOOL_DIR "/Template").entryList(QDir::Files))
                QFile::copy(TAVISTEL_TOOL_DIR "/Template/" + name, toolFolder + "/Template/" + name);
            QFile::remove(toolFolder + "/" + c.tool);
        } else if (*c.tool) {
            QDir(tools.path()).removeRecursively();
            // For the "Template" case, the script written in place of the link is a plain file
            // named Template. The templates are then not a folder at all.
            toolFolder = ToolFolderWith(c.tool, c.script);
            // The file exists but cannot be started.
            if (!c.executable)
                QFile::setPermissions(toolFolder + "/" + c.tool, QFile::ReadOwner | QFile::WriteOwner);
        }
        SetToolFolder(toolFolder);
        // Reset each case; a failed book must leave it as it is.
        Write(out.path() + "/basic.epub", "the old book");
        AzwEpubEng engine;
        Recorder recorder;
        Convert(engine, recorder, {Data("basic.azw")}, out.path());
        EXPECT_EQ(recorder.states[0].last(), StatusFailed);
        EXPECT_TRUE(engine.JobReason(0).contains(c.reason)) << engine.JobReason(0).toStdString();
        EXPECT_EQ(ReadAll(out.path() + "/basic.epub"), QByteArray("the old book"));
        ExpectNoLeftovers();
    }
}

// The picture tool is a process of its own: on the reflow route a book with
// no picture has nothing for it and is not kept waiting for its start.
TEST_F(Pipeline, TheReflowRouteStartsThePictureToolOnlyForABookWithPictures)
{
    const QString marker = out.path() + "/started";
    SetToolFolder(ToolFolderWith("fitpictures", "echo started >> '" + marker.toUtf8() + "'; exit 1\n"));
    const struct {
        const char* book;
        bool pictures;
    } cases[] = {{"cp1252.azw", false}, {"bare.azw", false}, {"basic.azw", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        QFile::remove(marker);
        AzwEpubEng engine;
        engine.layout = BookLayout::Reflow;
        Recorder recorder;
        Convert(engine, recorder, {Data(c.book)}, out.path());
        EXPECT_EQ(QFile::exists(marker), c.pictures);
        // A book without pictures never reaches the failing tool, so it finishes.
        EXPECT_EQ(recorder.states[0].last(), c.pictures ? StatusFailed : StatusFinished)
            << engine.JobReason(0).toStdString();
        ExpectNoLeftovers();
    }
}
TEST_F(Pipeline, ABookTheValidatorWouldRefuseFailsWithTheFaultAndKeepsTheTarget)
{
    // A title page template edited into markup the validator refuses.
    const QString toolFolder = ToolFolderWith({}, {});
    // The templates become real copies, not links, so editing titlepage.html leaves the build's
    // template untouched.
    QFile::remove(toolFolder + "/Template");
    QDir().mkpath(toolFolder + "/Template");
    for (const QString& name : QDir(TAVISTEL_TOOL_DIR "/Template").entryList(QDir::Files))
        QFile::copy(TAVISTEL_TOOL_DIR "/Template/" + name, toolFolder + "/Template/" + name);
    QByteArray page = ReadAll(toolFolder + "/Template/titlepage.html");
    // Guards the replacement below: without this element nothing would change and the book would
    // convert.
    ASSERT_TRUE(page.contains("<div class=\"cover\">"));
    QFile::remove(toolFolder + "/Template/titlepage.html");
    Write(toolFolder + "/Template/titlepage.html",
          page.replace("<div class=\"cover\">", "<div class=\"cover\"><p><div>framed</div></p>"));
    SetToolFolder(toolFolder);
    Write(out.path() + "/basic.epub", "the old book");
    AzwEpubEng engine;
    Recorder recorder;
    Convert(engine, recorder, {Data("basic.azw")}, out.path());
    EXPECT_EQ(recorder.states[0].last(), StatusFailed);
    // The reason must name the file, the line and the rule, exactly as written here.
    EXPECT_EQ(engine.JobReason(0),
              "the EPUB would not be valid: titlepage.html, line 10: <div> inside <p>, where "
              "only text may stand");
    EXPECT_EQ(ReadAll(out.path() + "/basic.epub"), QByteArray("the old book"));
    // One refused book does not end the run.
    EXPECT_EQ(recorder.engine.last(), StatusFinished) << "the run goes on after failures";
    ExpectNoLeftovers();
}

TEST_F(Pipeline, TablesNestedThousandsDeepConvertOrFailWithTheirReasonOnThePageRoute)
{
    Write(out.path() + "/nested_tables.epub", "the old book");
    AzwEpubEng engine;
    Recorder recorder;
    Convert(engine, recorder, {Data("nested_tables.azw")}, out.path());
    const QString reason = engine.JobReason(0);
    // Either outcome passes. A failure must name its cause and keep the old book.
    if (recorder.states[0].last() == StatusFailed) {
        EXPECT_TRUE(reason.contains("nested too deeply")) << reason.toStdString();
        EXPECT_EQ(ReadAll(out.path() + "/nested_tables.epub"), QByteArray("the old book"));
    } else {
        EXPECT_EQ(recorder.states[0].last(), StatusFinished) << reason.toStdString();
    }
    ExpectNoLeftovers();
}

TEST_F(Pipeline, ExistingTargetIsSkippedOrReplaced)
{
    const QString target = out.path() + "/basic.epub";
    // 0 declines the replacement, 1 accepts it.
    for (const int reply : {0, 1}) {
        SCOPED_TRACE(reply);
        Write(target, "the old book");
        AzwEpubEng engine;
        Recorder recorder;
        recorder.overwriteReply = reply;
        Convert(engine, recorder, {Data("basic.azw")}, out.path());
        if (reply == 0) {
            // A declined replacement stops the job rather than failing it.
            EXPECT_EQ(recorder.states[0].last(), StatusStopped);
            EXPECT_EQ(ReadAll(target), QByteArray("the old book"));
        } else {
            EXPECT_EQ(recorder.states[0].last(), StatusFinished);
            EXPECT_TRUE(ReadAll(target).startsWith(QByteArray("PK\x03\x04mimetype", 4))) << "an EPUB now";
            // Only the new book is left in the folder, with no working file beside it.
            EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1) << "no temporary file beside it";
        }
    }
}

TEST_F(Pipeline, UnwritableOutputFolderFailsTheBook)
{
    Write(out.path() + "/plain-file", "x");
    AzwEpubEng engine;
    Recorder recorder;
    // The output folder would lie under a plain file, so it can neither exist nor be created.
    Convert(engine, recorder, {Data("toc.azw")}, out.path() + "/plain-file/books");
    EXPECT_EQ(recorder.states[0].last(), StatusFailed);
    // The reason must begin with "cannot write", whatever cause follows.
    EXPECT_TRUE(engine.JobReason(0).startsWith("cannot write")) << engine.JobReason(0).toStdString();
    ExpectNoLeftovers();
}

TEST_F(Pipeline, OutputFolderIsCheckedBeforeTheConversion)
{
    // The book fails at once, not after minutes of tools.
    const QString marker = out.path() + "/converted";
    SetToolFolder(ToolFolderWith("mobi2html", "touch '" + marker.toUtf8() + "'\nexit 1\n"));
    const QString closed = out.path() + "/closed";
    QDir().mkpath(closed);
    // Read and enter only: the folder exists but cannot be written into.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner);
    const struct {
        QString folder;
        const char* reason;
        bool needsUser; // root writes anywhere
    } cases[] = {
        {out.path() + "/missing", "no such folder", false},
        {closed, "permission denied", true},
    };
    for (const auto& c : cases) {
        // Root ignores file permissions, so for root the closed folder is writable and the case is
        // skipped.
        if (c.needsUser && geteuid() == 0)
            continue;
        AzwEpubEng engine;
        Recorder recorder;
        Convert(engine, recorder, {Data("toc.azw")}, c.folder);
        EXPECT_EQ(recorder.states[0].last(), StatusFailed);
        // The exact reason: the folder, then its cause.
        EXPECT_EQ(engine.JobReason(0), "cannot write into " + c.folder + ": " + c.reason);
        EXPECT_FALSE(QFile::exists(marker)) << "no tool ran";
    }
    // The closed folder gets its write permission back once the cases are done.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ExpectNoLeftovers();
}

TEST_F(Pipeline, StopDuringAToolLeavesNothing)
{
    const QString marker = out.path() + "/running";
    // exec lets sleep take over the shell's process, so the id in the marker belongs to what stays
    // running for a minute.
    SetToolFolder(ToolFolderWith("html2pdf", "echo $$ > '" + marker.toUtf8() + "'\nexec sleep 60\n"));
    Write(out.path() + "/basic.epub", "the old book");

    AzwEpubEng engine;
    Recorder recorder;
    engine.AddJob(Data("basic.azw"));
    // A second book waits behind the first. Stop must end it too, without converting it.
    engine.AddJob(Data("toc.azw"));
    engine.outputFolder = out.path();
    engine.SetCallback(&Recorder::Notify, &recorder);
    ASSERT_TRUE(engine.Start());
    // Stop is requested only once html2pdf is known to be running.
    const pid_t tool = WaitForToolAt(marker);
    ASSERT_GT(tool, 0) << "the tool never started";
    engine.RequestStop();
    engine.WaitForWorker();

    EXPECT_EQ(recorder.states[0].last(), StatusStopped);
    EXPECT_EQ(recorder.states[1].last(), StatusStopped);
    EXPECT_EQ(recorder.engine.last(), StatusStopped);
    // kill with signal 0 sends nothing and only checks that the process exists. A nonzero result
    // means it is gone.
    EXPECT_NE(kill(tool, 0), 0) << "the tool is not left running";
    EXPECT_EQ(ReadAll(out.path() + "/basic.epub"), QByteArray("the old book"));
    // The waiting book is never written.
    EXPECT_FALSE(QFile::exists(out.path() + "/toc.epub"));
    ExpectNoLeftovers();
}

// A picture that keeps its decoder busy ends with Stop on both routes.
TEST_F(Pipeline, StopDuringThePictureStepLeavesNothing)
{
    const QString marker = out.path() + "/decoding";
    SetToolFolder(ToolFolderWith("fitpictures", "echo $$ > '" + marker.toUtf8() + "'\nexec sleep 60\n"));
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        SCOPED_TRACE(LayoutName(layout).toStdString());
        // The marker is cleared per route, so the wait sees this route's start and not the last
        // route's.
        QFile::remove(marker);
        Write(out.path() + "/basic.epub", "the old book");
        AzwEpubEng engine;
        Recorder recorder;
        engine.layout = layout;
        engine.AddJob(Data("basic.azw"));
        engine.outputFolder = out.path();
        engine.SetCallback(&Recorder::Notify, &recorder);
        ASSERT_TRUE(engine.Start());
        const pid_t tool = WaitForToolAt(marker);
        ASSERT_GT(tool, 0) << "the picture step never started";
        engine.RequestStop();
        engine.WaitForWorker();

        EXPECT_EQ(recorder.states[0].last(), StatusStopped);
        EXPECT_NE(kill(tool, 0), 0) << "the tool is not left running";
        EXPECT_EQ(ReadAll(out.path() + "/basic.epub"), QByteArray("the old book"));
        ExpectNoLeftovers();
    }
}

TEST_F(Pipeline, TwoRunsAtOnceKeepApart)
{
    // Separate output folders. Both engines share the test's working folder.
    QTemporaryDir second;
    AzwEpubEng a;
    AzwEpubEng b;
    Recorder ra;
    Recorder rb;
    a.AddJob(Data("basic.azw"));
    b.AddJob(Data("toc.azw"));
    a.outputFolder = out.path();
    b.outputFolder = second.path();
    a.SetCallback(&Recorder::Notify, &ra);
    b.SetCallback(&Recorder::Notify, &rb);
    // Both runs go at once; each is waited for only after both have started.
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    a.WaitForWorker();
    b.WaitForWorker();
    EXPECT_EQ(ra.states[0].last(), StatusFinished) << a.JobReason(0).toStdString();
    EXPECT_EQ(rb.states[0].last(), StatusFinished) << b.JobReason(0).toStdString();
    EXPECT_TRUE(Unzip(out.path() + "/basic.epub", "OEBPS/oebps.opf").contains("The Lantern Keeper"));
    // toc's package must not carry basic's title, showing neither run took the other's files.
    EXPECT_FALSE(Unzip(second.path() + "/toc.epub", "OEBPS/oebps.opf").contains("The Lantern Keeper"));
    ExpectNoLeftovers();
}

// The text of a book's parts, one line of the page a line: breaks and headings end lines, tags go,
// references are decoded.
static QStringList BookLines(const QString& epub)
{
    // Lists the archive's entries by name, one per line.
    const QStringList entries = QString::fromUtf8(Exec("unzip", {"-Z1", epub})).split('\n', Qt::SkipEmptyParts);
    QString text;
    // Joins part0, part1 and so on, in order, stopping at the first number missing from the
    // archive.
    for (int i = 0; entries.contains(QString("OEBPS/part%1.html").arg(i)); ++i) {
        const QByteArray part = Unzip(epub, QString("OEBPS/part%1.html").arg(i));
        // Only the text from <body on, so the head's title does not enter the lines.
        text += QString::fromUtf8(part.mid(part.indexOf("<body")));
    }
    // Line breaks and heading ends become newlines before the tags go, so each keeps its line.
    text.replace(QRegularExpression("<br\\s*/?>|</h[1-6]>"), "\n");
    text.remove(QRegularExpression("<[^>]*>"));
    QStringList lines;
    // Entities are decoded only after tags are removed, so an escaped "<" in the text is not taken
    // for a tag. simplified folds runs of spaces, so layout whitespace does not count.
    for (const QString& line : DecodeHtmlEntities(text).split('\n'))
        lines << line.simplified();
    return lines;
}

// The hard cases of the page route, in one small book: every preformatted line comes back as
// mobi2html wrote it (Hebrew and Arabic words among English lines), right-to-left words inside
// paragraphs keep their letters and order, characters beyond the BMP survive, the outline lists
// each entry once with its nesting, and the package carries the book's own metadata, with the same
// identifier on every conversion. A book without author, date or cover gets none invented.
TEST_F(Pipeline, PageRouteKeepsTextOutlineAndMetadataOfTheBook)
{
    QTemporaryDir html;
    // mobi2html run directly gives the preformatted block as the converter sees it. Exit code 0 is
    // required.
    ASSERT_EQ(QProcess::execute(QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html"), {Data("mixed.azw"), html.path()}), 0);
    const QString source = QString::fromUtf8(ReadAll(html.path() + "/mixed.html"));
    // The text between the first <pre> and the next </pre>.
    const QString pre = source.section("<pre>", 1).section("</pre>", 0, 0);
    ASSERT_FALSE(pre.isEmpty());

    AzwEpubEng engine;
    Recorder recorder;
    QTemporaryDir again;
    // The same two books are converted into two folders, so their identifiers can be compared
    // below. The recorder's lists hold both runs; last() is the second run's.
    Convert(engine, recorder, {Data("mixed.azw"), Data("bare.azw")}, out.path());
    Convert(engine, recorder, {Data("mixed.azw"), Data("bare.azw")}, again.path());
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(recorder.states[i].last(), StatusFinished) << engine.JobReason(i).toStdString();
    const QString epub = out.path() + "/mixed.epub";
    const QString bare = out.path() + "/bare.epub";

    const QStringList lines = BookLines(epub);
    int altered = 0;
    // Each nonblank line of the block must come back as a whole line of the book, with spacing
    // folded on both sides.
    for (const QString& line : DecodeHtmlEntities(pre).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (!lines.contains(line.simplified())) {
            ++altered;
            ADD_FAILURE() << "altered: " << line.toStdString();
        }
    }
    EXPECT_EQ(altered, 0);
    // Phrases that may cross line ends are sought in the lines joined by spaces.
    const QString text = lines.join(' ');
    for (const char* words : {"He bowed his ear to the sea and heard it say שלום, then سلام, and then a name: "
                              "דוד בן-גוריון.",
                              "The sailor wrote שָׁלוֹם עֲלֵיכֶם on the wall (in Hebrew) and مرحبا بالعالم beneath",
                              "a mark said 😀 and 𠮷 and nothing more.", "No one would have believed",
                              "I stuffed a shirt", "A sign on the quay read songs to love backwards."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;

    // The outline: each entry once, chapters inside their parts, each on its heading.
    QDomDocument ncx;
    // Parsed with namespaces; a parse failure ends the test.
    ASSERT_TRUE(ncx.setContent(Unzip(epub, "OEBPS/oebps.ncx"), true));
    const QDomNodeList points = ncx.elementsByTagName("navPoint");
    QStringList entries;
    for (int i = 0; i < points.size(); ++i) {
        const QDomElement p = points.at(i).toElement();
        // Label and target are kept together, so two entries that share a label but not a target
        // still differ.
        entries << p.firstChildElement("navLabel").text() + " -> " + p.firstChildElement("content").attribute("src");
    }
    EXPECT_EQ(entries.size(), 6) << entries.join('\n').toStdString();
    // removeDuplicates returns how many entries it removed.
    EXPECT_EQ(entries.removeDuplicates(), 0) << "no two entries with the same label and target";
    for (int i = 0; i < points.size(); ++i) {
        const QDomElement p = points.at(i).toElement();
        const bool chapter = p.firstChildElement("navLabel").text().startsWith("Chapter");
        // A chapter nests in a part's navPoint; every other entry sits directly in navMap.
        EXPECT_EQ(p.parentNode().toElement().tagName(), chapter ? "navPoint" : "navMap");
        EXPECT_TRUE(p.firstChildElement("content").attribute("src").contains("#toc"))
            << "lands on its heading, not the page top";
    }

    // The book's own metadata, each author apart; the cover marked and shown once.
    const QString opf = QString::fromUtf8(Unzip(epub, "OEBPS/oebps.opf"));
    for (const char* field :
         {">𠮷野家の歴史 😀 Whales &amp; Words</dc:title>", ">山田 花子</dc:creator>", ">John O'Hara</dc:creator>",
          ">Harrowgate &amp; Sons</dc:publisher>", ">Fiction</dc:subject>", ">Whales</dc:subject>", ">1898</dc:date>",
          ">Public domain</dc:rights>", ">urn:isbn:9780141439518</dc:identifier>", "name=\"cover\""})
        EXPECT_TRUE(opf.contains(QString::fromUtf8(field))) << field;
    // Two authors give two creators, not one joined string.
    EXPECT_EQ(opf.count("<dc:creator"), 2);
    EXPECT_TRUE(Unzip(epub, "OEBPS/titlepage.html").contains("<img src=\"book-1_1."));
    // The cover appears on the title page only, not again in the first part.
    EXPECT_FALSE(Unzip(epub, "OEBPS/part0.html").contains("book-1_1.")) << "the cover once";

    const QString bareOpf = QString::fromUtf8(Unzip(bare, "OEBPS/oebps.opf"));
    EXPECT_FALSE(bareOpf.contains("<dc:creator"));
    EXPECT_FALSE(bareOpf.contains("<dc:date"));
    EXPECT_FALSE(bareOpf.contains("name=\"cover\""));
    EXPECT_FALSE(Unzip(bare, "OEBPS/titlepage.html").contains("class=\"author\""));

    // The same identifier each time a book is converted.
    for (const char* name : {"mixed.epub", "bare.epub"}) {
        // Takes the first identifier of each package; the two conversions must give the same one.
        const QRegularExpression id("<dc:identifier[^>]*>([^<]+)</dc:identifier>");
        const QString first
            = id.match(QString::fromUtf8(Unzip(out.path() + "/" + name, "OEBPS/oebps.opf"))).captured(1);
        const QString second
            = id.match(QString::fromUtf8(Unzip(again.path() + "/" + name, "OEBPS/oebps.opf"))).captured(1);
        EXPECT_FALSE(first.isEmpty());
        EXPECT_EQ(first, second) << name;
    }

    // Both books go through the validator.
    for (const QString& book : {epub, bare}) {
        int code = -1;
        const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), book}, &code);
        EXPECT_EQ(code, 0) << report.constData();
    }
}

// The book's contents on the page route: every entry of its NCX with its nesting, each on the
// line of its heading, however the book names the entry's place (a whole file, an anchor, a
// MOBI 6 filepos) and its label (stored with its references).
TEST_F(Pipeline, PageRouteKeepsEveryEntryOfTheBooksContentsOnItsLine)
{
    // Depth and label of each of the 13 NCX entries, in document order. Both books must give
    // exactly this list.
    const std::pair<int, const char*> contents[] = {
        {1, "Руководство по станции"}, {1, "Содержание"},           {1, "1. Начало работы"},
        {2, "1.1 Установка"},          {3, "1.1.1 Требования"},     {2, "1.2 Ada's notes & tips"},
        {1, "2. Настройка"},           {2, "2.1 AT&T & Co modems"}, {2, "2.2 Сеть"},
        {3, "2.2.1 Адреса"},           {1, "3. Справочник"},        {2, "3.1 Keys <Ctrl> and \"Alt\""},
        {2, "3.2 Escapes &#x27;"},
    };
    AzwEpubEng engine;
    Recorder recorder;
    Convert(engine, recorder, {Data("reflow_contents.azw"), Data("reflow_contents_mobi6.azw")}, out.path());
    for (const char* name : {"reflow_contents", "reflow_contents_mobi6"}) {
        SCOPED_TRACE(name);
        const QString epub = out.path() + "/" + name + ".epub";
        QDomDocument ncx;
        ASSERT_TRUE(ncx.setContent(Unzip(epub, "OEBPS/oebps.ncx"), true));
        const QDomNodeList points = ncx.elementsByTagName("navPoint");
        // Both books must give exactly as many entries as listed above.
        ASSERT_EQ(points.size(), qsizetype(std::size(contents)));
        for (int i = 0; i < points.size(); ++i) {
            const QDomElement p = points.at(i).toElement();
            int depth = 0;
            // Counts navPoint ancestors, the entry itself included. An entry directly under navMap
            // has depth 1; one nested inside it has depth 2.
            for (QDomNode n = p; n.nodeName() == "navPoint"; n = n.parentNode())
                ++depth;
            const QString label = QString::fromUtf8(contents[i].second);
            EXPECT_EQ(depth, contents[i].first) << contents[i].second;
            EXPECT_EQ(p.firstChildElement("navLabel").text(), label);
            // The heading made of the entry's line holds its anchor and its text.
            const QString src = p.firstChildElement("content").attribute("src");
            // The part file of the target, without its fragment.
            const QString part = QString::fromUtf8(Unzip(epub, "OEBPS/" + src.section('#', 0, 0)));
            // Takes the text after the target's anchor up to the next closing heading tag. Tags
            // are removed and entities decoded before it is compared with the label.
            QString line = part.section("<a id=\"" + src.section('#', 1) + "\"></a>", 1).section("</h", 0, 0);
            EXPECT_EQ(DecodeHtmlEntities(line.remove(QRegularExpression("<[^>]*>"))).simplified(), label)
                << src.toStdString();
        }
    }
    int code = -1;
    // Only the first book is validated.
    const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), out.path() + "/reflow_contents.epub"}, &code);
    EXPECT_EQ(code, 0) << report.constData();
}

// Right-to-left phrases in English lines read on the page route as the book has them: quoted
// names in a line and opening one, numbers and brackets in a phrase, Arabic punctuation, and the
// brackets of the book after them. What the pages cannot give back is named, and nothing else: an
// override (laid out as a reader sees it) and a number that ends a Hebrew phrase (on the page it
// stands where a number before the phrase would).
TEST_F(Pipeline, PageRouteKeepsRightToLeftPhrasesOrNamesThem)
{
    AzwEpubEng engine;
    Recorder recorder;
    QStringList notices;
    // Notices are kept in the order they come.
    engine.SetNoticeHandler([&notices](const QString& text) { notices << text; });
    Convert(engine, recorder, {Data("mixed_names.azw")}, out.path());
    ASSERT_EQ(recorder.states[0].last(), StatusFinished) << engine.JobReason(0).toStdString();

    const QStringList lines = BookLines(out.path() + "/mixed_names.epub");
    // Each phrase must come back as a whole line, after BookLines' folding.
    for (const char* line : {"He said “דוד בן-גוריון” and left.", "“דוד בן-גוריון” opened the line.",
                             "The years שנות 1948-1973 בארץ passed (שלום).", "Plain (brackets) stay as they are.",
                             "Arabic: «مرحبا، بالعالم!» end."})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << lines.join('\n').toStdString();
    // Exactly these two notices, in this order; any other notice fails the test.
    EXPECT_EQ(notices,
              QStringList({"mixed_names.azw: the passage “songs to love” may read in the wrong order",
                           "mixed_names.azw: the passage “דוד בן-גוריון 1948” may "
                           "read in the wrong order"}));
    ExpectNoLeftovers();
}

TEST_F(Pipeline, BookWithoutOutlineStillHasNavigation)
{
    // The PDF-to-HTML step as for a PDF without bookmarks: no outline section.
    SetToolFolder(ToolFolderWith(
        "pdftohtml",
        "/usr/bin/pdftohtml \"$@\" || exit\n"
        "/usr/bin/python3 -c 'import re,sys; p=sys.argv[1]; t=open(p).read(); "
        "open(p,\"w\").write(re.sub(r\"<a name=\\\"outline\\\">.*<hr/>\", \"\", t, flags=re.S))' \"$2s.html\"\n"));
    // The wrapper runs the real pdftohtml and exits with its status if it fails. Otherwise Python
    // deletes everything from the outline anchor to the next <hr/> in the HTML file named from the
    // second argument plus "s.html".
    AzwEpubEng engine;
    Recorder recorder;
    Convert(engine, recorder, {Data("toc.azw")}, out.path());
    ASSERT_EQ(recorder.states[0].last(), StatusFinished) << engine.JobReason(0).toStdString();
    const QString epub = out.path() + "/toc.epub";
    // One navPoint: the navigation map still gets an entry without the outline.
    EXPECT_EQ(Unzip(epub, "OEBPS/oebps.ncx").count("<navPoint"), 1);
    int code = -1;
    const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), epub}, &code);
    EXPECT_EQ(code, 0) << report.constData();
}

TEST_F(Pipeline, ANonBookIsNotCopiedWholeAndAStopEndsACopy)
{
    // mobi2html is told what the file is from its first bytes; the size of
    // the copy it gets shows what was copied.
    const QString sizes = out.path() + "/sizes";
    // The wrapper appends the byte size of its first argument, the copy it gets, to `sizes`. It
    // then runs the real mobi2html with the same arguments.
    SetToolFolder(ToolFolderWith(
        "mobi2html", "stat -c %s \"$1\" >> '" + sizes.toUtf8() + "'\nexec '" TAVISTEL_TOOL_DIR "/mobi2html' \"$@\"\n"));
    // 64 MiB (64 << 20) of 'x', with no book header at all.
    Write(out.path() + "/film.azw", QByteArray(64 << 20, 'x'));
    {
        AzwEpubEng engine;
        Recorder recorder;
        Convert(engine, recorder, {out.path() + "/film.azw"}, out.path());
        EXPECT_EQ(recorder.states[0].last(), StatusFailed);
        EXPECT_TRUE(engine.JobReason(0).contains("not a MOBI book")) << engine.JobReason(0).toStdString();
        // At most 64 KiB of the 64 MiB reached mobi2html.
        EXPECT_LE(ReadAll(sizes).trimmed().toLongLong(), 64 * 1024);
    }

    // A huge book: a stop ends its copy at once, before the copy is done.
    QByteArray head(78, '\0');
    // A 78-byte head, zeros except "BOOKMOBI" written at byte 60.
    head.replace(60, 8, "BOOKMOBI");
    const QString huge = out.path() + "/huge.azw";
    Write(huge, head);
    // Grown to 4 GiB, the rest a hole. The file takes little disk space but reads as 4 GiB of
    // zeros.
    ASSERT_TRUE(QFile::resize(huge, qint64(4) << 30)); // sparse
    AzwEpubEng engine;
    Recorder recorder;
    QStringList stages;
    // Receives the name of each stage when it is timed. "copy" in the list would mean the copy ran
    // to its end.
    engine.stageTimer = [&stages](const QString& stage, double) { stages << stage; };
    engine.AddJob(huge);
    engine.outputFolder = out.path();
    engine.SetCallback(&Recorder::Notify, &recorder);
    ASSERT_TRUE(engine.Start());
    const QDir work(cache.path() + "/Corvid");
    // Waits up to 10 s (2000 × 5 ms) for the working copy to hold bytes, so Stop comes in the
    // middle of the copy.
    for (int i = 0; i < 2000; ++i) {
        const QStringList copies = work.entryList({"tmpmobi*"}, QDir::Dirs);
        if (!copies.isEmpty() && QFileInfo(work.filePath(copies.first() + "/book.mobi")).size() > 0)
            break;
        QThread::msleep(5);
    }
    engine.RequestStop();
    engine.WaitForWorker();
    EXPECT_EQ(recorder.states[0].last(), StatusStopped);
    EXPECT_FALSE(stages.contains("copy")) << "the copy ran to its end";
    // `sizes` still holds the film's single line. A second line would mean mobi2html ran for the
    // huge book.
    EXPECT_EQ(ReadAll(sizes).trimmed().count('\n'), 0) << "mobi2html ran only for the first file";
    ExpectNoLeftovers();
}

TEST(ToolTimeLimit, FollowsTheWorkNotJustTheBytes)
{
    // Measured with WeasyPrint here, both cores busy: 15,000 short entries
    // (650 KB) took 186 s, 5,000 took 43 s, a 650 KB novel of long paragraphs
    // 35 s. Each limit must stay well clear (five times) of what it took.
    QTemporaryDir dir;
    // Writes a minimal HTML page of `paragraphs` copies of `paragraph` and returns its path.
    const auto book = [&](const char* name, int paragraphs, const QByteArray& paragraph) {
        QByteArray html = "<html><head><title>t</title></head><body>\n";
        for (int i = 0; i < paragraphs; ++i)
            html += paragraph;
        Write(dir.filePath(name), html + "</body></html>\n");
        return dir.filePath(name);
    };
    // A short entry is 43 bytes, so 15,000 make about 645 KB. The novel's paragraph is 32 × 22 + 8
    // = 712 bytes, so 900 make about 640 KB. The inputs match in size but not in time taken.
    const struct {
        QString input;
        int tookSeconds;
    } cases[] = {
        {book("entries.html", 15000, "<p><b>word1234</b> a short entry 1234.</p>\n"), 186},
        {book("fewer.html", 5000, "<p><b>word1234</b> a short entry 1234.</p>\n"), 43},
        {book("novel.html", 900, "<p>" + QByteArray("the lantern keeper walked along ").repeated(22) + "</p>\n"), 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // Example: 186 s measured needs a limit of at least 5 × 1000 × 186 = 930,000 ms.
        EXPECT_GE(ConversionPipeline::TimeLimitMs(c.input), 5 * 1000 * c.tookSeconds);
    }
    // A file that cannot be read still gets the base limit.
    EXPECT_EQ(ConversionPipeline::TimeLimitMs(dir.filePath("missing.html")), 120000);
}

TEST_F(Pipeline, AnUntitledBookIsTitledAfterItsFile)
{
    // mobi2html's HTML without a title, as for a book that has none.
    SetToolFolder(ToolFolderWith("mobi2html",
                                 "'" TAVISTEL_TOOL_DIR "/mobi2html' \"$@\" || exit\n"
                                 "sed -i 's|<title>[^<]*</title>|<title></title>|' \"$2/book.html\"\n"));
    // The book is copied under a name with a space. With the title blanked, the title must come
    // from the file name without its extension.
    QFile::copy(Data("toc.azw"), out.path() + "/Field Notes.azw");
    AzwEpubEng engine;
    Recorder recorder;
    Convert(engine, recorder, {out.path() + "/Field Notes.azw"}, out.path());
    ASSERT_EQ(recorder.states[0].last(), StatusFinished) << engine.JobReason(0).toStdString();
    const QByteArray opf = Unzip(out.path() + "/Field Notes.epub", "OEBPS/oebps.opf");
    EXPECT_TRUE(opf.contains(">Field Notes</dc:title>")) << opf.constData();
}

TEST_F(Pipeline, LineBreaksInATitleSeparateItsWordsWhereverItIsShown)
{
    // The book's own title with line breaks between its words (same length).
    QByteArray book = ReadAll(Data("kf8only.azw"));
    ASSERT_TRUE(book.contains("The Lantern Keeper"));
    // Two one-byte breaks replace two spaces, so the book's length and every record offset stay as
    // they were.
    book.replace("The Lantern Keeper", "The\nLantern\rKeeper");
    Write(out.path() + "/lines.azw", book);
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        const QString folder = out.path() + (layout == BookLayout::Pages ? "/pages" : "/reflow");
        QDir().mkpath(folder);
        AzwEpubEng engine;
        engine.layout = layout;
        Recorder recorder;
        Convert(engine, recorder, {out.path() + "/lines.azw"}, folder);
        ASSERT_EQ(recorder.states[0].last(), StatusFinished) << engine.JobReason(0).toStdString();
        const QString epub = folder + "/lines.epub";
        int shown = 0;
        for (const QString& entry : QString::fromUtf8(Exec("unzip", {"-Z1", epub})).split('\n', Qt::SkipEmptyParts)) {
            if (!entry.endsWith(".opf") && !entry.endsWith(".ncx") && !entry.endsWith("html"))
                continue;
            const QByteArray text = Unzip(epub, entry);
            // Counts each place the title appears with plain spaces.
            shown += text.count("The Lantern Keeper");
            // The words may be neither joined nor left with the break between them.
            EXPECT_FALSE(text.contains("TheLantern") || text.contains("LanternKeeper")) << entry.toStdString();
            EXPECT_FALSE(text.contains("The\nLantern") || text.contains("Lantern\rKeeper")) << entry.toStdString();
        }
        // The package, the navigation map and a page at least.
        EXPECT_GE(shown, 3) << int(layout);
    }
}

TEST_F(Pipeline, ABookOfManyBrokenPicturesNamesAFewAndCountsTheRest)
{
    // mobi2html's HTML with seven damaged JPEGs added.
    SetToolFolder(ToolFolderWith("mobi2html",
                                 "'" TAVISTEL_TOOL_DIR "/mobi2html' \"$@\" || exit\n"
                                 "for i in 1 2 3 4 5 6 7; do\n"
                                 "  printf '\\377\\330\\377\\340broken' > \"$3/bad$i.jpg\"\n"
                                 "  sed -i \"s|</body>|<p><img src=\\\"bad$i.jpg\\\" alt=\\\"\\\"/></p></body>|\" "
                                 "\"$3/book.html\"\n"
                                 "done\n"));
    // The wrapper runs the real mobi2html, then writes bad1.jpg to bad7.jpg into the folder named
    // by its third argument. Each file is a JPEG start followed by junk, and book.html gets an
    // image for each.
    AzwEpubEng engine;
    engine.layout = BookLayout::Reflow;
    QStringList notices;
    engine.SetNoticeHandler([&notices](const QString& text) { notices << text; });
    Recorder recorder;
    Convert(engine, recorder, {Data("kf8only.azw")}, out.path());
    ASSERT_EQ(recorder.states[0].last(), StatusFinished) << engine.JobReason(0).toStdString();
    // Seven broken pictures give six notices: five that name a picture, one that counts the other
    // two.
    ASSERT_EQ(notices.size(), 6) << notices.join('\n').toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(notices[i].startsWith("kf8only.azw: the picture bad")) << notices[i].toStdString();
    EXPECT_EQ(notices[5], "kf8only.azw: 2 more pictures were left out");
}

// Books with what kindlegen refuses to write: characters XML cannot hold in
// the title, headings, metadata, text, alt text, link labels and attribute
// values (and what it can beside them), a language that is no tag, links past
// the text's end or to a fragment the book lacks, a title that shows
// nothing. Each converts on both routes: titled after its file when its
// title is blank, marked with a language tag, nothing in it XML cannot hold.
// A book that declares English but is written in Japanese keeps its declared
// language in the package, while every document of its text is marked
// Japanese, and the book says so once; a Japanese book that declares Japanese
// says nothing. The date keeps its time of day. The validator takes both.
TEST_F(Pipeline, TextIsMarkedWithTheLanguageItIsWrittenInAndTheDateKeepsItsTime)
{
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        const bool reflow = layout == BookLayout::Reflow;
        SCOPED_TRACE(reflow ? "reflow" : "pages");
        const QString folder = out.path() + (reflow ? "/reflow" : "/pages");
        QDir().mkpath(folder);
        AzwEpubEng engine;
        engine.layout = layout;
        Recorder recorder;
        QStringList notices;
        engine.SetNoticeHandler([&notices](const QString& text) { notices << text; });
        // Both books go in one run; only declared_en is checked below.
        Convert(engine, recorder, {Data("declared_en.azw"), Data("reflow_vertical.azw")}, folder);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(recorder.states[i].last(), StatusFinished) << engine.JobReason(i).toStdString();
        // The only notice from both books is declared_en's; reflow_vertical gives none.
        EXPECT_EQ(notices,
                  QStringList{"declared_en.azw: the book declares the language en, but its text is "
                              "Japanese; its pages are marked ja"});

        const QString epub = folder + "/declared_en.epub";
        // The package file is content.opf on the reflow route and oebps.opf on the page route.
        const QString opf = QString::fromUtf8(Unzip(epub, reflow ? "OEBPS/content.opf" : "OEBPS/oebps.opf"));
        EXPECT_TRUE(opf.contains(QRegularExpression("<dc:language[^>]*>en</dc:language>"))) << opf.toStdString();
        // The date keeps its time of day, in UTC.
        EXPECT_TRUE(opf.contains(QRegularExpression("<dc:date[^>]*>2023-03-06T18:06:57Z</dc:date>")))
            << opf.toStdString();
        int parts = 0;
        for (const QString& entry : QString::fromUtf8(Exec("unzip", {"-Z1", epub})).split('\n', Qt::SkipEmptyParts)) {
            if (!entry.endsWith(".html") && !entry.endsWith(".xhtml"))
                continue;
            parts += entry.startsWith("OEBPS/part");
            const QString html
                = QRegularExpression("<html\\b[^>]*>").match(QString::fromUtf8(Unzip(epub, entry))).captured(0);
            // The first lang or xml:lang on the html element must be ja, and so must any other on
            // that element.
            const QStringList langs = QRegularExpression("\\s(?:xml:)?lang=\"([^\"]*)\"").match(html).capturedTexts();
            EXPECT_EQ(langs.value(1), "ja") << entry.toStdString() << ": " << html.toStdString();
            auto all = QRegularExpression("\\s(?:xml:)?lang=\"([^\"]*)\"").globalMatch(html);
            while (all.hasNext())
                EXPECT_EQ(all.next().captured(1), "ja") << entry.toStdString();
        }
        // At least two part files on the reflow route, one on the page route.
        EXPECT_GE(parts, reflow ? 2 : 1);

        int code = -1;
        const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), epub}, &code);
        EXPECT_EQ(code, 0) << report.constData();
        EXPECT_TRUE(report.contains("No errors or warnings detected")) << report.constData();
    }
    ExpectNoLeftovers();
}

// A KF8 book that holds its cover again in high resolution gets the larger
// picture as its cover on both routes.
TEST_F(Pipeline, TheHighResolutionCoverIsTheCoverOnBothRoutes)
{
    // The high-resolution source is 600 × 800; the cover in each EPUB must decode to that size.
    const QSize whole = QImage(Data("sources/hd/cover.jpg")).size();
    ASSERT_EQ(whole, QSize(600, 800));
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        const bool reflow = layout == BookLayout::Reflow;
        SCOPED_TRACE(reflow ? "reflow" : "pages");
        const QString folder = out.path() + (reflow ? "/reflow" : "/pages");
        QDir().mkpath(folder);
        AzwEpubEng engine;
        engine.layout = layout;
        Recorder recorder;
        Convert(engine, recorder, {Data("hd_cover.azw")}, folder);
        ASSERT_EQ(recorder.states[0].last(), StatusFinished) << engine.JobReason(0).toStdString();
        const QString epub = folder + "/hd_cover.epub";
        // The page route shows its cover on the title page; the reflow route names it in the package.
        const QString cover = reflow ? QRegularExpression("<item [^>]*href=\"([^\"]+)\"[^>]*properties=\"cover-image\"")
                                           .match(QString::fromUtf8(Unzip(epub, "OEBPS/content.opf")))
                                           .captured(1)
                                     : QRegularExpression("<img src=\"([^\"]+)\"")
                                           .match(QString::fromUtf8(Unzip(epub, "OEBPS/titlepage.html")))
                                           .captured(1);
        ASSERT_FALSE(cover.isEmpty());
        EXPECT_EQ(QImage::fromData(Unzip(epub, "OEBPS/" + cover)).size(), whole) << cover.toStdString();
    }
    ExpectNoLeftovers();
}

TEST_F(Pipeline, HostileBooksConvertOnBothRoutes)
{
    // Copies of two fixtures with their language or title written over.
    const QByteArray language = ReadAll(Data("hostile_language.azw"));
    // The fixture's language field: 11 bytes followed by 290 x's, 301 bytes in all.
    const QByteArray garbage = QByteArray("en-<b>\"&\xc3\xa9\x01") + QByteArray(290, 'x');
    ASSERT_TRUE(language.contains(garbage));
    const QByteArray titled = ReadAll(Data("kf8only.azw"));
    const QByteArray title = "The Lantern Keeper";
    ASSERT_TRUE(titled.contains(title));
    // `book` with `what` written over by `value`, padded with spaces (trimmed by the reader).
    const auto over = [](QByteArray book, const QByteArray& what, const QByteArray& value) {
        // Pads with spaces to the length of `what`, so the book keeps its size and every record
        // its offset. Example: "en-" over the 301-byte field is followed by 298 spaces.
        return book.replace(what, value + QByteArray(what.size() - value.size(), ' '));
    };
    const struct {
        const char* file;
        QByteArray book;
        const char* title;
        const char* language;
        bool pages; // converted on the page route too (the reflow route takes them all)
    } cases[] = {
        {"hostile_text.azw", ReadAll(Data("hostile_text.azw")), "Hostile Title", "en-US", true},
        {"garbage.azw", language, "Hostile Language", "en", false},
        {"dash.azw", over(language, garbage, "en-"), "Hostile Language", "en", false},
        {"digits.azw", over(language, garbage, "123"), "Hostile Language", "en", false},
        {"underscore.azw", over(language, garbage, "en_US"), "Hostile Language", "en-US", false},
        {"hostile_filepos.azw", ReadAll(Data("hostile_filepos.azw")), "Hostile Links", "en", true},
        {"hostile_kf8pos.azw", ReadAll(Data("hostile_kf8pos.azw")), "Broken Signposts", "en", true},
        {"reflow_controls.azw", ReadAll(Data("reflow_controls.azw")), "Controls in the Title \U0001F600 \U0010FFFF",
         "en", true},
        {"Blank Title.azw", over(titled, title, ""), "Blank Title", "en", true},
        {"controls.azw", over(titled, title, "\x01\x02\x03"), "controls", "en", false},
        {"invisible.azw", QByteArray(titled).replace(title, QByteArray("\xe2\x80\x8b").repeated(6)), "invisible", "en",
         false},
    };
    // The title is 18 bytes. The blank case gets 18 spaces, the three control bytes 15 more, and
    // the invisible case six 3-byte sequences, 18 bytes again.
    const QString in = out.path() + "/in";
    QStringList all, pages;
    for (const auto& c : cases) {
        Write(in + "/" + c.file, c.book);
        all << in + "/" + c.file;
        if (c.pages)
            pages << in + "/" + c.file;
    }
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        const bool reflow = layout == BookLayout::Reflow;
        const QString folder = out.path() + (reflow ? "/reflow" : "/pages");
        QDir().mkpath(folder);
        AzwEpubEng engine;
        engine.layout = layout;
        Recorder recorder;
        // The page route converts only the cases marked pages.
        Convert(engine, recorder, reflow ? all : pages, folder);
        // Counts only the cases converted on this route, so it follows the engine's job indices.
        int job = 0;
        for (const auto& c : cases) {
            if (!reflow && !c.pages)
                continue;
            SCOPED_TRACE(std::string(c.file) + (reflow ? " (reflow)" : " (pages)"));
            ASSERT_EQ(recorder.states[job].last(), StatusFinished) << engine.JobReason(job).toStdString();
            ++job;
            const QString epub = folder + "/" + QFileInfo(c.file).completeBaseName() + ".epub";
            const QString opf = QString::fromUtf8(Unzip(epub, reflow ? "OEBPS/content.opf" : "OEBPS/oebps.opf"));
            EXPECT_TRUE(opf.contains(QRegularExpression(
                QStringLiteral("<dc:title[^>]*>%1</dc:title>").arg(QRegularExpression::escape(c.title)))))
                << opf.toStdString();
            EXPECT_TRUE(opf.contains(QRegularExpression(
                QStringLiteral("<dc:language[^>]*>%1</dc:language>").arg(QString::fromLatin1(c.language)))))
                << opf.toStdString();
            for (const QString& entry :
                 QString::fromUtf8(Exec("unzip", {"-Z1", epub})).split('\n', Qt::SkipEmptyParts)) {
                if (!entry.endsWith(".opf") && !entry.endsWith(".ncx") && !entry.endsWith("html"))
                    continue;
                const QString text = QString::fromUtf8(Unzip(epub, entry));
                // Each document must be unchanged by XmlCharacters, so it holds nothing that
                // function would alter.
                EXPECT_EQ(XmlCharacters(text), text) << entry.toStdString();
                // Every language a document names is the package's.
                auto langs = QRegularExpression("\\s(?:xml:)?lang=\"([^\"]*)\"").globalMatch(text);
                while (langs.hasNext())
                    EXPECT_EQ(langs.next().captured(1), QString::fromLatin1(c.language)) << entry.toStdString();
            }
        }
    }
    ExpectNoLeftovers();

    // The validator takes them (a few: it takes seconds each).
    for (const char* book :
         {"pages/hostile_text.epub", "pages/Blank Title.epub", "pages/reflow_controls.epub", "reflow/hostile_text.epub",
          "reflow/garbage.epub", "reflow/hostile_kf8pos.epub", "reflow/reflow_controls.epub"}) {
        int code = -1;
        const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), out.path() + "/" + book}, &code);
        EXPECT_EQ(code, 0) << book << report.constData();
        EXPECT_TRUE(report.contains("No errors or warnings detected")) << book << report.constData();
    }
}
