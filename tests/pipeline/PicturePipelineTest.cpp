// A book's pictures in formats an e-reader or the PDF step cannot use,
// damaged, too large to draw or naming files outside the book, through both
// routes: each is converted into the EPUB or named in a notice, never lost
// without a word, and nothing outside the book gets in.
#include "base/Paths.h"
#include "engine/AzwEpubEng.h"

#include "../support/EpubCheck.h"
#include "../support/TestPictures.h"
#include "RunProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

namespace {

using namespace test_pictures;

// Returns an empty array when the file cannot be opened. A missing fixture therefore reads the
// same as an empty one, and the caller cannot tell the two apart.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the four bytes at `at` as one big-endian unsigned number: bytes 00 00 01 02 give 258.
// Nothing here checks that `at + 3` lies inside the array; the caller must keep it there.
quint32 Be32(const QByteArray& d, qsizetype at)
{
    return quint32(uchar(d[at])) << 24 | quint32(uchar(d[at + 1])) << 16 | quint32(uchar(d[at + 2])) << 8
        | uchar(d[at + 3]);
}

// The inverse of Be32. It writes `v` most significant byte first over four bytes that already
// exist, so 258 becomes 00 00 01 02 and the array does not grow.
void PutBe32(QByteArray& d, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char(v >> (24 - 8 * i));
}

// The book with one picture record replaced, every later record moved along.
QByteArray WithPicture(QByteArray book, int picture, const QByteArray& data)
{
    // The record count sits big-endian in bytes 76 and 77. Entry i of the record table is eight
    // bytes at 78 + 8 × i, and its first four bytes give that record's start in the file.
    const int records = int(uchar(book[76])) << 8 | uchar(book[77]);
    auto offset = [&book](int i) { return Be32(book, 78 + 8 * i); };
    // Record 0 holds, 108 bytes into it, the number of the first picture record. Picture n of the
    // book is therefore record firstPicture + n.
    const quint32 firstPicture = Be32(book, offset(0) + 108);
    const int record = int(firstPicture) + picture;
    const quint32 start = offset(record);
    // The last record has no table entry after it, so it runs to the end of the file.
    const quint32 end = record + 1 < records ? offset(record + 1) : quint32(book.size());
    // Example: a picture at bytes 1000 to 1500 replaced by 800 bytes gives delta = 800 − 500 =
    // +300. A smaller new picture gives a negative delta.
    const qint64 delta = data.size() - qint64(end - start);
    // The record table lies in front of every record, so the splice leaves it in place. From here
    // on `offset` reads the table of the new book.
    book = book.left(start) + data + book.mid(end);
    // Only the records after the replaced one move. Each of their start offsets is shifted by
    // delta exactly once; the replaced record keeps its own start.
    for (int i = record + 1; i < records; ++i)
        PutBe32(book, 78 + 8 * i, quint32(offset(i) + delta));
    return book;
}

QStringList EntriesOf(const QString& epub)
{
    // Lists the archive's entries, one per line, through unzip -Z1. Empty lines are dropped, so a
    // missing archive or a failing unzip gives an empty list.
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
    // The test book's name without ".azw". It also names the book's EPUB and leads each of its
    // notices.
    const char* book;
    QByteArray picture; // put in the place of picture 1 of kf8only.azw; empty: the fixture as it is
    const char* name;   // what mobi2html calls it
    bool drawn;         // the page route's EPUB holds it (in some form)
    const char* reflow; // what the reflow EPUB holds of it; nullptr: it is left out
    // The book the picture is put into. Cases with an empty picture and a fixture of their own
    // bring their picture already inside.
    const char* fixture = "kf8only.azw";
};

// Magenta, as the user's own picture outside the book is drawn.
bool ShowsMagenta(const QImage& picture)
{
    // Scans every pixel and returns at the first one strongly red and blue with little green. An
    // empty image shows none.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() > 200)
                return true;
        }
    return false;
}

