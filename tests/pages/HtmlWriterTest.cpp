/*
 * Tests HtmlWriter, which writes text into numbered part files in one folder, each framed by a
 * header and a footer. The writer keeps a running byte count for the open part, plus the part's
 * name and number. Each test builds a writer, feeds it through Write and StartPart, and closes the
 * last part with FinishPart. It then reads the files back and compares them byte for byte with the
 * expected framing.
 */
#include "pages/HtmlWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An unreadable file yields the "<missing>" marker rather than an empty array, so an absent part
// shows up plainly in the failure message.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The header exactly as it lands on disk, with CRLF line ends and an empty title element.
// PartsCarryTheirTitles swaps that element per part.
const QByteArray kHeaderBytes
    = "<html  xmlns=\"http://www.w3.org/1999/xhtml\">\r\r\n"
      "<head><meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\"/><title></title>"
      "<link href=\"stylesheet.css\" type=\"text/css\" rel=\"stylesheet\"/>\r\n</head><body>\r\n";
const QByteArray kFooterBytes = "</body>\r\n</html>\r\n";

class HtmlWriterTest : public ::testing::Test {
protected:
    // Constructing the writer already starts part0.html, so partBytes begins at the header's size
    // and partName is set before any Write.
    HtmlWriter Make() { return HtmlWriter(dir.path(), HtmlWriter::kPartHeader, HtmlWriter::kPartFooter, 102400); }
    QTemporaryDir dir;
};

TEST_F(HtmlWriterTest, PartBytesAreHeaderTextFooterWithCrLf)
{
    // The byte counts below build on these sizes: 211 for the header, then "abc" (3), then the
    // two-byte letter, the line feed and "z" (4), giving 218.
    EXPECT_EQ(HtmlWriter::kPartHeader.size(), 211);
    EXPECT_EQ(HtmlWriter::kPartFooter.size(), 16);

    // An existing part0.html is replaced, not appended to.
    {
        // A stale part0.html of 5000 bytes is made first, so the exact-content check below proves
        // the writer truncates rather than appends.
        QFile old(dir.filePath("part0.html"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    HtmlWriter writer = Make();
    EXPECT_EQ(writer.partName, "part0.html");
    EXPECT_EQ(writer.partBytes, 211);
    writer.Write("abc");
    writer.Write(QString::fromUtf8("\xC3\xA9") + "\nz");
    EXPECT_EQ(writer.partBytes, 211 + 3 + 4); // U+00E9 is two bytes, LF counted once
    writer.FinishPart();

    const QByteArray bytes = Read(dir.filePath("part0.html"));
    // The line feed inside the text goes to disk as CRLF, though partBytes counted it once, and no
    // UTF-8 byte-order mark precedes the header.
    EXPECT_EQ(bytes, kHeaderBytes + "abc\xC3\xA9\r\nz" + kFooterBytes);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
}

TEST_F(HtmlWriterTest, PartsAreNumberedInDecimal)
{
    HtmlWriter writer = Make();
    // Each pass writes its index and then starts the next part, so parts 0 to 9 end up with one
    // number each and part10 is open and empty; partCount counts that open part too, giving 11.
    for (int i = 1; i <= 10; ++i) {
        writer.Write(QString::number(i - 1));
        writer.StartPart();
    }
    EXPECT_EQ(writer.partName, "part10.html");
    EXPECT_EQ(writer.partCount, 11);
    writer.FinishPart();
    // Each of part0 to part9 holds only its own number between header and footer.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Read(dir.filePath(QStringLiteral("part%1.html").arg(i))),
                  kHeaderBytes + QByteArray::number(i) + kFooterBytes);
    EXPECT_EQ(Read(dir.filePath("part10.html")), kHeaderBytes + kFooterBytes);
}

// The title goes into the header's empty <title> as escaped text, without the characters XML cannot
// hold; no title leaves it empty.
TEST_F(HtmlWriterTest, PartsCarryTheirTitles)
{
    const struct {
        QString title;
        QByteArray element;
    } cases[] = {
        {"", "<title></title>"},
        {"Tom & <Jerry>", "<title>Tom &amp; &lt;Jerry&gt;</title>"},
        {QString::fromUtf8("\x01Gl\xC3\xA4s"), "<title>Gl\xC3\xA4s</title>"},
    };
    // The first title goes to the constructor and the rest to StartPart, so part i carries
    // cases[i]'s title.
    HtmlWriter writer(dir.path(), HtmlWriter::kPartHeader, HtmlWriter::kPartFooter, 102400, cases[0].title);
    for (int i = 1; i < 3; ++i)
        writer.StartPart(cases[i].title);
    writer.FinishPart();
    for (int i = 0; i < 3; ++i) {
        QByteArray expected = kHeaderBytes;
        // Parts differ only in the title element, so each expected file is the plain header with
        // that element swapped in.
        expected.replace("<title></title>", cases[i].element);
        EXPECT_EQ(Read(dir.filePath(QStringLiteral("part%1.html").arg(i))), expected + kFooterBytes) << i;
    }
}

TEST_F(HtmlWriterTest, UnwritableFolderStillCounts)
{
    // The folder does not exist, yet Write still counts: 211 header bytes plus 3 gives 214, and
    // part numbering still advances.
    HtmlWriter writer(dir.filePath("no/such/folder"), HtmlWriter::kPartHeader, HtmlWriter::kPartFooter, 10);
    writer.Write("abc");
    EXPECT_EQ(writer.partBytes, 214);
    writer.StartPart();
    EXPECT_EQ(writer.partName, "part1.html");
    writer.FinishPart();
    // Neither construction nor StartPart creates missing parent folders.
    EXPECT_FALSE(QDir(dir.filePath("no")).exists());
}

} // namespace
