// A KF8 book may hold a picture twice: shrunk to fit its record, and whole in kindlegen's
// high-resolution container after the book's records. The tool writes the whole one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace {

const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pictures the tool writes for `book` (by file name), and the one the head names the cover.
struct Written {
    std::map<QString, QByteArray> pictures;
    QString cover;
};

Written Convert(const QString& book, bool reflow)
{
    QTemporaryDir out;
    QStringList arguments = {book, out.path()};
    if (reflow)
        arguments.prepend(QStringLiteral("--reflow"));
    Written written;
    if (QProcess::execute(QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html"), arguments) != 0)
        return written;
    for (const QString& name : QDir(out.path()).entryList(QDir::Files)) {
        if (name.endsWith(".html"))
            written.cover = QRegularExpression("<meta name=\"cover\" content=\"([^\"]+)\"/>")
                                .match(QString::fromUtf8(ReadAll(out.path() + "/" + name)))
                                .captured(1);
        else
            written.pictures[name] = ReadAll(out.path() + "/" + name);
    }
    return written;
}

TEST(HighResolutionPicture, TakesThePlaceOfTheShrunkOneWhenTheContainerHoldsAPicture)
{
    const QByteArray book = ReadAll(kData + "/hd_cover.azw");
    const QByteArray whole = ReadAll(kData + "/sources/hd/cover.jpg");
    const qsizetype cres = book.indexOf("CRES");
    ASSERT_GT(cres, 0);
    ASSERT_EQ(book.mid(cres + 12, whole.size()), whole);
    // Copies of the book whose container record is no picture record, or holds no picture.
    const auto patched
        = [&book](qsizetype at, const QByteArray& bytes) { return QByteArray(book).replace(at, bytes.size(), bytes); };
    const struct {
        const char* name;
        QByteArray book;
        bool whole;
    } cases[] = {
        {"as made", book, true},
        {"not a container record", patched(cres, "CRSE"), false},
        {"no picture in it", patched(cres + 12, QByteArray(4, '\0')), false},
    };
    QTemporaryDir in;
    for (const bool reflow : {false, true}) {
        // The book the container was added to: its pictures as stored.
        const Written stored = Convert(kData + "/basic.azw", reflow);
        ASSERT_FALSE(stored.cover.isEmpty());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (reflow ? " (reflow)" : " (print)"));
            const QString path = in.path() + "/book.azw";
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.book);
            file.close();
            Written written = Convert(path, reflow);
            ASSERT_EQ(written.cover, stored.cover);
            EXPECT_EQ(written.pictures[written.cover] == whole, c.whole);
            // Every other picture (the container holds none of them) as stored.
            if (c.whole)
                written.pictures[written.cover] = stored.pictures.at(stored.cover);
            EXPECT_EQ(written.pictures, stored.pictures);
        }
    }
}

} // namespace
