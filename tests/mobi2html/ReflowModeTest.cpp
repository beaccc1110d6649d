// mobi2html --reflow: the book's own markup for e-readers, and the ids and links of both modes.
#include "../support/Captures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <iterator>
#include <tuple>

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

// One entry of a book's contents: its level, its label and the text its target begins with
// (the label itself when none is given).
struct ContentsEntry {
    int level;
    const char* label;
    const char* lands = nullptr;
};

// The manual's NCX: a title entry and chapters naming a whole file (a part's first byte), a
// section at an anchor between blocks, one at an anchor inside its heading, one at an anchor
// opening its file, labels stored with their references.
const ContentsEntry kManualContents[] = {
    {1, "Руководство по станции"}, {1, "Содержание"},           {1, "1. Начало работы"},
    {2, "1.1 Установка"},          {3, "1.1.1 Требования"},     {2, "1.2 Ada's notes & tips"},
    {1, "2. Настройка"},           {2, "2.1 AT&T & Co modems"}, {2, "2.2 Сеть"},
    {3, "2.2.1 Адреса"},           {1, "3. Справочник"},        {2, "3.1 Keys <Ctrl> and \"Alt\""},
    {2, "3.2 Escapes &#x27;"},
};
// The manual without an NCX: the links of the contents page its guide names.
const ContentsEntry kContentsPage[] = {
    {1, "Титул", "Руководство по станции"},
    {1, "1. Начало работы"},
    {1, "1.1 Установка"},
    {1, "1.2 Ada's notes & tips"},
    {1, "2. Настройка"},
    {1, "2.2 Сеть"},
    {1, "2.2.1 Адреса"},
    {1, "3. Справочник"},
};

// Text as a reader sees it: tags left out, the tool's escapes undone, blanks made single.
QString Seen(QString html)
{
    html.remove(QRegularExpression("<[^>]*>"));
    html.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
    return html.simplified();
}

// What a reader sees from the element with `id` on.
QString TextFrom(const QString& html, const QString& id)
{
    const qsizetype at
        = html.indexOf(QRegularExpression("<[a-z][^<>]*\\sid=\"" + QRegularExpression::escape(id) + "\""));
    return at < 0 ? QString() : Seen(html.mid(at, 400));
}

// A CSS string's value: "\3c " -> "<".
QString CssText(QString css)
{
    QString out;
    for (qsizetype i = 0; i < css.size(); ++i) {
        if (css[i] != '\\') {
            out += css[i];
            continue;
        }
        qsizetype end = i + 1;
        while (end < css.size() && end < i + 7 && QStringLiteral("0123456789abcdefABCDEF").contains(css[end]))
            ++end;
        if (end == i + 1) {
            out += css.mid(++i, 1);
            continue;
        }
        out += QChar(css.mid(i + 1, end - i - 1).toUInt(nullptr, 16));
        i = end < css.size() && css[end] == ' ' ? end : end - 1;
    }
    return out;
}

