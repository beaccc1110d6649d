// Compares what mobi2html writes for each fixture book with the golden outputs kept beside the
// fixtures (tests/data/golden/mobi2html/, rewritten by scripts/regen-golden.sh).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);
const QString kGolden = kData + "/golden/mobi2html";

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where two texts first differ, as "line N, column C" with both lines shown around that point.
std::string FirstDifference(const QByteArray& expected, const QByteArray& actual)
{
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    const qsizetype lineStart = expected.lastIndexOf('\n', at - 1) + 1;
    const qsizetype line = expected.left(lineStart).count('\n') + 1;
    const qsizetype column = at - lineStart + 1;
    // At most 60 bytes either side of the difference, cut at the line ends.
    auto around = [&](const QByteArray& text) {
        const qsizetype from = std::max(lineStart, at - 60);
        qsizetype to = text.indexOf('\n', at);
        to = std::min(to < 0 ? text.size() : to, at + 60);
        return (from > lineStart ? "..." : "") + text.mid(from, to - from).toStdString();
    };
    std::string out = "first difference at line " + std::to_string(line) + ", column " + std::to_string(column);
    if (at >= expected.size())
        out += " (the output is longer than the golden)";
    else if (at >= actual.size())
        out += " (the output ends early)";
    return out + "\n  golden: " + around(expected) + "\n  output: " + around(actual)
        + "\n(if the change is meant, run scripts/regen-golden.sh and review the diff)";
}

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

    QStringList pictures = QDir(folder).entryList(QDir::Files, QDir::Name);
    pictures.removeOne(name + ".html");
    const QString expectedPictures = QString::fromUtf8(ReadAll(golden + ".pictures"));
    EXPECT_EQ(pictures.join('\n').toStdString(), expectedPictures.trimmed().toStdString());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenOutput, testing::ValuesIn(FixtureBooks()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
