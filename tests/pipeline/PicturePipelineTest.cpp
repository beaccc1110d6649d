// A book's pictures in formats an e-reader or the PDF step cannot use, or
// damaged, through both routes: each is converted into the EPUB or named in
// a notice, never lost without a word.
#include "base/Paths.h"
#include "engine/AzwEpubEng.h"

#include "../support/TestPictures.h"
#include "RunProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

using namespace test_pictures;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint32 Be32(const QByteArray& d, qsizetype at)
{
    return quint32(uchar(d[at])) << 24 | quint32(uchar(d[at + 1])) << 16 | quint32(uchar(d[at + 2])) << 8
        | uchar(d[at + 3]);
}

void PutBe32(QByteArray& d, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char(v >> (24 - 8 * i));
}

// The book with one picture record replaced, every later record moved along.
QByteArray WithPicture(QByteArray book, int picture, const QByteArray& data)
{
    const int records = int(uchar(book[76])) << 8 | uchar(book[77]);
    auto offset = [&book](int i) { return Be32(book, 78 + 8 * i); };
    const quint32 firstPicture = Be32(book, offset(0) + 108);
    const int record = int(firstPicture) + picture;
    const quint32 start = offset(record);
    const quint32 end = record + 1 < records ? offset(record + 1) : quint32(book.size());
    const qint64 delta = data.size() - qint64(end - start);
    book = book.left(start) + data + book.mid(end);
    for (int i = record + 1; i < records; ++i)
        PutBe32(book, 78 + 8 * i, quint32(offset(i) + delta));
    return book;
}

QStringList EntriesOf(const QString& epub)
{
    return QString::fromUtf8(Exec("unzip", {"-Z1", epub})).split('\n', Qt::SkipEmptyParts);
}

int PicturesIn(const QString& epub)
{
    int count = 0;
    for (const QString& entry : EntriesOf(epub))
        count += entry.endsWith(".png") || entry.endsWith(".jpg") || entry.endsWith(".gif");
    return count;
}

// Picture 1 of the fixture is a JPEG ("A green mark") inside the text.
struct PictureCase {
    const char* book;
    QByteArray picture;
    const char* name; // what mobi2html calls it
    bool converted;   // the EPUB holds it (in some form)
    bool keptAsIs;    // the reflow EPUB holds it byte for byte
};

class PicturePipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cases = {
            {"plain", {}, "image00001.jpg", true, true},
            {"webp", Webp(40, 30), "image00001.webp", true, false},
            {"svg", Svg(40, 30), "image00001.svg", true, false},
            {"huge", GreyJpeg(20000, 20000), "image00001.jpg", true, true},
            {"damaged", CorruptJpeg(), "image00001.jpg", false, false},
            {"canvas", HugeCanvasGif(), "image00001.gif", false, true},
        };
        books = new QTemporaryDir;
        cache = new QTemporaryDir;
        qputenv("XDG_CACHE_HOME", cache->path().toUtf8());
        SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR));
        const QByteArray fixture = ReadAll(QStringLiteral(TAVISTEL_TEST_DATA "/kf8only.azw"));
        for (const PictureCase& c : cases) {
            QFile out(books->path() + "/" + c.book + ".azw");
            out.open(QIODevice::WriteOnly);
            out.write(c.picture.isEmpty() ? fixture : WithPicture(fixture, 1, c.picture));
        }
        for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
            const QString folder = books->path() + (layout == BookLayout::Reflow ? "/reflow" : "/pages");
            QDir().mkpath(folder);
            AzwEpubEng engine;
            engine.layout = layout;
            engine.parallelJobs = 2;
            engine.outputFolder = folder;
            engine.saveInSourceFolder = false;
            std::mutex lock;
            engine.SetNoticeHandler([&lock, layout](const QString& text) {
                std::lock_guard hold(lock);
                notices[layout] << text;
            });
            for (const PictureCase& c : cases)
                engine.AddJob(books->path() + "/" + c.book + ".azw");
            engine.Start();
            engine.WaitForWorker();
            for (int i = 0; i < engine.JobCount(); ++i)
                reasons[layout] << engine.JobReason(i);
        }
        SetToolFolder({});
    }
    static void TearDownTestSuite()
    {
        delete books;
        delete cache;
        qunsetenv("XDG_CACHE_HOME");
    }

    static QString Epub(BookLayout layout, const char* book)
    {
        return books->path() + (layout == BookLayout::Reflow ? "/reflow/" : "/pages/") + book + ".epub";
    }
    static QString NoticeFor(BookLayout layout, const PictureCase& c)
    {
        for (const QString& text : notices[layout])
            if (text.startsWith(QString(c.book) + ".azw: ") && text.contains(c.name))
                return text;
        return {};
    }

    static inline std::vector<PictureCase> cases;
    static inline QTemporaryDir* books = nullptr;
    static inline QTemporaryDir* cache = nullptr;
    static inline std::map<BookLayout, QStringList> notices;
    static inline std::map<BookLayout, QStringList> reasons;
};

} // namespace

TEST_F(PicturePipeline, ThePageRouteDrawsWhatCanBeConvertedAndNamesTheRest)
{
    ASSERT_FALSE(cases[1].picture.isEmpty()) << "no WebP writer: install qt6-image-formats-plugins";
    for (const QString& reason : reasons[BookLayout::Pages])
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    const int all = PicturesIn(Epub(BookLayout::Pages, "plain"));
    ASSERT_GE(all, 2);
    for (const PictureCase& c : cases) {
        const QString notice = NoticeFor(BookLayout::Pages, c);
        EXPECT_EQ(PicturesIn(Epub(BookLayout::Pages, c.book)), c.converted ? all : all - 1) << c.book;
        EXPECT_EQ(notice.isEmpty(), c.converted) << c.book << ": " << notice.toStdString();
    }
    EXPECT_EQ(notices[BookLayout::Pages].size(), 2) << notices[BookLayout::Pages].join('\n').toStdString();
}

TEST_F(PicturePipeline, TheReflowRouteConvertsOtherFormatsToPngAndKeepsTheRest)
{
    for (const QString& reason : reasons[BookLayout::Reflow])
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    for (const PictureCase& c : cases) {
        const QString epub = Epub(BookLayout::Reflow, c.book);
        const QStringList entries = EntriesOf(epub);
        const QString asIs = QStringLiteral("OEBPS/") + c.name;
        const QString png = QStringLiteral("OEBPS/image00001-converted.png");
        EXPECT_EQ(entries.contains(asIs), c.keptAsIs) << c.book;
        EXPECT_EQ(entries.contains(png), c.converted && !c.keptAsIs) << c.book;
        if (c.keptAsIs && !c.picture.isEmpty()) {
            EXPECT_EQ(Exec("unzip", {"-p", epub, asIs}), c.picture) << c.book;
        }
        const QByteArray text = Exec("unzip", {"-p", epub, "OEBPS/*.xhtml", "OEBPS/content.opf"});
        EXPECT_FALSE(text.contains(QByteArray(c.name) + '"') && !c.keptAsIs) << c.book;
        EXPECT_EQ(NoticeFor(BookLayout::Reflow, c).isEmpty(), c.converted || c.keptAsIs) << c.book;
    }
    int code = -1;
    const QByteArray report
        = Exec("java", {"-jar", "/usr/share/java/epubcheck.jar", Epub(BookLayout::Reflow, "webp")}, &code);
    EXPECT_EQ(code, 0) << report.constData();
}
