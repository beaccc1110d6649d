// mobi2html --reflow: the book's own markup for e-readers, and the ids and links of both modes.
#include "../support/Captures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QString kData = QStringLiteral(TAVISTEL_TEST_DATA);

// Runs the tool; the HTML it wrote, or an empty text.
QString Convert(const QString& book, const QString& folder, bool reflow, int* exitCode = nullptr)
{
    QProcess p;
    QStringList args = {kData + "/" + book + ".azw", folder};
    if (reflow)
        args.prepend("--reflow");
    p.start(QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html"), args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    QFile f(folder + "/" + book + ".html");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ReflowMode, KeepsTheBooksMarkupAndAddsItsContents)
{
    QTemporaryDir tmp;
    const QString html = Convert("reflow_hybrid", tmp.path(), true);
    ASSERT_FALSE(html.isEmpty());
    // Nothing laid out for print: no picture pages, no outline rules, no cover put in the text.
    for (const char* print : {"m2h-picture", "bookmark-", "writing-mode", "rt::before"})
        EXPECT_FALSE(html.contains(print)) << print;
    EXPECT_TRUE(html.contains("<meta name=\"cover\" content=\"image00001.jpg\"/>"));
    EXPECT_EQ(html.count("<img"), 1) << "the cover is not repeated inside the text";
    EXPECT_TRUE(html.contains("<figure id=\"fig1\"><img src=\"image00000.jpg\" alt=\"The harbour lamp\"/>"));
    // The contents in reading order with their nesting.
    EXPECT_TRUE(html.contains("<nav class=\"m2h-toc\"><ol><li><a href=\"#c1\">Chapter One: The Harbour</a>"
                              "<ol><li><a href=\"#c1s1\">Supplies</a><ol><li><a href=\"#c1s1a\">The ledger</a></li>"
                              "</ol></li></ol></li><li><a href=\"#c2\">Chapter Two: The Storm</a><ol><li>"
                              "<a href=\"#c2s1\">Morning</a></li></ol></li><li><a href=\"#notes\">Notes</a></li>"
                              "</ol></nav>"))
        << html.toStdString();

    int code = -1;
    EXPECT_TRUE(
        Convert("reflow_mobi6", tmp.path(), true, &code).contains("<meta name=\"mobi-format\" content=\"6\"/>"));
    // Right-to-left text is for the page route only a refusal.
    EXPECT_FALSE(Convert("rtl", tmp.path(), true, &code).isEmpty());
    EXPECT_EQ(code, 0);
}

TEST(ReflowMode, PicturesAreWrittenAsTheBookStoresThem)
{
    QTemporaryDir tmp;
    ASSERT_FALSE(Convert("png", tmp.path(), true).isEmpty());
    QFile png(tmp.path() + "/image00001.png");
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_EQ(png.read(26).at(25), 6) << "the alpha channel stays (the page route flattens it)";
}

TEST(ReflowMode, IdsAreUniqueAndLinksLandOnTheirOwnElementInBothModes)
{
    for (const bool reflow : {false, true}) {
        QTemporaryDir tmp;
        const QString html = Convert("reflow_hybrid", tmp.path(), reflow);
        ASSERT_FALSE(html.isEmpty());
        // Ids read from the tags: both chapters hold an "x".
        const QStringList ids = Captures(html, "<[a-z][^<>]*\\sid=\"([^\"]+)\"");
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size()) << ids.join(' ').toStdString();
        const auto landing = [&](const QString& linkText) {
            const QString target = Captures(html, "href=\"#([^\"]+)\">" + linkText).value(0);
            return Captures(html, "id=\"" + QRegularExpression::escape(target) + "\"[^>]*>([^<]{0,20})").value(0);
        };
        EXPECT_EQ(landing("the boats came in"), "The boats came in on") << reflow;
        EXPECT_EQ(landing("the ledger"), "Each evening she wro") << reflow;
        EXPECT_EQ(landing("the storm came"), "At midnight the sea ") << reflow;
        // Footnotes both ways.
        EXPECT_TRUE(html.contains("<a id=\"r1\" href=\"#n1\"><sup>1</sup>")) << reflow;
        EXPECT_TRUE(html.contains("<p id=\"n1\"><a href=\"#r1\">1.</a>")) << reflow;
    }
}

TEST(ReflowMode, PositionsAtTheStartOfAFragmentInsideAPartLandOnTheirElement)
{
    // The book's one long chapter is stored in three fragments; the links to
    // paragraphs 45 and 89 name the start of the second and third
    // ("kindle:pos:fid:0001:off:0000000000"), which is not the part's start.
    for (const bool reflow : {false, true}) {
        QTemporaryDir tmp;
        const QString html = Convert("reflow_positions", tmp.path(), reflow);
        ASSERT_FALSE(html.isEmpty());
        for (int n = 1; n <= 110; ++n) {
            EXPECT_EQ(Captures(html, QStringLiteral("href=\"#([^\"]+)\">%1</a>").arg(n)),
                      QStringList{QStringLiteral("p%1").arg(n)})
                << n << " " << reflow;
            // The contents: the nav list, or the page route's bookmark rules.
            if (reflow)
                EXPECT_EQ(Captures(html, QStringLiteral("href=\"#([^\"]+)\">Paragraph %1</a>").arg(n)),
                          QStringList{QStringLiteral("p%1").arg(n)})
                    << n;
            else
                EXPECT_TRUE(html.contains(
                    QStringLiteral("[id=\"p%1\"] { bookmark-level: 1; bookmark-label: \"Paragraph %1\"; }").arg(n)))
                    << n;
        }
        EXPECT_EQ(html.count("<p id=\"p45\">"), 1);
    }
}

// libmobi refuses a whole book for one link past the end of its text or to a fragment the book
// lacks; the book converts, that link loses its target and keeps its text, the others land.
TEST(ReflowMode, ABrokenLinkIsLeftOutAndTheBookStillConverts)
{
    const struct {
        const char* book;
        const char* broken; // the broken link's text
        const char* sound;  // a sound link's text
        const char* lands;  // the text after the element it lands on
    } cases[] = {
        {"hostile_filepos", "A broken link", "a sound one", "Target"}, // filepos past the end (and the guide's)
        {"hostile_filepos", "A broken link", "one into a tag", "The sound link lands here"},
        {"hostile_kf8pos", "the lost way", "the found way", "The found way"}, // kindle:pos of fragment 1023
    };
    for (const auto& c : cases) {
        for (const bool reflow : {false, true}) {
            SCOPED_TRACE(std::string(c.book) + (reflow ? " reflow" : " print"));
            QTemporaryDir tmp;
            int code = -1;
            const QString html = Convert(c.book, tmp.path(), reflow, &code);
            ASSERT_EQ(code, 0);
            EXPECT_EQ(html.count(QStringLiteral("<a>%1</a>").arg(c.broken)), 1) << html.toStdString();
            const QString target = Captures(html, QStringLiteral("<a href=\"#([^\"]+)\">%1</a>").arg(c.sound)).value(0);
            ASSERT_FALSE(target.isEmpty()) << html.toStdString();
            QString after = html.mid(html.indexOf(" id=\"" + target + "\"")).left(200);
            EXPECT_TRUE(after.remove(QRegularExpression("<[^>]*>")).contains(c.lands)) << after.toStdString();
        }
    }
}

TEST(ReflowMode, EmbeddedFontsAreWrittenAndTheirRulesNameThem)
{
    QFile source(kData + "/sources/fonts/letters.ttf");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray letters = source.readAll();
    for (const bool reflow : {false, true}) {
        QTemporaryDir tmp;
        const QString html = Convert("reflow_fonts", tmp.path(), reflow);
        ASSERT_FALSE(html.isEmpty());
        QFile font(tmp.path() + "/font00000.ttf");
        // The page route's PDF step uses the fonts it has.
        ASSERT_EQ(font.open(QIODevice::ReadOnly), reflow);
        if (!reflow)
            continue;
        EXPECT_EQ(font.readAll(), letters) << "the record's compression is undone";
        EXPECT_TRUE(html.contains("src: url(\"font00000.ttf\")")) << html.toStdString();
    }
}

} // namespace
