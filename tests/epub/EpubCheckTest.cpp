// Slow (seconds): packs hand-assembled books and runs the reference validator.
#include "PackageFixture.h"

#include "../support/EpubCheck.h"

#include "epub/BookIdentifier.h"
#include "epub/MetaData.h"
#include "epub/TemplateFiles.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// Path of the validator jar, looked up once when the tests load; SetUp skips every test of the
// fixture when no file exists there.
const QString kEpubCheck = EpubCheckJar();

// Wraps an XHTML fragment in the part files' header and footer, with the same mixed CRLF and LF
// line ends. The body goes in unescaped, so the caller must pass markup that is already well
// formed.
QByteArray Part(const QByteArray& body)
{
    // The part files' own header and footer.
    return "<html  xmlns=\"http://www.w3.org/1999/xhtml\">\r\n<head><meta http-equiv=\"Content-Type\" "
           "content=\"text/html;charset=UTF-8\"/><title></title><link href=\"stylesheet.css\" "
           "type=\"text/css\" rel=\"stylesheet\"/>\n</head><body>\n<div>"
        + body + "</div>\n</body></html>\r\n";
}

// Builds the NCX whose dtb:uid carries the book identifier, with one navPoint per part. For parts
// = 3 it writes np0 to np2 with playOrder 1 to 3, pointing at part0.html#p0 to part2.html#p2.
// WriteParts writes those anchors. The title goes in raw, so it must already be valid XML text.
QByteArray Ncx(const QString& identifier, const QByteArray& title, int parts)
{
    QByteArray ncx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n<head>\n"
                     "<meta name=\"dtb:uid\" content=\""
        + identifier.toUtf8()
        + "\"/>\n"
          "<meta name=\"dtb:depth\" content=\"1\"/>\n<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
          "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n"
          "<docTitle><text>"
        + title + "</text></docTitle>\n<navMap>\n";
    for (int i = 0; i < parts; ++i) {
        const QByteArray n = QByteArray::number(i);
        ncx += "<navPoint id=\"np" + n + "\" playOrder=\"" + QByteArray::number(i + 1) + "\"><navLabel><text>Chapter "
            + n + "</text></navLabel><content src=\"part" + n + ".html#p" + n + "\"/></navPoint>\n";
    }
    return ncx + "</navMap>\n</ncx>\n";
}

// Each test builds a content folder through PackageFixture, then packs and validates it with
// external java and zip. SetUp skips the test when java, the jar or zip cannot be found.
class EpubCheckSlowTest : public PackageFixture {
protected:
    void SetUp() override
    {
        PackageFixture::SetUp();
        if (QStandardPaths::findExecutable("java").isEmpty() || !QFile::exists(kEpubCheck))
            GTEST_SKIP() << "java or epubcheck missing";
        if (QStandardPaths::findExecutable("zip").isEmpty())
            GTEST_SKIP() << "zip missing";
    }

    // Packages the content folder as the pipeline does and returns the
    // validator's report; empty when it found nothing to complain about.
    QString PackAndCheck(const QString& stem)
    {
        // The same identifier goes into the NCX dtb:uid and into the substitution table, so the
        // NCX and the package document carry one id.
        const QString identifier = MakeBookIdentifier();
        MetaData meta;
        meta.Extract(contentFolder + "/" + stem + ".html");
        // The part count 3 must match the three files WriteParts writes, or navPoints would lead
        // to missing files.
        Write("oebps.ncx", Ncx(identifier, DecodeTitle(meta), 3));
        SubstitutionTable table = BuildSubstitutions(meta, identifier);
        // PrepareCover is handed the table before Install reads it, so whatever it sets up for the
        // cover is in place when the templates are filled.
        PrepareCover(contentFolder, table);
        QStringList notices;
        // Any text TemplateFiles reports is collected, and the check below fails the test if there
        // is any.
        TemplateFiles files([&](const QString& text) { notices << text; });
        files.Install(table, contentFolder, stem);
        EXPECT_TRUE(WriteOpfMetadata(table, meta, contentFolder));
        EXPECT_TRUE(notices.isEmpty());

        const QString epub = tmp.filePath("book.epub");
        // mimetype first and stored, then the rest.
        EXPECT_EQ(Run("zip", {"-X0", epub, "mimetype"}), 0);
        // -r recurses into the folders, -9 compresses fully, -D leaves out directory entries, and
        // -X drops extra file attributes; this archive is appended after mimetype.
        EXPECT_EQ(Run("zip", {"-Xr9D", epub, "META-INF", "OEBPS"}), 0);
        QString report;
        const int code = Run("java", {"-jar", kEpubCheck, epub}, &report);
        // Warnings are tolerated: a report counts as clean only with exit code 0 and no ERROR or
        // FATAL line.
        const bool clean = code == 0 && !report.contains("ERROR") && !report.contains("FATAL");
        return clean ? QString() : report;
    }

    // The raw title keeps its references, which XML text takes as they are.
    static QByteArray DecodeTitle(const MetaData& meta) { return meta.title.toUtf8(); }

    // Runs a tool in bookFolder with stdout and stderr merged. It returns the exit code, or -1
    // when the tool crashes or has not finished within 120 seconds. Output is read only when a
    // string is passed in.
    int Run(const QString& program, const QStringList& args, QString* output = nullptr)
    {
        QProcess process;
        process.setWorkingDirectory(bookFolder);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
        if (!process.waitForFinished(120000))
            return -1;
        if (output)
            *output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Writes the three parts the NCX names, each holding the anchor its navPoint targets. part1
    // shows book-2_1.png, so every test must also write that picture. part0 carries a UTF-8 é and
    // an escaped ampersand.
    void WriteParts()
    {
        Write("part0.html", Part("<a id=\"p0\"></a><h1>Chapter 0</h1><p>Caf\xc3\xa9 &amp; more</p>\n"));
        Write("part1.html", Part("<a id=\"p1\"></a><p>A picture:</p><img src=\"book-2_1.png\" alt=\"\"/>\n"));
        Write("part2.html", Part("<a id=\"p2\"></a><p>The end.</p>\n"));
    }
};

TEST_F(EpubCheckSlowTest, BookWithCoverPictureAndFullMetadataPasses)
{
    // The main document comes with a cover JPEG and the part picture, and the companion pages and
    // index files sit beside it.
    Write("book.html", DataFile("maindoc/book.html"));
    Write("books.html", "<html>pages</html>");
    Write("book_ind.html", "<html>index</html>");
    Write("book-1_1.jpg", DataFile("maindoc/book-1_1.jpg"));
    Write("book-2_1.png", DataFile("maindoc/book-2_1.png"));
    WriteParts();
    const QString report = PackAndCheck("book");
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
}

TEST_F(EpubCheckSlowTest, BookWithTitleBlockAndNoAuthorOrDatePasses)
{
    // The stem contains a space, so the package files are derived from a name that must survive as
    // a path.
    Write("My Book.html", DataFile("maindoc/bare.html"));
    Write("My Books.html", "<html>pages</html>");
    Write("book-2_1.png", DataFile("maindoc/book-2_1.png"));
    WriteParts();
    const QString report = PackAndCheck("My Book");
    EXPECT_TRUE(report.isEmpty()) << report.toStdString();
}

} // namespace
