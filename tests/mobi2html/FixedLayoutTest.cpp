// mobi2html --reflow on fixed-layout books (comics, children's books): the pages' size, direction,
// orientation and spreads in the HTML it hands over, and values out of bounds or malformed left out.
#include "../support/Captures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);

// The tool under AddressSanitizer when it is built: a bad value must not crash it or read past a record.
QString Tool()
{
    const QString asan = QStringLiteral(TAVISTEL_BIN_DIR "/../tests/mobi2html_asan");
    return QFileInfo::exists(asan) ? asan : QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html");
}

struct Output {
    int exitCode = -1;
    QString stdErr;
    QString html;
};

Output Convert(const QString& book, const QString& folder, bool reflow = true)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "exitcode=86:detect_leaks=1");
    env.insert("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1");
    p.setProcessEnvironment(env);
    QStringList args = {book, folder};
    if (reflow)
        args.prepend("--reflow");
    p.start(Tool(), args);
    Output out;
    if (!p.waitForFinished(60000))
        return out;
    out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    out.stdErr = QString::fromUtf8(p.readAllStandardError());
    QFile f(folder + "/" + QFileInfo(book).completeBaseName() + ".html");
    if (f.open(QIODevice::ReadOnly))
        out.html = QString::fromUtf8(f.readAll());
    return out;
}

// The head's fixed-layout metas, "name=content" in order.
QString FixedMetas(const QString& html)
{
    QStringList metas;
    const QRegularExpression meta(
        "<meta name=\"(fixed-layout|original-resolution|page-progression-direction|orientation-lock)\" "
        "content=\"([^\"]*)\"/>");
    for (auto it = meta.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        metas << m.captured(1) + "=" + m.captured(2);
    }
    return metas.join(' ');
}

// Each part's anchor: "page:left", "page:right", "page:" for a page with no side, "part" for an
// anchor of reflowable text.
QString PartAnchors(const QString& html)
{
    QStringList anchors;
    const QRegularExpression anchor("<a id=\"part\\d+\"( class=\"m2h-page\")?(?: data-m2h-spread=\"([^\"]*)\")?></a>");
    for (auto it = anchor.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        anchors << (m.captured(1).isEmpty() ? QStringLiteral("part") : "page:" + m.captured(2));
    }
    return anchors.join(' ');
}

TEST(FixedLayout, TheToolWritesThePagesSizeDirectionOrientationAndSpreads)
{
    const struct {
        const char* book;
        const char* metas;
        const char* anchors;
    } cases[] = {
        // Turned from right to left, pages 2 and 3 a spread, page 1 alone on the left.
        {"fixed_comic.azw3",
         "fixed-layout=true original-resolution=600x800 page-progression-direction=rtl orientation-lock=portrait",
         "page:left page:right page:left page:right"},
        {"fixed_picturebook.azw3", "fixed-layout=true original-resolution=800x600 orientation-lock=landscape",
         "page: page: page:"},
        {"reflow_hybrid.azw", "", "part part part"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        QTemporaryDir tmp;
        const Output out = Convert(kData + "/" + c.book, tmp.path());
        ASSERT_EQ(out.exitCode, 0) << out.stdErr.toStdString();
        EXPECT_EQ(FixedMetas(out.html).toStdString(), c.metas);
        EXPECT_EQ(PartAnchors(out.html).toStdString(), c.anchors);
    }
}

TEST(FixedLayout, ThePrintedHtmlStaysAsItWas)
{
    QTemporaryDir tmp;
    const Output out = Convert(kData + "/fixed_comic.azw3", tmp.path(), false);
    ASSERT_EQ(out.exitCode, 0) << out.stdErr.toStdString();
    EXPECT_EQ(FixedMetas(out.html), QString());
    EXPECT_EQ(PartAnchors(out.html), "part part part part");
}

// The comic with one value of its EXTH or RESC record changed in place (the same length, so that
// every record stays where it was).
TEST(FixedLayout, AValueOutOfBoundsOrMalformedIsLeftOut)
{
    const QString fixed = "fixed-layout=true original-resolution=600x800 page-progression-direction=rtl";
    const struct {
        const char* name;
        QByteArray from, to; // the first occurrence in the book
        QString metas;
        const char* anchors;
    } cases[] = {
        {"a size of nothing", "600x800", "000x000", "", "part part part part"},
        {"a side too large", "600x800", "99999x1", "", "part part part part"},
        {"a size that is no number", "600x800", "6OOx8OO", "", "part part part part"},
        {"an orientation of no kind", "portrait", "diagonal", fixed, "page:left page:right page:left page:right"},
        // The header's direction wins over the spine's rtl.
        {"the header's direction left to right", "rtl", "ltr",
         "fixed-layout=true original-resolution=600x800 orientation-lock=portrait",
         "page:left page:right page:left page:right"},
        {"a spread of no side", "page-spread-right\" skelid=\"1\"", "page-spread-upper\" skelid=\"1\"",
         fixed + " orientation-lock=portrait", "page:left page: page:left page:right"},
        {"a skeleton that is no number", "skelid=\"2\"", "skelid=\"x\"", fixed + " orientation-lock=portrait",
         "page:left page:right page: page:right"},
        {"a skeleton of no part", "skelid=\"2\"", "skelid=\"9\"", fixed + " orientation-lock=portrait",
         "page:left page:right page: page:right"},
        {"an itemref that never ends", "idref=\"p4\"", "idref=\"p4 ", fixed + " orientation-lock=portrait",
         "page:left page:right page:left page:"},
        {"no spine", "<spine", "<spina", fixed + " orientation-lock=portrait", "page: page: page: page:"},
    };
    const QByteArray comic = [] {
        QFile f(kData + "/fixed_comic.azw3");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(comic.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const qsizetype at = comic.indexOf(c.from);
        ASSERT_GE(at, 0);
        ASSERT_EQ(c.from.size(), c.to.size());
        QByteArray book = comic;
        book.replace(at, c.from.size(), c.to);
        const QString path = tmp.path() + "/comic.azw3";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(book);
        f.close();
        const Output out = Convert(path, tmp.path() + "/out");
        ASSERT_EQ(out.exitCode, 0) << out.stdErr.toStdString();
        EXPECT_EQ(FixedMetas(out.html), c.metas);
        EXPECT_EQ(PartAnchors(out.html).toStdString(), c.anchors);
    }
}

} // namespace
