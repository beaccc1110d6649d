// The reflow route's outputs for each reflow_*.azw fixture, compared with the
// golden outputs in tests/data/golden/reflow/<book>/: mobi2html --reflow's
// HTML (mobi2html.html, and the names of the files it writes beside it in
// mobi2html.files), the EPUB that tavistel-convert --layout reflow makes
// (epub.entries: its entries in archive order, pictures and fonts with their
// SHA-256; epub/: every other file of it, unpacked). With
// TAVISTEL_REGEN_GOLDEN set the test writes them instead
// (scripts/regen-golden.sh).
#include "../support/GoldenFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);
const QString kGolden = kData + QStringLiteral("/golden/reflow");

bool Regenerating()
{
    return std::getenv("TAVISTEL_REGEN_GOLDEN") != nullptr;
}

std::vector<std::string> ReflowFixtures()
{
    std::vector<std::string> books;
    for (const QFileInfo& fi : QDir(kData).entryInfoList({"reflow_*.azw"}, QDir::Files, QDir::Name))
        books.push_back(fi.completeBaseName().toStdString());
    return books;
}

// Files kept whole in the golden; any other entry (pictures, fonts) by its hash.
bool IsText(const QString& entry)
{
    static const QStringList kText = {"xhtml", "html", "opf", "ncx", "css", "xml"};
    return entry == u"mimetype" || kText.contains(QFileInfo(entry).suffix());
}

// The package's modification time is the time of the conversion: the golden
// holds a placeholder in its place.
QByteArray Masked(const QString& entry, QByteArray text)
{
    if (entry.endsWith(u".opf")) {
        static const QRegularExpression modified(
            QStringLiteral(R"((<meta property="dcterms:modified">)\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ(</meta>))"));
        text = QString::fromUtf8(text).replace(modified, QStringLiteral("\\1YYYY-MM-DDThh:mm:ssZ\\2")).toUtf8();
    }
    return text;
}

struct Ran {
    int exitCode = -1;
    QByteArray output; // stdout
    QByteArray errors; // stderr
};

Ran RunProgram(const QString& program, const QStringList& args, const QString& cache)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    p.setProcessEnvironment(env);
    p.start(program, args);
    const bool ended = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit;
    return {ended ? p.exitCode() : -1, p.readAllStandardOutput(), p.readAllStandardError()};
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Compares `actual` with the golden file at `golden`, or writes it there.
void Check(const QString& golden, const QByteArray& actual)
{
    SCOPED_TRACE(golden.toStdString());
    if (Regenerating()) {
        EXPECT_TRUE(WriteFile(golden, actual));
        return;
    }
    ASSERT_TRUE(QFileInfo::exists(golden)) << "no golden output (run scripts/regen-golden.sh)";
    const QByteArray expected = ReadAll(golden);
    EXPECT_TRUE(actual == expected) << FirstDifference(expected, actual);
}

class ReflowGolden : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        name = QString::fromStdString(GetParam());
        book = kData + u'/' + name + QStringLiteral(".azw");
        golden = kGolden + u'/' + name;
    }

    QTemporaryDir tmp;
    QString name;
    QString book;
    QString golden;
};

TEST_P(ReflowGolden, Mobi2HtmlWritesTheGoldenHtml)
{
    const QString folder = tmp.filePath(QStringLiteral("html"));
    const Ran ran = RunProgram(QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html"), {"--reflow", book, folder}, tmp.path());
    ASSERT_EQ(ran.exitCode, 0) << ran.output.constData() << ran.errors.constData();
    Check(golden + QStringLiteral("/mobi2html.html"), ReadAll(folder + u'/' + name + QStringLiteral(".html")));
    QByteArray others;
    for (const QString& file : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (file != name + QStringLiteral(".html"))
            others += file.toUtf8() + '\n';
    }
    Check(golden + QStringLiteral("/mobi2html.files"), others);
}

TEST_P(ReflowGolden, TheEpubHoldsTheGoldenFiles)
{
    const QString out = tmp.filePath(QStringLiteral("out"));
    const Ran ran = RunProgram(QStringLiteral(TAVISTEL_BIN_DIR "/tavistel-convert"),
                               {"--layout", "reflow", "--jobs", "1", "--output-dir", out, book}, tmp.path());
    ASSERT_EQ(ran.exitCode, 0) << ran.output.constData() << ran.errors.constData();
    const QString epub = out + u'/' + name + QStringLiteral(".epub");
    const QString unpacked = tmp.filePath(QStringLiteral("unpacked"));
    const Ran list = RunProgram(QStringLiteral("unzip"), {"-Z1", epub}, tmp.path());
    ASSERT_EQ(list.exitCode, 0) << list.errors.constData();
    const Ran unzip = RunProgram(QStringLiteral("unzip"), {"-q", epub, "-d", unpacked}, tmp.path());
    ASSERT_EQ(unzip.exitCode, 0) << unzip.errors.constData();

    if (Regenerating())
        QDir(golden + QStringLiteral("/epub")).removeRecursively();
    const QStringList entries = QString::fromUtf8(list.output).split(u'\n', Qt::SkipEmptyParts);
    QByteArray listed;
    for (const QString& entry : entries) {
        listed += entry.toUtf8();
        if (!IsText(entry)) {
            const QByteArray bytes = ReadAll(unpacked + u'/' + entry);
            listed += " sha256 " + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        }
        listed += '\n';
    }
    Check(golden + QStringLiteral("/epub.entries"), listed);
    for (const QString& entry : entries) {
        if (IsText(entry))
            Check(golden + QStringLiteral("/epub/") + entry, Masked(entry, ReadAll(unpacked + u'/' + entry)));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReflowGolden, testing::ValuesIn(ReflowFixtures()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
