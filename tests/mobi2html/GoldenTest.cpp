// Compares what mobi2html writes for each fixture book with the golden outputs kept beside the
// fixtures (tests/data/golden/mobi2html/, rewritten by scripts/regen-golden.sh).
#include "../support/GoldenFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// Test data folder fixed at build time; golden files for a book named basic sit in its
// golden/mobi2html folder as basic.html, basic.pictures or basic.error.
const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);
const QString kGolden = kData + "/golden/mobi2html";

// Lists every *.azw in the data folder, sorted by name, as base names, giving one test instance
// per book; .azw3 and .azw4 files are not picked up.
std::vector<std::string> FixtureBooks()
{
    std::vector<std::string> books;
    for (const QFileInfo& fi : QDir(kData).entryInfoList({"*.azw"}, QDir::Files, QDir::Name))
        books.push_back(fi.completeBaseName().toStdString());
    return books;
}

class GoldenOutput : public testing::TestWithParam<std::string> { };

TEST_P(GoldenOutput, Mobi2HtmlWritesTheGoldenHtmlAndPictures)
{
    const QString name = QString::fromStdString(GetParam());
    const QString golden = kGolden + "/" + name;
    // An .error golden file marks a book the tool must refuse: its exit code must be nonzero and
    // its standard error must match the file byte for byte.
    const bool refused = QFileInfo::exists(golden + ".error");
    ASSERT_TRUE(refused || QFileInfo::exists(golden + ".html"))
        << "no golden output for " << GetParam() << ".azw (run scripts/regen-golden.sh)";

    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/" + name;
    QProcess p;
    p.start(QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html"), {kData + "/" + name + ".azw", folder});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    const QByteArray stdErr = p.readAllStandardError();

    if (refused) {
        EXPECT_NE(p.exitCode(), 0);
        const QByteArray expected = ReadAll(golden + ".error");
        EXPECT_TRUE(stdErr == expected) << FirstDifference(expected, stdErr);
        return;
    }
    ASSERT_EQ(p.exitCode(), 0) << stdErr.toStdString();
    const QByteArray expected = ReadAll(golden + ".html");
    const QByteArray actual = ReadAll(folder + "/" + name + ".html");
    EXPECT_TRUE(actual == expected) << FirstDifference(expected, actual);

    // Every file except the HTML, sorted by name and joined with newlines, so image00000.jpg and
    // image00001.jpg compare as "image00000.jpg\nimage00001.jpg". The golden list is trimmed so
    // its trailing newline does not count.
    QStringList pictures = QDir(folder).entryList(QDir::Files, QDir::Name);
    pictures.removeOne(name + ".html");
    const QString expectedPictures = QString::fromUtf8(ReadAll(golden + ".pictures"));
    EXPECT_EQ(pictures.join('\n').toStdString(), expectedPictures.trimmed().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenOutput, testing::ValuesIn(FixtureBooks()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