// The contents the tool wrote: (level, label, target id), from the nav list (reflow) or the
// outline rules (print).
QList<std::tuple<int, QString, QString>> ContentsOf(const QString& html, bool reflow)
{
    QList<std::tuple<int, QString, QString>> entries;
    if (!reflow) {
        auto it = QRegularExpression(R"re(\[id="([^"]+)"\] \{ (?:display: block; )?bookmark-level: (\d+); )re"
                                     R"re(bookmark-label: "((?:[^"\\]|\\.)*)"; \})re")
                      .globalMatch(html);
        while (it.hasNext()) {
            const auto m = it.next();
            entries.append({m.captured(2).toInt(), CssText(m.captured(3)), m.captured(1)});
        }
        return entries;
    }
    const QString nav = html.section("<nav class=\"m2h-toc\">", 1).section("</nav>", 0, 0);
    auto it = QRegularExpression("<a href=\"#([^\"]+)\">(.*?)</a>").globalMatch(nav);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString before = nav.left(m.capturedStart());
        entries.append({int(before.count("<ol>") - before.count("</ol>")), Seen(m.captured(2)), m.captured(1)});
    }
    return entries;
}

// Every entry of the book's own contents, with its nesting, landing on its element; on both
// modes, whichever way the book names its contents and their places.
TEST(ReflowMode, ContentsKeepEveryEntryOfTheBookWithItsNestingAndPlace)
{
    const struct {
        const char* book;
        const ContentsEntry* contents;
        size_t count;
    } cases[] = {
        {"reflow_contents", kManualContents, std::size(kManualContents)},
        {"reflow_contents_mobi6", kManualContents, std::size(kManualContents)},
        {"manual_offsets", kManualContents, std::size(kManualContents)},   // no kindle:pos, the offsets
        {"manual_mobi6_ncx", kManualContents, std::size(kManualContents)}, // the MOBI 6 half's NCX
        {"manual_guide", kContentsPage, std::size(kContentsPage)},         // no NCX: the guide's page
        {"manual_guide_mobi6", kContentsPage, std::size(kContentsPage)},
    };
    for (const auto& c : cases) {
        for (const bool reflow : {false, true}) {
            SCOPED_TRACE(std::string(c.book) + (reflow ? " reflow" : " print"));
            QTemporaryDir tmp;
            const QString html = Convert(c.book, tmp.path(), reflow);
            ASSERT_FALSE(html.isEmpty());
            const auto contents = ContentsOf(html, reflow);
            ASSERT_EQ(contents.size(), qsizetype(c.count));
            for (size_t i = 0; i < c.count; ++i) {
                const auto& [level, label, target] = contents[qsizetype(i)];
                const ContentsEntry& want = c.contents[i];
                EXPECT_EQ(level, want.level) << want.label;
                EXPECT_EQ(label, QString::fromUtf8(want.label));
                EXPECT_TRUE(TextFrom(html, target).startsWith(QString::fromUtf8(want.lands ? want.lands : want.label)))
                    << want.label << " -> " << target.toStdString() << ": " << TextFrom(html, target).toStdString();
            }
        }
    }
}

// Links land on the element they name, also when they name a whole file (a part's first byte)
// or an anchor between blocks, never on a bare part.
TEST(ReflowMode, LinksToSectionsAndFilesLandOnTheirElement)
{
    const std::pair<const char*, const char*> landings[] = {
        {"Титул", "Руководство по станции"}, {"1. Начало работы", "1. Начало работы"},
        {"1.1 Установка", "1.1 Установка"},  {"1.2 Ada's notes & tips", "1.2 Ada's notes & tips"},
        {"2. Настройка", "2. Настройка"},    {"2.2 Сеть", "2.2 Сеть"},
        {"2.2.1 Адреса", "2.2.1 Адреса"},    {"3. Справочник", "3. Справочник"},
        {"раздел о сети", "2.2 Сеть"},       {"главе 2", "2. Настройка"},
        {"главе 3", "3. Справочник"},        {"требованиям", "1.1.1 Требования"},
        {"установке", "1.1 Установка"},      {"Содержание", "Содержание"},
    };
    for (const char* book : {"reflow_contents", "reflow_contents_mobi6"}) {
        for (const bool reflow : {false, true}) {
            SCOPED_TRACE(std::string(book) + (reflow ? " reflow" : " print"));
            QTemporaryDir tmp;
            const QString html = Convert(book, tmp.path(), reflow);
            const QString text = html.left(html.indexOf("<nav"));
            for (const auto& [link, lands] : landings) {
                const QStringList targets
                    = Captures(text,
                               "<a href=\"#([^\"]+)\">"
                                   + QRegularExpression::escape(QString::fromUtf8(link).toHtmlEscaped()) + "</a>");
                ASSERT_EQ(targets.size(), 1) << link;
                EXPECT_FALSE(targets[0].contains(QRegularExpression("^part\\d+$"))) << link << ": the bare part";
                EXPECT_TRUE(TextFrom(text, targets[0]).startsWith(QString::fromUtf8(lands)))
                    << link << " -> " << TextFrom(text, targets[0]).toStdString();
            }
        }
    }
}

} // namespace
