// tavistel-convert as a script sees it: one line per book, the exit status,
// Ctrl-C.
#include "../support/EpubCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The built converter's path comes from a build-time directory macro.
QString Program()
{
    return QStringLiteral(TAVISTEL_BIN_DIR "/tavistel-convert");
}
QString Data(const QString& name)
{
    return QStringLiteral(TAVISTEL_TEST_DATA "/") + name;
}

// Uses the system unzip with -p, which prints one entry's bytes to stdout, and waits at most a
// minute; whatever unzip printed is returned, nothing if the entry is absent.
QByteArray Unzip(const QString& epub, const QString& entry)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", epub, entry});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput();
}

class ConvertCli : public ::testing::Test {
protected:
    // Each test gets its own cache, output and program folders. XDG_CACHE_HOME aims the
    // converter's cache at the temporary one, so checks for leftover working folders see only this
    // test's runs.
    void SetUp() override
    {
        ASSERT_TRUE(cache.isValid() && out.isValid() && programs.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CACHE_HOME", cache.path());
        process.setProcessEnvironment(env);
    }

    // Runs the converter to completion, waiting up to five minutes, and keeps both streams. A run
    // ended by a signal or crash returns -1, a status no test expects.
    int Run(const QStringList& args)
    {
        process.start(Program(), args);
        process.waitForFinished(300000);
        stdoutText = QString::fromUtf8(process.readAllStandardOutput());
        stderrText = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // A copy of the program whose tool folder has one tool replaced by a
    // script (the program finds its tools beside itself).
    QString ProgramWith(const QString& tool, const QByteArray& script)
    {
        // Builds a private copy of the converter: the program itself beside a core folder of links
        // to every real tool except the replaced one, which becomes a shell script. Calling it
        // again in the same test reuses the copy and links and only rewrites the script.
        const QString folder = programs.path() + "/core";
        QDir().mkpath(folder);
        QFile::copy(Program(), programs.path() + "/tavistel-convert");
        // Every other entry is a symbolic link to the real tool, so the copy behaves like the real
        // program except for the one tool.
        for (const QString& name : QDir(TAVISTEL_TOOL_DIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (name != tool)
                QFile::link(QStringLiteral(TAVISTEL_TOOL_DIR "/") + name, folder + "/" + name);
        }
        QFile file(folder + "/" + tool);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The "#!/bin/sh" line lets the script run directly; the scripts below wait, sleep or
        // record their pid, then exec, keeping that pid.
        file.write("#!/bin/sh\n" + script);
        file.close();
        // Owner read, write and execute only; without the execute bit the converter could not run
        // the replacement.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return programs.path() + "/tavistel-convert";
    }

    QTemporaryDir cache;
    QTemporaryDir out;
    QTemporaryDir programs;
    QProcess process;
    QString stdoutText;
    QString stderrText;
};

} // namespace

TEST_F(ConvertCli, UsageErrorsExitWithTwo)
{
    // Each case is a usage error: no books, an unknown option, two options that exclude each
    // other, an option missing its value, or an empty --layout value. Each must exit with 2 and
    // print the usage text to stderr.
    const QStringList cases[] = {
        {},
        {"--bogus", Data("toc.azw")},
        {"--overwrite", "--skip-existing", Data("toc.azw")},
        {"--output-dir", out.path(), "--beside-source", Data("toc.azw")},
        {"--output-dir"},
        {Data("toc.azw"), "--jobs"},
        {"--layout=", Data("toc.azw")},
    };
    for (const QStringList& args : cases) {
        EXPECT_EQ(Run(args), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(stderrText.contains("usage:")) << stderrText.toStdString();
    }
}

TEST_F(ConvertCli, OneLinePerBookAndTimings)
{
    QFile::copy(Data("toc.azw"), out.path() + "/My Book.azw");
    // A convertible copy with a blank in its name, a DRM-protected book and a non-Kindle file. One
    // failure makes the exit status 1 while the others still run, and each input gets exactly one
    // stdout line.
    const int code = Run({"--timings", "--output-dir", out.path() + "/epub", out.path() + "/My Book.azw",
                          Data("drm.azw"), out.path() + "/notes.txt"});
    EXPECT_EQ(code, 1);
    const QStringList lines = stdoutText.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(out.path() + "/My Book.azw: Finished")) << stdoutText.toStdString();
    EXPECT_TRUE(lines.contains(Data("drm.azw") + ": Failed: the book is DRM-protected")) << stdoutText.toStdString();
    EXPECT_TRUE(lines.contains(out.path() + "/notes.txt: Failed: not a Kindle book (.azw, .azw3, .azw4, .mobi, .prc)"));
    EXPECT_EQ(lines.size(), 3);
    EXPECT_TRUE(QFile::exists(out.path() + "/epub/My Book.epub"));
    // --timings writes one line per pipeline stage to stderr, and every stage named here must
    // appear.
    for (const char* stage :
         {"timing mobi2html ", "timing html2pdf ", "timing pdftohtml ", "timing split ", "timing check "})
        EXPECT_TRUE(stderrText.contains(stage)) << stage;

    // Again: kept without --overwrite (a success), replaced with it.
    EXPECT_EQ(Run({"--output-dir", out.path() + "/epub", out.path() + "/My Book.azw"}), 0);
    // A skipped book still counts as success (exit 0); its line names the existing target and the
    // option that would replace it.
    EXPECT_EQ(stdoutText,
              out.path() + "/My Book.azw: Skipped: " + out.path()
                  + "/epub/My Book.epub exists (--overwrite replaces it)\n");
    EXPECT_EQ(Run({"--overwrite", "--output-dir", out.path() + "/epub", out.path() + "/My Book.azw"}), 0);
    EXPECT_EQ(stdoutText, out.path() + "/My Book.azw: Finished\n");
}

TEST_F(ConvertCli, EveryKindOfKindleBookOnBothRoutes)
{
    // A KF8-only book as .azw3, a MOBI 6 one as .mobi, another as .PRC; a
    // KFX and a Topaz book keep their own refusals under a Kindle name.
    const std::pair<const char*, const char*> books[]
        = {{"kf8only.azw", "a.azw3"}, {"mobi7.azw", "b.mobi"}, {"toc.azw", "c.PRC"}};
    QStringList paths;
    // The copies take Kindle extensions, one of them in upper case, so recognition does not depend
    // on letter case.
    for (const auto& [fixture, name] : books) {
        ASSERT_TRUE(QFile::copy(Data(fixture), out.path() + "/" + name));
        paths << out.path() + "/" + name;
    }
    // Just leading bytes and padding, enough for the converter to recognise each kind and refuse
    // it. The literal is split after \xea because a hex escape would otherwise swallow the
    // following hex digit D.
    const std::pair<const char*, QByteArray> refused[] = {{"kfx.azw3",
                                                           "\xea"
                                                           "DRMION\xee"
                                                               + QByteArray(100, '\0')},
                                                          {"topaz.mobi", "TPZ0" + QByteArray(100, '\0')}};
    for (const auto& [name, bytes] : refused) {
        QFile file(out.path() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Both layouts must convert all three books with two jobs and give exactly a.epub, b.epub and
    // c.epub, each passing the EPUB checker with no errors or warnings.
    for (const char* layout : {"pages", "reflow"}) {
        SCOPED_TRACE(layout);
        const QString epub = out.path() + "/" + layout;
        EXPECT_EQ(Run(QStringList{"--layout", layout, "--jobs", "2", "--output-dir", epub} + paths), 0)
            << stdoutText.toStdString();
        QStringList names = QDir(epub).entryList({"*.epub"}, QDir::Files);
        EXPECT_EQ(names, (QStringList{"a.epub", "b.epub", "c.epub"}));
        for (const QString& name : names) {
            QProcess check;
            // The checker runs as a Java jar, and its verdict is searched for in stdout and stderr
            // together.
            check.start("java", {"-jar", EpubCheckJar(), epub + "/" + name});
            ASSERT_TRUE(check.waitForFinished(300000));
            const QByteArray report = check.readAllStandardOutput() + check.readAllStandardError();
            EXPECT_EQ(check.exitCode(), 0) << report.constData();
            EXPECT_TRUE(report.contains("No errors or warnings detected")) << name.toStdString() << report.constData();
        }
    }
    // With one job the two refusals come in argument order, so lines[0] and lines[1] can be
    // checked by position.
    EXPECT_EQ(Run({"--jobs", "1", "--output-dir", out.path() + "/refused", out.path() + "/kfx.azw3",
                   out.path() + "/topaz.mobi"}),
              1);
    const QStringList lines = stdoutText.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << stdoutText.toStdString();
    EXPECT_TRUE(lines[0].startsWith(out.path() + "/kfx.azw3: Failed: ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains("KFX book")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(out.path() + "/topaz.mobi: Failed: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("Topaz book")) << lines[1].toStdString();

    // a.azw and a.mobi beside each other make one a.epub: the first writes it.
    QDir().mkpath(out.path() + "/same");
    QFile::copy(Data("toc.azw"), out.path() + "/same/a.azw");
    QFile::copy(Data("mobi7.azw"), out.path() + "/same/a.mobi");
    // No --output-dir, so both books map to the same a.epub beside them. The first in argument
    // order writes it; the second fails naming that target.
    EXPECT_EQ(Run({"--layout", "reflow", out.path() + "/same/a.azw", out.path() + "/same/a.mobi"}), 1);
    EXPECT_EQ(stdoutText,
              out.path() + "/same/a.azw: Finished\n" + out.path()
                  + "/same/a.mobi: Failed: another book of this run was written to " + out.path() + "/same/a.epub\n");
}

// A print replica is its printed pages: its PDF goes through the page route's
// own steps (no HTML, no renderer) on both routes, the reflow route saying so,
// with the header's metadata and cover; a replica whose PDF is broken fails.
TEST_F(ConvertCli, PrintReplicaKeepsItsPrintedPagesOnBothRoutes)
{
    // On both layouts the replica goes through pdftohtml but never html2pdf. Only the reflow run
    // prints the notice that the book is converted as pages.
    for (const char* layout : {"pages", "reflow"}) {
        SCOPED_TRACE(layout);
        const QString epub = out.path() + "/" + layout + "/replica.epub";
        EXPECT_EQ(
            Run({"--timings", "--layout", layout, "--output-dir", out.path() + "/" + layout, Data("replica.azw4")}), 0);
        EXPECT_EQ(stdoutText, Data("replica.azw4") + ": Finished\n");
        EXPECT_TRUE(stderrText.contains("timing pdftohtml ")) << stderrText.toStdString();
        EXPECT_FALSE(stderrText.contains("timing html2pdf ")) << stderrText.toStdString();
        EXPECT_EQ(stderrText.contains("replica.azw4: the book is a print replica, which keeps its printed pages: it is "
                                      "converted as pages"),
                  QByteArray(layout) == "reflow")
            << stderrText.toStdString();

        // The package metadata comes from the book's header: title, creator, publisher and a cover
        // entry named cover-png. No other publisher name may appear.
        const QByteArray opf = Unzip(epub, "OEBPS/oebps.opf");
        EXPECT_TRUE(opf.contains(">Garden Birds</dc:title>")) << opf.constData();
        EXPECT_TRUE(opf.contains(">Hester Wren</dc:creator>"));
        EXPECT_TRUE(opf.contains(">Hedgerow Press</dc:publisher>"));
        EXPECT_FALSE(opf.contains("Print Shop"));
        EXPECT_TRUE(opf.contains("content=\"cover-png\" name=\"cover\""));
        QFile cover(Data("sources/replica/cover.png"));
        ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
        // The packed cover must equal the source image byte for byte.
        EXPECT_EQ(Unzip(epub, "OEBPS/cover.png"), cover.readAll());
        // Every page's text and its picture, and the PDF's outline as contents.
        const QByteArray pages = Unzip(epub, "OEBPS/part0.html");
        for (const char* text : {"1 Watching birds", "Figure 1. The robin", "14 cm", "Seeds in winter", "book-1_1.png"})
            EXPECT_TRUE(pages.contains(text)) << text;
        const QByteArray ncx = Unzip(epub, "OEBPS/oebps.ncx");
        for (const char* entry : {"1.1 What to take", "2.2 Blackbird", "3 Feeding"})
            EXPECT_TRUE(ncx.contains(entry)) << entry;
        QProcess check;
        check.start("java", {"-jar", EpubCheckJar(), epub});
        ASSERT_TRUE(check.waitForFinished(300000));
        const QByteArray report = check.readAllStandardOutput() + check.readAllStandardError();
        EXPECT_TRUE(report.contains("No errors or warnings detected")) << report.constData();
    }

    QFile book(Data("replica.azw4"));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    const QByteArray bytes = book.readAll();
    // The embedded PDF is found by its header marker. Bytes from 9 past it up to 9000 are flipped
    // by XOR, so the header still reads but the body does not. This needs the marker to be present
    // and at least 9000 bytes to follow it.
    const qsizetype pdf = bytes.indexOf("%PDF-");
    // Its PDF unreadable past the header: the PDF step says why.
    QByteArray garbled = bytes;
    for (qsizetype i = pdf + 9; i < pdf + 9000; ++i)
        garbled[i] = char(garbled[i] ^ 0x55);
    QFile broken(out.path() + "/broken.azw4");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(garbled);
    broken.close();
    // The PDF step reports the failure, and no EPUB is left behind.
    EXPECT_EQ(Run({"--output-dir", out.path() + "/broken", out.path() + "/broken.azw4"}), 1);
    EXPECT_TRUE(stdoutText.startsWith(out.path() + "/broken.azw4: Failed: pdftohtml")) << stdoutText.toStdString();
    EXPECT_FALSE(QFile::exists(out.path() + "/broken/broken.epub"));
}

TEST_F(ConvertCli, BesideTheSourceByDefault)
{
    // Without --output-dir the EPUB goes beside the source under the same base name.
    QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
    EXPECT_EQ(Run({out.path() + "/book.azw"}), 0) << stdoutText.toStdString();
    EXPECT_TRUE(QFile::exists(out.path() + "/book.epub"));
}

TEST_F(ConvertCli, OneBookPerSourceAndOneSourcePerTarget)
{
    // The same book twice (once through a link) is converted once; another
    // book of the same name, from another folder, does not replace it.
    QDir().mkpath(out.path() + "/a");
    QDir().mkpath(out.path() + "/b");
    // The b folder holds a different sample book under the same name. a/book.azw is given three
    // ways: plain, through "..", and through a symbolic link. It must convert once, while
    // b/book.azw must not take the target.
    QFile::copy(Data("toc.azw"), out.path() + "/a/book.azw");
    QFile::copy(Data("nonlatin.azw"), out.path() + "/b/book.azw");
    QFile::link(out.path() + "/a/book.azw", out.path() + "/link.azw");
    const QString epub = out.path() + "/epub";
    for (const char* replace : {"--skip-existing", "--overwrite"}) {
        SCOPED_TRACE(replace);
        // The output folder is cleared, so each replace mode starts without a target; even
        // --overwrite must refuse the second source.
        QDir(epub).removeRecursively();
        EXPECT_EQ(Run({replace, "--output-dir", epub, out.path() + "/a/book.azw", out.path() + "/a/../a/book.azw",
                       out.path() + "/link.azw", out.path() + "/b/book.azw"}),
                  1);
        EXPECT_EQ(stdoutText,
                  out.path() + "/a/book.azw: Finished\n" + out.path()
                      + "/b/book.azw: Failed: another book of this run was written to " + epub + "/book.epub\n");
        EXPECT_EQ(QDir(epub).entryList(QDir::Files), QStringList{"book.epub"});
    }
}

TEST_F(ConvertCli, EachBookWhoseNameIsNotUtf8FailsWithThatReason)
{
    // Such names cannot be opened by name: each says so, none vanishes
    // behind another that reads the same once decoded.
    for (const char* name : {"/caf\xe9.azw", "/caf\xe8.azw"}) {
        QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
        ASSERT_EQ(::rename(QFile::encodeName(out.path() + "/book.azw").constData(),
                           (QFile::encodeName(out.path()) + name).constData()),
                  0);
    }
    // The shell expands the glob into the raw byte names and execs the converter with them; "$0"
    // is the program and "$1" the folder.
    process.start("/bin/sh", {"-c", "exec \"$0\" \"$1\"/caf*.azw", Program(), out.path()});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(": Failed: the file name is not valid UTF-8")) << line.toStdString();
}

TEST_F(ConvertCli, ControlCharactersOfANameNeverReachTheOutput)
{
    // A newline would forge a line of its own, an escape would drive the
    // terminal.
    const QString book = out.path() + "/a\nb.azw: Finished\n\x1b[2Jc.azw";
    QFile::copy(Data("toc.azw"), book);
    EXPECT_EQ(Run({"--output-dir", out.path() + "/epub", book}), 0);
    EXPECT_EQ(stdoutText, out.path() + "/a?b.azw: Finished??[2Jc.azw: Finished\n");
    EXPECT_TRUE(QFile::exists(out.path() + "/epub/a\nb.azw: Finished\n\x1b[2Jc.epub"));
}

TEST_F(ConvertCli, AnOutputFolderIsMadeWhenMissing)
{
    // A missing output folder is made together with its parents.
    QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
    EXPECT_EQ(Run({"--output-dir", out.path() + "/new/deep", out.path() + "/book.azw"}), 0) << stdoutText.toStdString();
    EXPECT_TRUE(QFile::exists(out.path() + "/new/deep/book.epub"));

    // One that cannot be made is said once, and each book fails at once.
    QFile::copy(Data("toc.azw"), out.path() + "/file");
    // A regular file stands where a parent folder must go, so the folder cannot be made. Stderr
    // says so once, and the book's line gives the reason.
    EXPECT_EQ(Run({"--output-dir", out.path() + "/file/sub", out.path() + "/book.azw"}), 1);
    EXPECT_TRUE(stderrText.contains("cannot make the output folder " + out.path() + "/file/sub"))
        << stderrText.toStdString();
    EXPECT_EQ(stdoutText,
              out.path() + "/book.azw: Failed: cannot write into " + out.path() + "/file/sub: no such folder\n");
}

TEST_F(ConvertCli, InterruptStopsTheRunCleanly)
{
    // Ctrl-C, and a closed terminal: the tools run in a group of their own
    // and would outlive a program that just died.
    for (const int sig : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Each signal starts from a fresh folder with four copies of one book. The signal is sent
        // 700 ms after start, while books are meant to be in progress.
        QDir(out.path()).removeRecursively();
        QDir().mkpath(out.path());
        QStringList books;
        for (int i = 0; i < 4; ++i) {
            const QString book = out.path() + QStringLiteral("/b%1.azw").arg(i);
            QFile::copy(Data("basic.azw"), book);
            books << book;
        }
        process.start(Program(), QStringList{"--output-dir", out.path()} + books);
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(700);
        kill(static_cast<pid_t>(process.processId()), sig);
        ASSERT_TRUE(process.waitForFinished(60000)) << "the run did not end after the signal";
        // The converter must catch the signal and exit by itself with status 1, not be ended by
        // it.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the signal, not by itself";
        EXPECT_EQ(process.exitCode(), 1);
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(text.contains(": Stopped")) << text.toStdString();
        // Whatever was written is a whole book; nothing half-made is left.
        for (const QString& name : QDir(out.path()).entryList(QDir::Files)) {
            EXPECT_TRUE(name.endsWith(".azw") || name.endsWith(".epub")) << name.toStdString();
            if (name.endsWith(".epub")) {
                EXPECT_TRUE(text.contains(QFileInfo(name).completeBaseName() + ".azw: Finished"));
            }
        }
        EXPECT_TRUE(QDir(cache.path() + "/Corvid").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(ConvertCli, TwoRunsAtOnceNeverReplaceEachOthersBook)
{
    // The first run is held in its PDF step until the second has written the
    // same target; without --overwrite the first must then keep that book.
    QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
    const QString go = out.path() + "/go";
    // The replacement html2pdf polls every tenth of a second for the go file, then execs the real
    // tool. This holds the first run in its PDF step for as long as the test likes.
    const QString slow = ProgramWith("html2pdf",
                                     "while [ ! -e '" + go.toUtf8()
                                         + "' ]; do sleep 0.1; done\n"
                                           "exec '" TAVISTEL_TOOL_DIR "/html2pdf' \"$@\"\n");
    QProcess first;
    first.setProcessEnvironment(process.processEnvironment());
    first.start(slow, {"--output-dir", out.path() + "/epub", out.path() + "/book.azw"});
    ASSERT_TRUE(first.waitForStarted());
    // While the first run is held, a second run converts another book, and its EPUB is renamed
    // onto the shared target. The target thus appears from outside the first run.
    EXPECT_EQ(Run({"--output-dir", out.path() + "/epub", Data("basic.azw")}), 0) << stdoutText.toStdString();
    ASSERT_TRUE(QFile::rename(out.path() + "/epub/basic.epub", out.path() + "/epub/book.epub"));
    const QByteArray secondBook = [&] {
        QFile f(out.path() + "/epub/book.epub");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Creating the go file releases the first run. It must refuse to replace the book written
    // meanwhile, exit with 1 and leave no temporary file; hidden entries are listed too.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first.waitForFinished(300000));
    EXPECT_EQ(first.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(first.readAllStandardOutput()),
              out.path() + "/book.azw: Failed: " + out.path()
                  + "/epub/book.epub was written by another program meanwhile; it is kept\n");
    QFile f(out.path() + "/epub/book.epub");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), secondBook);
    EXPECT_EQ(QDir(out.path() + "/epub").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"book.epub"});
}

TEST_F(ConvertCli, OverwriteReplacesALinkAtTheTargetNeverWritesThroughIt)
{
    // Three kinds of existing target: a symbolic link to an unrelated file, a symbolic link back
    // to the source, and a hard link to the source. Only the first may be replaced, and then the
    // link itself goes, never the file it points at.
    const QString book = out.path() + "/book.azw";
    const QString target = out.path() + "/book.epub";
    const QString other = out.path() + "/notes.txt";
    const struct {
        const char* name;
        QString linkTo;
        QString line; // what the run says
    } cases[] = {
        {"link to another file", other, book + ": Finished\n"},
        {"link to the book itself", book, book + ": Failed: " + target + " is the book itself\n"},
        {"hard link to the book", {}, book + ": Failed: " + target + " is the book itself\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& path : {book, target, other})
            QFile::remove(path);
        QFile::copy(Data("toc.azw"), book);
        QFile n(other);
        ASSERT_TRUE(n.open(QIODevice::WriteOnly));
        n.write("my notes");
        n.close();
        // An empty linkTo selects the hard link, made with POSIX link because QFile::link makes a
        // symbolic one.
        if (c.linkTo.isEmpty()) {
            ASSERT_EQ(::link(QFile::encodeName(book).constData(), QFile::encodeName(target).constData()), 0);
        } else {
            ASSERT_TRUE(QFile::link(c.linkTo, target));
        }

        // The expected status follows the expected line: 0 when it ends in Finished, 1 otherwise.
        EXPECT_EQ(Run({"--overwrite", book}), c.line.endsWith("Finished\n") ? 0 : 1);
        EXPECT_EQ(stdoutText, c.line);
        QFile source(book);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile original(Data("toc.azw"));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // In every case the source and the unrelated file keep their bytes.
        EXPECT_EQ(source.readAll(), original.readAll()) << "the book is intact";
        QFile notes(other);
        ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
        EXPECT_EQ(notes.readAll(), QByteArray("my notes"));
        if (c.line.endsWith("Finished\n")) {
            EXPECT_FALSE(QFileInfo(target).isSymLink()) << "the link itself was replaced";
        }
    }
}

TEST_F(ConvertCli, ANewBookGetsTheModeTheUmaskGives)
{
    QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
    // The shell sets the umask and then execs the converter. A new file's bits are 0666 with the
    // mask removed: 077 gives 0600 and 022 gives 0644.
    for (const auto& [mask, mode] : {std::pair{"077", 0600}, std::pair{"022", 0644}}) {
        SCOPED_TRACE(mask);
        QFile::remove(out.path() + "/book.epub");
        process.start(
            "/bin/sh",
            {"-c", QStringLiteral("umask %1; exec \"$0\" \"$1\"").arg(mask), Program(), out.path() + "/book.azw"});
        ASSERT_TRUE(process.waitForFinished(300000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardOutput().constData();
        struct stat info;
        ASSERT_EQ(stat(QFile::encodeName(out.path() + "/book.epub").constData(), &info), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode));
    }
}

TEST_F(ConvertCli, AnOutputFolderNameThatIsNotUtf8IsRefused)
{
    // Decoded, the name would be another folder's: nothing is written.
    QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
    // printf turns the octal escape into a raw byte, so the folder name reaches the converter
    // undecodable. It must be refused as a usage error, exit 2, before anything is made.
    process.start(
        "/bin/sh",
        {"-c", "exec \"$0\" --output-dir \"$(printf '%s/caf\\351' \"$1\")\" \"$1/book.azw\"", Program(), out.path()});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains("the --output-dir folder name is not valid UTF-8"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"book.azw"});
}

TEST_F(ConvertCli, AReadOnlyDiskSaysSo)
{
    // A folder of its own mount namespace, mounted read-only for this run.
    QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
    const QString folder = out.path() + "/ro";
    QDir().mkpath(folder);
    // unshare -m gives the shell its own mount namespace, where a read-only tmpfs covers the
    // folder for this run only; exit 77 marks a failed mount.
    process.start("unshare",
                  {"-m", "/bin/sh", "-c",
                   "mount -t tmpfs -o ro none \"$1\" || exit 77; exec \"$0\" "
                   "--output-dir \"$1\" \"$2\"",
                   Program(), folder, out.path() + "/book.azw"});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray errors = process.readAllStandardError();
    // The test is skipped when private mounts are not possible here: the script's 77, unshare
    // failing to start, or unshare's own error message.
    if (process.exitCode() == 77 || process.error() == QProcess::FailedToStart || errors.startsWith("unshare:"))
        GTEST_SKIP() << "no private mounts here: " << errors.constData();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              out.path() + "/book.azw: Failed: cannot write into " + folder + ": read-only file system\n");
}

TEST_F(ConvertCli, TwoAtOnceAFailingBookKeepsItsReasonTheOthersFinish)
{
    QStringList books;
    // Four books with two jobs: the DRM book fails with its own reason while the other three
    // finish. The lines are sorted because jobs running side by side finish in varying order.
    for (const char* name : {"basic", "drm", "toc", "nonlatin"}) {
        QFile::copy(Data(QString(name) + ".azw"), out.path() + "/" + name + ".azw");
        books << out.path() + "/" + name + ".azw";
    }
    EXPECT_EQ(Run(QStringList{"--jobs", "2", "--output-dir", out.path() + "/epub"} + books), 1);
    QStringList lines = stdoutText.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(
        lines,
        (QStringList{out.path() + "/basic.azw: Finished", out.path() + "/drm.azw: Failed: the book is DRM-protected",
                     out.path() + "/nonlatin.azw: Finished", out.path() + "/toc.azw: Finished"}))
        << stdoutText.toStdString();
    // Only the three EPUBs remain, with no hidden temporary files.
    EXPECT_EQ(QDir(out.path() + "/epub").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"basic.epub", "nonlatin.epub", "toc.epub"}));
}

TEST_F(ConvertCli, CtrlCStopsBothRunningBooks)
{
    const QString pids = out.path() + "/pids";
    QDir().mkpath(pids);
    // Each replacement tool writes its shell pid into a file named by that pid, then execs sleep.
    // The file thus names the very process that must later be gone.
    const QString program = ProgramWith("html2pdf", "echo $$ > '" + pids.toUtf8() + "/'$$\nexec sleep 60\n");
    QStringList books;
    for (int i = 0; i < 3; ++i) {
        books << out.path() + QStringLiteral("/b%1.azw").arg(i);
        QFile::copy(Data("toc.azw"), books.last());
    }
    process.start(program, QStringList{"--jobs", "2", "--output-dir", out.path()} + books);
    ASSERT_TRUE(process.waitForStarted());
    // Waits up to 30 seconds (600 × 50 ms) for two tools to be running, which shows two books
    // converting at once.
    for (int i = 0; i < 600 && QDir(pids).entryList(QDir::Files).size() < 2; ++i)
        QThread::msleep(50);
    const QStringList tools = QDir(pids).entryList(QDir::Files);
    ASSERT_EQ(tools.size(), 2) << "two books convert at once";
    kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    // All three books report Stopped, including the third, which had not started.
    EXPECT_EQ(lines, (QStringList{books[0] + ": Stopped", books[1] + ": Stopped", books[2] + ": Stopped"}));
    for (const QString& tool : tools)
        EXPECT_NE(kill(tool.toInt(), 0), 0) << "tool " << tool.toStdString() << " is left running";
    EXPECT_TRUE(QDir(out.path()).entryList({"*.epub"}, QDir::Files | QDir::Hidden).isEmpty());
    // No partial EPUB and no hidden working file with the converter's prefix remain.
    EXPECT_TRUE(QDir(out.path()).entryList({".tavistel-*"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(cache.path() + "/Corvid").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ConvertCli, TwoAtOnceTheSameTargetIsStillRefusedWhateverEndsFirst)
{
    // The earlier book is the slow one: the later, of the same name, must
    // still not take its target.
    QDir().mkpath(out.path() + "/a");
    QDir().mkpath(out.path() + "/b");
    QFile::copy(Data("basic.azw"), out.path() + "/a/book.azw");
    QFile::copy(Data("toc.azw"), out.path() + "/b/book.azw");
    // The replacement sleeps three seconds only for input containing the first book's text. The
    // earlier book therefore finishes last, and the later one of the same name must still be
    // refused.
    const QString program = ProgramWith("html2pdf",
                                        "grep -q 'Lantern Keeper' \"$1\" && sleep 3\n"
                                        "exec '" TAVISTEL_TOOL_DIR "/html2pdf' \"$@\"\n");
    const QString epub = out.path() + "/epub";
    process.start(program,
                  {"--jobs", "2", "--output-dir", epub, out.path() + "/a/book.azw", out.path() + "/b/book.azw"});
    ASSERT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()),
              out.path() + "/a/book.azw: Finished\n" + out.path()
                  + "/b/book.azw: Failed: another book of this run was written to " + epub + "/book.epub\n");
    // The target holds the first book, recognised by the title in its package file.
    EXPECT_TRUE(Unzip(epub + "/book.epub", "OEBPS/oebps.opf").contains("The Lantern Keeper"));
}

TEST_F(ConvertCli, ToolsDieWithAKilledConverter)
{
    // kill -9 and a core-dumping signal give the program no chance to stop
    // its tools: the launcher sees it gone and ends them.
    for (const int sig : {SIGKILL, SIGQUIT}) {
        SCOPED_TRACE(sig);
        // ProgramWith rewrites the replacement each pass, aiming it at this signal's pid file.
        const QString pidFile = out.path() + QStringLiteral("/tool%1").arg(sig);
        const QString program = ProgramWith("html2pdf", "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
        QFile::copy(Data("toc.azw"), out.path() + "/book.azw");
        // No core file for SIGQUIT.
        process.start("/bin/sh",
                      {"-c", "ulimit -c 0; exec \"$0\" --output-dir \"$1\" \"$2\"", program, out.path() + "/epub",
                       out.path() + "/book.azw"});
        ASSERT_TRUE(process.waitForStarted());
        pid_t tool = 0;
        // Polls up to 30 seconds for the tool to record its pid.
        for (int i = 0; i < 600 && tool <= 0; ++i) {
            QThread::msleep(50);
            QFile f(pidFile);
            if (f.open(QIODevice::ReadOnly))
                tool = f.readAll().trimmed().toInt();
        }
        ASSERT_GT(tool, 0) << "the tool never started";
        // The signal goes to the shell's pid, which exec handed to the converter.
        kill(static_cast<pid_t>(process.processId()), sig);
        ASSERT_TRUE(process.waitForFinished(10000));
        bool gone = false;
        // Allows up to five seconds for the tool to end. A survivor is killed here so it does not
        // outlive the test.
        for (int i = 0; i < 100 && !gone; ++i) {
            QThread::msleep(50);
            gone = kill(tool, 0) != 0;
        }
        EXPECT_TRUE(gone) << "the tool outlived its converter";
        if (!gone)
            kill(tool, SIGKILL);
    }
    // The launchers went with their tools, and the next run, on either
    // route, takes away the working folders the killed runs left.
    QFile::copy(Data("toc.azw"), out.path() + "/next.azw");
    EXPECT_EQ(Run({"--layout", "reflow", "--output-dir", out.path() + "/epub", out.path() + "/next.azw"}), 0);
    EXPECT_EQ(QDir(cache.path() + "/Corvid").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ConvertCli, ACtrlCAfterTheLastBookEndedLeavesTheStatusItsLineSays)
{
    // The book's line goes into a full pipe: the program is held in printing
    // it, after the book has ended and before the run has, and the Ctrl-C
    // comes then. It can stop nothing: the line says "Finished", the status
    // must say so too.
    const QString fifo = out.path() + "/lines";
    // The FIFO is filled until a non-blocking write fails, so it is full and the converter will
    // block writing its line. The reader is opened first because a non-blocking open for writing
    // fails while there is no reader.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    const int filler = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'x');
    qint64 filled = 0;
    for (ssize_t n; (n = write(filler, block.constData(), block.size())) > 0;)
        filled += n;
    // Only the filler's end is closed. The reader stays open, so the converter's stdout, opened on
    // the FIFO, does not block at open.
    close(filler);

    const QString book = out.path() + "/book.azw";
    QFile::copy(Data("reflow_hybrid.azw"), book);
    process.setStandardOutputFile(fifo);
    process.start(Program(), {"--layout", "reflow", "--jobs", "1", book});
    ASSERT_TRUE(process.waitForStarted());
    // The EPUB's existence means the book has ended; the converter is now held printing its line.
    for (int i = 0; i < 600 && !QFile::exists(out.path() + "/book.epub"); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(out.path() + "/book.epub"));
    kill(static_cast<pid_t>(process.processId()), SIGINT);
    QThread::msleep(300); // the program passes the stop on meanwhile

    QByteArray lines;
    char buffer[4096];
    // Drains the FIFO. Data is appended; end of file with the process gone ends the loop;
    // otherwise it waits 20 ms for the process, for at most 3000 turns.
    for (int turns = 0; turns < 3000; ++turns) {
        const ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0)
            lines.append(buffer, n);
        else if (process.state() == QProcess::NotRunning && n == 0)
            break;
        else
            process.waitForFinished(20);
    }
    close(reader);
    // The first bytes read are the filler's, so what follows them is the converter's output:
    // exactly one Finished line, with the status 0 that line implies.
    EXPECT_EQ(lines.mid(filled), book.toUtf8() + ": Finished\n");
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}
