/*
 * Tests the picture normaliser in two ways: RewriteImageRefs and NewImageRef work on HTML held in
 * memory, while NormaliseImages works on real files in a temporary folder. From that folder it
 * writes a new_ copy of the HTML beside the original, plus converted pictures. Because Qt cannot
 * write GIF, GifBytes builds GIF files byte by byte and WriteHalfClearGif puts one on disk. The
 * last test uses the shared test_pictures makers for pictures that are converted, scaled or left
 * out with a reason.
 */
#include "tools/fitpictures/ImageNormaliser.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../support/TestPictures.h"

#include <algorithm>

namespace {

// Qt reads GIF but cannot write it: a small writer for 256-colour pictures
// whose LZW stream holds one code per pixel (a clear code every 250 codes
// keeps the code size at 9 bits). Colour index 0 is transparent.
QByteArray GifBytes(int width, int height, const QList<QRgb>& palette, const QList<uchar>& pixels)
{
    QByteArray out("GIF89a");
    auto word = [&out](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    word(width);
    word(height);
    out.append(char(0xF7)).append(char(0)).append(char(0));
    // The colour table always has 256 entries of three bytes each; indexes past the given palette
    // are filled with black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    out.append("\x21\xF9\x04\x01\x00\x00\x00\x00", 8);
    out.append(char(0x2C));
    // The single image covers the whole canvas from its top-left corner.
    word(0);
    word(0);
    word(width);
    word(height);
    // Minimum code size 8 makes 256 the clear code and 257 the end code, the two values the code
    // lambda sends besides pixel indexes.
    out.append(char(0)).append(char(8));

    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Packs 9-bit codes least significant bit first. For example, clear (256) leaves bits 0x100
    // and count 9, so it writes 0x00 and keeps 1 bit; pixel 0 then brings count to 10, so it
    // writes 0x01 and keeps 2.
    auto code = [&](int c) {
        bits |= quint32(c) << count;
        count += 9;
        while (count >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        // Because i starts at 0, the stream always opens with a clear code.
        if (i % 250 == 0)
            code(256);
        code(pixels[i]);
    }
    code(257);
    // The last partial byte is written so the end code is not cut. A 20 x 10 picture sends 1 + 200
    // + 1 codes, which is 1818 bits or 228 bytes.
    if (count > 0)
        data.append(char(bits & 0xff));
    // Data goes out in sub-blocks of at most 255 bytes, each led by its length.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        out.append(char(block.size())).append(block);
    }
    // A zero-length sub-block ends the image data, and 0x3B ends the file.
    out.append(char(0)).append(char(0x3B));
    return out;
}

// 20 x 10: the left half transparent, the right half red.
void WriteHalfClearGif(const QString& path)
{
    // Pixels are row-major, so index 0 (transparent) fills columns 0 to 9 of every row and index 1
    // (red) fills columns 10 to 19.
    QList<uchar> pixels;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            pixels.append(x < 10 ? 0 : 1);
    // Creates any folders the path needs, such as book/img or book/bilder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open returns from this helper only, so the caller goes on; the QImage check after
    // the first write catches a broken file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GifBytes(20, 10, {qRgb(0, 0, 0), qRgb(255, 0, 0)}, pixels));
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, so the comparison fails instead of the test
    // stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// listed holds the references RewriteImageRefs reports in the order found, with repeats kept,
// exactly as they were written, backslashes included.
struct RewriteCase {
    const char* name;
    QByteArray html;
    QByteArray expected;
    QList<QByteArray> listed;
};

} // namespace

// Only a double-quoted lower-case src whose value ends in .gif or .GIF is rewritten. The new value
// puts __ before the file name, ends in .jpg and uses forward slashes. Values that leave the
// folder, name an address, are not valid UTF-8 or never close stay as written, and an empty value
// does not stop the search.
TEST(ImageNormaliser, RewritesOnlyLocalGifReferences)
{
    const RewriteCase cases[] = {
        {"upper-case extension", R"(<img src="img/a.GIF">)", R"(<img src="img/__a.jpg">)", {"img/a.GIF"}},
        {"bare name", R"(<img src="pic01.gif"/>)", R"(<img src="__pic01.jpg"/>)", {"pic01.gif"}},
        {"png untouched", R"(<img src="img/a.png">)", R"(<img src="img/a.png">)", {}},
        {"upper-case attribute", R"(<img SRC="img/a.gif">)", R"(<img SRC="img/a.gif">)", {}},
        {"single quotes", R"(<img src='img/a.gif'>)", R"(<img src='img/a.gif'>)", {}},
        {"mixed-case extension", R"(<img src="a.Gif">)", R"(<img src="a.Gif">)", {}},
        {"gif not at the end", R"(<img src="x.gifs/a.png">)", R"(<img src="x.gifs/a.png">)", {}},
        {"twice",
         R"(<img src="a.gif"><img src="a.gif">)",
         R"(<img src="__a.jpg"><img src="__a.jpg">)",
         {"a.gif", "a.gif"}},
        {"backslash folder", R"(<img src="img\a.gif">)", R"(<img src="img/__a.jpg">)", {"img\\a.gif"}},
        {"UTF-8 name",
         "<img src=\"bilder/\xc3\xa4.gif\">",
         "<img src=\"bilder/__\xc3\xa4.jpg\">",
         {"bilder/\xc3\xa4.gif"}},
        {"invalid UTF-8", "<img src=\"\xff.gif\">", "<img src=\"\xff.gif\">", {}},
        {"parent folder", R"(<img src="../a.gif">)", R"(<img src="../a.gif">)", {}},
        {"encoded parent folder", R"(<img src="%2e%2e/a.gif">)", R"(<img src="%2e%2e/a.gif">)", {}},
        {"absolute path", R"(<img src="/etc/a.gif">)", R"(<img src="/etc/a.gif">)", {}},
        {"web address", R"(<img src="http://example.com/a.gif">)", R"(<img src="http://example.com/a.gif">)", {}},
        {"file address", R"(<img src="file:///tmp/a.gif">)", R"(<img src="file:///tmp/a.gif">)", {}},
        {"unclosed value", R"(<img src="a.gif)", R"(<img src="a.gif)", {}},
        {"empty value then gif", R"(<img src=""><img src="b.gif">)", R"(<img src=""><img src="__b.jpg">)", {"b.gif"}},
    };
    for (const RewriteCase& c : cases) {
        QByteArray html = c.html;
        // A fresh list per case keeps one case's references out of the next case's comparison.
        QList<QByteArray> list;
        RewriteImageRefs(html, list);
        EXPECT_EQ(html, c.expected) << c.name;
        EXPECT_EQ(list, c.listed) << c.name;
    }
}

// Unlike the rewritten HTML, NewImageRef keeps the .gif ending; it only adds __ before the last
// part and turns backslashes into slashes.
TEST(ImageNormaliser, NewImageRefKeepsTheFolder)
{
    EXPECT_EQ(NewImageRef("images/pic01.gif"), QByteArray("images/__pic01.gif"));
    EXPECT_EQ(NewImageRef("pic01.gif"), QByteArray("__pic01.gif"));
    EXPECT_EQ(NewImageRef("a\\b\\c.gif"), QByteArray("a/b/__c.gif"));
}

TEST(ImageNormaliser, WritesCopyAndJpegPictures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // The new name __a.jpg does not carry over the upper-case ending.
    WriteHalfClearGif(root + "/book/img/a.GIF"); // spelled upper case on disk
    WriteHalfClearGif(root + QString::fromUtf8("/book/bilder/\xc3\xa4 b.gif"));
    // It lies one folder above book.html, reached only through ../outside.gif, so the last checks
    // can show that nothing is made for it.
    WriteHalfClearGif(root + "/outside.gif");
    QImage check(root + "/book/img/a.GIF");
    ASSERT_FALSE(check.isNull()) << "the test's GIF writer is broken";

    const QString htmlPath = root + "/book/book.html";
    {
        QFile html(htmlPath);
        ASSERT_TRUE(html.open(QIODevice::WriteOnly));
        // Mixed line ends: the copy must come back with \r\n after every line, and an existing
        // \r\n must not become \r\r\n.
        html.write("<p>\n<img src=\"img/a.GIF\">\r\n<img src=\"bilder/\xc3\xa4%20b.gif\">\n"
                   "<img src=\"../outside.gif\"><img src=\"missing.gif\">\n");
    }

    const QString copy = NormaliseImages(htmlPath);
    ASSERT_EQ(copy, root + "/book/new_book.html");
    // The %20 stays encoded in the reference even though the file on disk has a space. missing.gif
    // is still renamed, although no picture is written for it.
    EXPECT_EQ(ReadAll(copy),
              QByteArray("<p>\r\n<img src=\"img/__a.jpg\">\r\n<img src=\"bilder/__\xc3\xa4%20b.jpg\">\r\n"
                         "<img src=\"../outside.gif\"><img src=\"__missing.jpg\">\r\n"));

    const QImage jpeg(root + "/book/img/__a.jpg");
    ASSERT_FALSE(jpeg.isNull());
    EXPECT_EQ(jpeg.size(), QSize(20, 10));
    // (2, 5) lies in the transparent left half and (17, 5) in the red right half; the loose bounds
    // allow for JPEG loss.
    const QColor clear = jpeg.pixelColor(2, 5);
    const QColor red = jpeg.pixelColor(17, 5);
    EXPECT_GT(clear.red(), 240);
    EXPECT_GT(clear.green(), 240) << "transparent areas must become white";
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);

    EXPECT_TRUE(QFile::exists(root + QString::fromUtf8("/book/bilder/__\xc3\xa4 b.jpg")));
    EXPECT_FALSE(QFile::exists(root + "/__outside.jpg"));
    EXPECT_FALSE(QFile::exists(root + "/book/__missing.jpg"));
    EXPECT_TRUE(QFile::exists(root + "/book/img/a.GIF")) << "the source picture stays";
    // The original HTML keeps its bare \n, so only the copy changed.
    EXPECT_EQ(ReadAll(htmlPath).left(4), QByteArray("<p>\n"));
}

TEST(ImageNormaliser, MissingHtmlGivesNoCopy)
{
    QTemporaryDir dir;
    // An unreadable input gives an empty path and writes no copy.
    EXPECT_TRUE(NormaliseImages(dir.path() + "/gone.html").isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + "/new_gone.html"));
}

TEST(ImageNormaliser, PicturesThePdfStepCannotDrawAreConvertedScaledOrNamed)
{
    using namespace test_pictures;
    struct Case {
        const char* file;
        QByteArray bytes;
        // Width and height are what QImage reads back from the written file; long.jpg scales by
        // 4096 / 24000, so 600 becomes 102.4, which is stored as 102.
        const char* ref;    // what the copy's HTML names; nullptr: the picture is left out
        QSize size;         // of the picture the copy's HTML names
        const char* reason; // part of the reason a picture is left out
    };
    const Case cases[] = {
        {"a.webp", Webp(40, 30), "__a.png", {40, 30}, nullptr},
        {"b.svg", Svg(40, 30), "__b.png", {40, 30}, nullptr},
        {"c.jpg", Jpeg(40, 30), "c.jpg", {40, 30}, nullptr},
        {"huge.jpg", GreyJpeg(20000, 20000), "__huge.jpg", {4096, 4096}, nullptr},
        {"long.jpg", GreyJpeg(24000, 600), "__long.jpg", {4096, 102}, nullptr},
        {"damaged.jpg", CorruptJpeg(), nullptr, {}, "damaged"},
        {"canvas.gif", HugeCanvasGif(), nullptr, {}, "60000 × 60000 pixels it is too large"},
        {"text.png", "no picture at all", nullptr, {}, "damaged"},
    };
    // An empty first case means no WebP writer is present, and every later check would be
    // meaningless.
    ASSERT_FALSE(cases[0].bytes.isEmpty()) << "no WebP writer: install qt6-image-formats-plugins";
    QTemporaryDir dir;
    QByteArray html = "<body>\n";
    for (const Case& c : cases) {
        QFile file(dir.path() + "/" + c.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Each name also appears as paragraph text, so a left-out picture can lose its img while
        // its paragraph is checked to stay.
        html += QByteArray("<p>") + c.file + "</p><img src=\"" + c.file + "\" alt=\"x\"/>\n";
    }
    QFile input(dir.path() + "/book.html");
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write(html);
    input.close();

    QList<LeftOutPicture> leftOut;
    QHash<QString, QString> bookNames;
    // leftOut and bookNames are filled through the pointers; bookNames maps each new picture name
    // to the book's original one.
    const QString copy = NormaliseImages(input.fileName(), &leftOut, &bookNames);
    ASSERT_FALSE(copy.isEmpty());
    const QByteArray written = ReadAll(copy);
    for (const Case& c : cases) {
        const auto named = std::find_if(leftOut.cbegin(), leftOut.cend(),
                                        [&c](const LeftOutPicture& p) { return p.name == QString(c.file); });
        EXPECT_TRUE(written.contains(QByteArray("<p>") + c.file + "</p>")) << c.file;
        if (!c.ref) {
            EXPECT_FALSE(written.contains(QByteArray("src=\"") + c.file)) << c.file;
            // The first four characters, such as "dama" or "canv", catch any converted name made
            // for a left-out picture.
            EXPECT_FALSE(written.contains(QByteArray("__") + QByteArray(c.file).left(4))) << c.file;
            ASSERT_NE(named, leftOut.cend()) << c.file;
            EXPECT_TRUE(named->reason.contains(QString::fromUtf8(c.reason)))
                << c.file << ": " << named->reason.toStdString();
            continue;
        }
        EXPECT_EQ(named, leftOut.cend()) << c.file;
        EXPECT_TRUE(written.contains(QByteArray("<img src=\"") + c.ref + "\"")) << c.file;
        EXPECT_EQ(QImage(dir.path() + "/" + c.ref).size(), c.size) << c.file;
        // Only renamed pictures are entered in bookNames; c.jpg is kept as it is and has no entry.
        if (QByteArray(c.ref) != c.file) {
            EXPECT_EQ(bookNames.value(c.ref), QString(c.file));
        }
    }
    EXPECT_EQ(leftOut.size(), 3);
    // A converted copy shows the picture, not a blank.
    EXPECT_EQ(QImage(dir.path() + "/__a.png").pixelColor(20, 15).red(), 255);
    EXPECT_EQ(QImage(dir.path() + "/__b.png").pixelColor(20, 15), QColor(Qt::blue));
}