class PicturePipeline : public ::testing::Test {
protected:
    // Converts every case once on each route before any test runs. The tests below only read the
    // EPUBs, notices and reasons gathered here.
    static void SetUpTestSuite()
    {
        // The folders are allocated on the heap so they outlive each test and go only in
        // TearDownTestSuite.
        books = new QTemporaryDir;
        cache = new QTemporaryDir;
        // A picture of the user's own beside the working folder, where the
        // hostile drawings point.
        const QString secret = cache->path() + "/private.png";
        QFile privateFile(secret);
        privateFile.open(QIODevice::WriteOnly);
        privateFile.write(Encoded(Filled(40, 30, Qt::magenta), "PNG"));
        privateFile.close();
        // A drawing whose only picture is the private file, named by its absolute path. If that
        // file were drawn into the EPUB, its magenta would show.
        const QByteArray outside = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                   "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"30\">"
                                   "<rect width=\"40\" height=\"30\" fill=\"blue\"/><image width=\"40\" height=\"30\" "
                                   "xlink:href=\""
            + QFile::encodeName(secret) + "\"/></svg>\n";
        // The order matters: the tests take the WebP case as cases[1] and the two bombs as
        // cases[9] and cases[10]. A generator that yields nothing leaves its book as the plain
        // fixture.
        cases = {
            {"plain", {}, "image00001.jpg", true, "image00001.jpg"},
            {"webp", Webp(40, 30), "image00001.webp", true, "image00001-converted.png"},
            {"svg", Svg(40, 30), "image00001.svg", true, "image00001-converted.png"},
            {"huge", GreyJpeg(20000, 20000), "image00001.jpg", true, "image00001-converted.jpg"},
            {"damaged", CorruptJpeg(), "image00001.jpg", false, nullptr},
            {"canvas", HugeCanvasGif(), "image00001.gif", false, nullptr},
            {"frames", GifWithFrames({16, 16}, {QRect(0, 0, 1, 1), QRect(0, 0, 60000, 60000)}), "image00001.gif", true,
             "image00001-converted.png"},
            {"absolute", outside, "image00001.svg", true, "image00001-converted.png"},
            {"relative", {}, "image00001.svg", true, "image00001-converted.png", "svg_outside.azw"},
            {"bomb_png", {}, "image00001.png", false, nullptr, "bomb_png.azw"},
            {"bomb_gif", {}, "image00001.gif", false, nullptr, "bomb_gif.azw"},
        };
        // Sets the engine's working folder inside `cache`, beside the private picture, before any
        // engine starts. The tool folder is set here too and reset once both routes are done.
        qputenv("XDG_CACHE_HOME", cache->path().toUtf8());
        SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR));
        for (const PictureCase& c : cases) {
            const QByteArray fixture = ReadAll(QStringLiteral(TAVISTEL_TEST_DATA "/") + c.fixture);
            QFile out(books->path() + "/" + c.book + ".azw");
            out.open(QIODevice::WriteOnly);
            // An empty picture writes the fixture unchanged; any other replaces picture 1 of it.
            out.write(c.picture.isEmpty() ? fixture : WithPicture(fixture, 1, c.picture));
        }
        // Both routes convert all the books, each into its own folder, so a book's two EPUBs never
        // share a path.
        for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
            const QString folder = books->path() + (layout == BookLayout::Reflow ? "/reflow" : "/pages");
            QDir().mkpath(folder);
            AzwEpubEng engine;
            engine.layout = layout;
            // Two jobs run side by side, so notices can come from both at once. The mutex keeps
            // their appends to the shared list apart.
            engine.parallelJobs = 2;
            engine.outputFolder = folder;
            engine.saveInSourceFolder = false;
            std::mutex lock;
            // The handler holds the local mutex by reference. It is used only until WaitForWorker
            // returns, which happens inside this loop body where the mutex lives.
            engine.SetNoticeHandler([&lock, layout](const QString& text) {
                std::lock_guard hold(lock);
                notices[layout] << text;
            });
            // Jobs are added in case order, so job i and reasons[layout][i] both belong to
            // cases[i].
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
        // Deleting the folders removes the EPUBs and the private picture with them.
        delete books;
        delete cache;
        qunsetenv("XDG_CACHE_HOME");
    }

    static QString Epub(BookLayout layout, const char* book)
    {
        // Example: Epub(BookLayout::Reflow, "webp") gives <books>/reflow/webp.epub.
        return books->path() + (layout == BookLayout::Reflow ? "/reflow/" : "/pages/") + book + ".epub";
    }
    static QString NoticeFor(BookLayout layout, const PictureCase& c)
    {
        // Several cases share a picture name such as image00001.jpg, so the book's "name.azw: "
        // prefix decides which notice is the case's. The first match wins; an empty string means
        // no notice.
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
    // Without a WebP writer the WebP case holds an empty picture. Its book would then be the plain
    // fixture, and the checks below would pass without testing WebP.
    ASSERT_FALSE(cases[1].picture.isEmpty()) << "no WebP writer: install qt6-image-formats-plugins";
    for (const QString& reason : reasons[BookLayout::Pages])
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    // The unchanged book sets the count that every other book is measured against. It must hold at
    // least two pictures, so that one picture fewer still leaves some.
    const int all = PicturesIn(Epub(BookLayout::Pages, "plain"));
    ASSERT_GE(all, 2);
    int leftOut = 0;
    for (const PictureCase& c : cases) {
        const QString notice = NoticeFor(BookLayout::Pages, c);
        // A drawn picture keeps the count; a left-out one takes exactly one away.
        EXPECT_EQ(PicturesIn(Epub(BookLayout::Pages, c.book)), c.drawn ? all : all - 1) << c.book;
        EXPECT_EQ(notice.isEmpty(), c.drawn) << c.book << ": " << notice.toStdString();
        // With the present cases four are left out: damaged, canvas, bomb_png and bomb_gif.
        leftOut += !c.drawn;
    }
    // Every notice must belong to a left-out picture, so their number equals leftOut, four with
    // the present cases.
    EXPECT_EQ(notices[BookLayout::Pages].size(), leftOut) << notices[BookLayout::Pages].join('\n').toStdString();
}

