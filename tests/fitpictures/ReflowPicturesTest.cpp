// The reflow route's pictures: what an e-reader gets byte for byte must
// decode within the limits; a bomb is scaled down or left out with the
// reason, and nothing beyond the book's folder is read.
#include "tools/fitpictures/ReflowPictures.h"

#include "../support/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace test_pictures;

struct StoreCase {
    const char* file;
    QByteArray bytes;
    const char* copy;   // the copy stored instead; nullptr: kept as it is (or left out)
    QSize size;         // of the copy
    const char* reason; // part of the reason it is left out; nullptr: it is not
};

} // namespace

TEST(ReflowPictures, KeepsWhatDecodesScalesOrLeavesOutTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + "/html";
    QDir().mkpath(folder);
    const QByteArray whole = PngDeclaring(300, 200, 200);
    QList<QRect> manyFrames;
    for (int i = 0; i < 500; ++i)
        manyFrames.append(QRect(0, 0, 1, 1));
    const StoreCase cases[] = {
        {"plain.jpg", Jpeg(40, 30), nullptr, {}, nullptr},
        {"plain.png", whole, nullptr, {}, nullptr},
        {"plain.gif", GifWithFrames({16, 16}, {QRect(0, 0, 1, 1), QRect(4, 4, 1, 1)}), nullptr, {}, nullptr},
        // 36 million pixels: within the limits, above Qt's own allocation limit.
        {"large.png", PngDeclaring(6000, 6000, 6000, true), nullptr, {}, nullptr},
        {"huge.jpg", GreyJpeg(20000, 20000), "huge-converted.jpg", {4096, 4096}, nullptr},
        {"drawing.svg", Svg(40, 30), "drawing-converted.png", {40, 30}, nullptr},
        // A later frame far beyond the canvas, or frames that paint far too
        // much in all: the first frame alone.
        {"frames.gif",
         GifWithFrames({16, 16}, {QRect(0, 0, 1, 1), QRect(0, 0, 60000, 60000)}),
         "frames-converted.png",
         {16, 16},
         nullptr},
        {"long.gif", GifWithFrames({1000, 1000}, manyFrames), "long-converted.png", {1000, 1000}, nullptr},
        {"cut.png", whole.left(whole.size() / 2), nullptr, {}, "damaged"},
        {"bomb.png", PngDeclaring(100000, 100000, 10), nullptr, {}, "at 100000 × 100000 pixels it is too large"},
        {"bomb.gif",
         GifWithFrames({65535, 65535}, manyFrames + manyFrames + manyFrames + manyFrames),
         nullptr,
         {},
         "at 65535 × 65535 pixels it is too large"},
        {"text.jpg", "no picture at all", nullptr, {}, "damaged"},
    };
    for (const StoreCase& c : cases) {
        QFile file(folder + "/" + c.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    // A link to a picture outside the folder is not followed.
    QFile outside(dir.path() + "/private.png");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(Encoded(Filled(40, 30, Qt::red), "PNG"));
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), folder + "/link.png"));

    const PictureReport report = StorePicturesAsCoreTypes(folder);
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto named = std::find_if(report.leftOut.cbegin(), report.leftOut.cend(),
                                        [&c](const LeftOutPicture& p) { return p.name == QString(c.file); });
        if (c.reason) {
            ASSERT_NE(named, report.leftOut.cend());
            EXPECT_TRUE(named->reason.contains(QString::fromUtf8(c.reason))) << named->reason.toStdString();
            EXPECT_EQ(report.renames.value(c.file, "kept"), QString());
            continue;
        }
        EXPECT_EQ(named, report.leftOut.cend());
        if (!c.copy) {
            EXPECT_FALSE(report.renames.contains(c.file));
            continue;
        }
        EXPECT_EQ(report.renames.value(c.file), QString(c.copy));
        EXPECT_EQ(QImage(folder + "/" + c.copy).size(), c.size);
    }
    EXPECT_EQ(report.renames.value("link.png", "kept"), QString());
    EXPECT_EQ(report.leftOut.size(), 5);
}
