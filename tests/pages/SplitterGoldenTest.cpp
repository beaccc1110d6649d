// Compares the splitter's parts and navigation document for the stored page
// file (tests/data/poppler/books.html) with the golden outputs kept beside the
// fixtures (tests/data/golden/splitter/). scripts/regen-golden.sh rewrites
// them by running this test with TAVISTEL_REGEN_GOLDEN set.
#include "base/ConversionOptions.h"
#include "pages/HtmlSplitter.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The test data folder comes from a build-time string macro; the goldens live in its
// golden/splitter subfolder.
const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);
const QString kGolden = kData + QStringLiteral("/golden/splitter");

// An unreadable file reads as empty, so a missing golden shows as a content mismatch.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SplitterGolden, PartsAndNavigationOfTheStoredPageFile)
{
    QTemporaryDir dir;
    // The page file is copied into a temporary folder, since the outputs are listed from that
    // folder after splitting.
    const QString page = dir.filePath(QStringLiteral("books.html"));
    ASSERT_TRUE(QFile::copy(kData + QStringLiteral("/poppler/books.html"), page));
    ConversionOptions options(QStringLiteral("in.azw"), QStringLiteral("out.epub"));
    options.htmlPath = page;
    options.partSizeLimit = 700; // several parts, so the part breaks show too
    options.headingPattern->pattern = UnescapeControls(options.headingPattern->pattern);
    options.numberPattern->pattern = UnescapeControls(options.numberPattern->pattern);
    HtmlSplitter splitter;
    // Fixed title, author and identifier keep every run's outputs byte-identical.
    splitter.SetBookInfo(QString::fromUtf8("Τα Βιβλία & Co"), QString::fromUtf8("Анна Каренина"),
                         QStringLiteral("urn:uuid:1b4e28ba-2fa1-11d2-883f-0016d3cca427"));
    splitter.Split(options);

    // The parts come in name order with oebps.ncx appended. More than two entries means at least
    // two parts, so a part break appears in the goldens.
    QStringList outputs = QDir(dir.path()).entryList({QStringLiteral("part*.html")}, QDir::Files, QDir::Name);
    outputs.append(QStringLiteral("oebps.ncx"));
    ASSERT_GT(outputs.size(), 2);

    // With the regeneration variable set, the golden folder is emptied and refilled from this run,
    // and the test returns without comparing.
    if (std::getenv("TAVISTEL_REGEN_GOLDEN")) {
        QDir(kGolden).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(kGolden));
        for (const QString& name : outputs)
            ASSERT_TRUE(QFile::copy(dir.filePath(name), kGolden + u'/' + name)) << name.toStdString();
        return;
    }
    // The golden file list must equal this run's list, so a part that appears or vanishes fails
    // even when the others match. The outputs are sorted again because oebps.ncx was appended
    // after the parts, yet sorts before them.
    const QStringList golden = QDir(kGolden).entryList(QDir::Files, QDir::Name);
    QStringList sortedOutputs = outputs;
    sortedOutputs.sort();
    EXPECT_EQ(sortedOutputs, golden) << "(if the change is meant, run scripts/regen-golden.sh and review the diff)";
    // Each output is compared in full, with its file name in the trace.
    for (const QString& name : outputs) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ReadAll(dir.filePath(name)), ReadAll(kGolden + u'/' + name))
            << "(if the change is meant, run scripts/regen-golden.sh and review the diff)";
    }
}