TEST_F(PicturePipeline, TheReflowRouteConvertsOtherFormatsToPngAndKeepsTheRest)
{
    for (const QString& reason : reasons[BookLayout::Reflow])
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.book);
        const QString epub = Epub(BookLayout::Reflow, c.book);
        const QStringList entries = EntriesOf(epub);
        const QString asIs = QStringLiteral("OEBPS/") + c.name;
        // A picture counts as kept unconverted only when its reflow name equals mobi2html's name;
        // of the present cases only "plain" qualifies.
        const bool keptAsIs = c.reflow && QString(c.reflow) == c.name;
        EXPECT_EQ(entries.contains(asIs), keptAsIs);
        // A "-converted." entry must appear exactly when the picture was converted. A left-out
        // picture leaves none either.
        EXPECT_EQ(entries.filter("-converted.").isEmpty(), !c.reflow || keptAsIs) << entries.join(' ').toStdString();
        if (c.reflow && !keptAsIs) {
            EXPECT_TRUE(entries.contains(QStringLiteral("OEBPS/") + c.reflow)) << entries.join(' ').toStdString();
            // A picture that names no resolution is stored at 96 dots per
            // inch, whether or not the tool needed a GUI application.
            if (!QString(c.name).endsWith(".jpg")) {
                // 3780 dots per metre is 96 dots per inch (96 / 0.0254 ≈ 3779.5, stored as a whole
                // number). JPEG names are skipped, so the one converted JPEG, "huge", is not
                // checked here.
                const QImage copy = QImage::fromData(Exec("unzip", {"-p", epub, QStringLiteral("OEBPS/") + c.reflow}));
                EXPECT_EQ(copy.dotsPerMeterX(), 3780);
                EXPECT_EQ(copy.dotsPerMeterY(), 3780);
            }
        }
        // A kept picture must come back byte for byte as it was put into the book.
        if (keptAsIs && !c.picture.isEmpty()) {
            EXPECT_EQ(Exec("unzip", {"-p", epub, asIs}), c.picture);
        }
        const QByteArray text = Exec("unzip", {"-p", epub, "OEBPS/*.xhtml", "OEBPS/content.opf"});
        // Text and package may name mobi2html's file, followed by a quote, only while that file is
        // still in the archive. Otherwise the reference would point at nothing.
        EXPECT_FALSE(text.contains(QByteArray(c.name) + '"') && !keptAsIs);
        const QString notice = NoticeFor(BookLayout::Reflow, c);
        // On this route a notice comes exactly when the picture is left out.
        EXPECT_EQ(notice.isEmpty(), c.reflow != nullptr) << notice.toStdString();
    }
    // The bombs are named with their size.
    EXPECT_TRUE(NoticeFor(BookLayout::Reflow, cases[9]).endsWith("at 100000 × 100000 pixels it is too large to draw"));
    EXPECT_TRUE(NoticeFor(BookLayout::Reflow, cases[10]).endsWith("at 65535 × 65535 pixels it is too large to draw"));
    int code = -1;
    // Only the WebP book goes through the validator. Exit code 0 means it took the EPUB; otherwise
    // its report is printed.
    const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), Epub(BookLayout::Reflow, "webp")}, &code);
    EXPECT_EQ(code, 0) << report.constData();
}

TEST_F(PicturePipeline, NoPictureOfTheUserReachesTheBook)
{
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        for (const char* book : {"absolute", "relative"}) {
            SCOPED_TRACE(LayoutName(layout).toStdString() + " " + book);
            const QString epub = Epub(layout, book);
            int pictures = 0;
            for (const QString& entry : EntriesOf(epub)) {
                // Every entry is tried as a picture. Text, package and folder entries decode to a
                // null image and are skipped.
                const QImage picture = QImage::fromData(Exec("unzip", {"-p", epub, entry}));
                if (picture.isNull())
                    continue;
                ++pictures;
                EXPECT_FALSE(ShowsMagenta(picture)) << entry.toStdString();
            }
            // A book emptied of its pictures would pass the magenta check. Requiring three decoded
            // pictures rules that out.
            EXPECT_GE(pictures, 3);
        }
    }
}

// A drawing that names a FIFO no one writes to: opening it would wait for
// ever, and with it the run, Stop and all.
TEST(PictureSafety, ADrawingNamingAFifoDoesNotHoldTheRun)
{
    QTemporaryDir cache;
    QTemporaryDir out;
    ASSERT_TRUE(cache.isValid() && out.isValid());
    const QByteArray fifo = QFile::encodeName(cache.path() + "/pipe.png");
    // Readable and writable by the owner only. mkfifo returns 0 when it made the FIFO.
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR));
    for (const BookLayout layout : {BookLayout::Pages, BookLayout::Reflow}) {
        SCOPED_TRACE(LayoutName(layout).toStdString());
        AzwEpubEng engine;
        engine.layout = layout;
        engine.outputFolder = out.path();
        engine.saveInSourceFolder = false;
        ASSERT_GE(engine.AddJob(QStringLiteral(TAVISTEL_TEST_DATA "/svg_fifo.azw")), 0);
        ASSERT_TRUE(engine.Start());
        QElapsedTimer clock;
        clock.start();
        // Polls every 20 ms for up to a minute. A run still going after that counts as held.
        while (engine.status == StatusRunning && clock.elapsed() < 60'000)
            QThread::msleep(20);
        const bool held = engine.status == StatusRunning;
        EXPECT_FALSE(held) << "the run still waits after a minute";
        // Whatever waits on the FIFO gets its end, so the test itself ends.
        while (engine.status == StatusRunning) {
            // By POSIX, opening a FIFO for writing without blocking fails while no one reads it
            // and succeeds once a reader waits. Closing at once gives that reader end of file, so
            // it stops waiting.
            const int writer = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
            QThread::msleep(20);
        }
        engine.WaitForWorker();
        // Only a run that ended by itself is judged. A run freed by the loop above has already
        // failed the test.
        if (!held) {
            EXPECT_EQ(engine.GetJob(0).status, StatusFinished) << engine.JobReason(0).toStdString();
            EXPECT_TRUE(QFile::exists(out.path() + "/svg_fifo.epub"));
        }
        // Removed so the next route finds no book of this route in the output folder.
        QFile::remove(out.path() + "/svg_fifo.epub");
    }
    SetToolFolder({});
    qunsetenv("XDG_CACHE_HOME");
}
