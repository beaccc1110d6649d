// Whole books on the reflow route: the structure, links, table of contents
// and metadata of the EPUBs, and the validator's verdict.
#include "base/Paths.h"
#include "engine/AzwEpubEng.h"

#include "../support/EpubCheck.h"
#include "RunProgram.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// One converted book, read back.
class Epub {
public:
    // Reads a converted book back from its archive. It lists the entries in archive order, parses
    // the package document with namespace processing, and parses every XHTML entry into `docs`. A
    // malformed part fails the running test through EXPECT_TRUE, but construction still finishes,
    // so later checks run on whatever parsed.
    explicit Epub(QString path)
        : path(std::move(path))
    {
        // `unzip -Z1` prints one entry name per line; SkipEmptyParts drops the empty piece after
        // the final newline.
        const QString list = QString::fromUtf8(Exec("unzip", {"-Z1", this->path}));
        entries = list.split('\n', Qt::SkipEmptyParts);
        const QString opfText = Text("OEBPS/content.opf");
        // Namespace processing must be on here, because Metadata looks up Dublin Core elements by
        // namespace URI. The parse result is not checked.
        opf.setContent(opfText, true);
        for (const QString& entry : entries) {
            // Only XHTML is parsed up front; style sheets, the NCX and the package are read as
            // text through Text when a test asks for them.
            if (!entry.endsWith(".xhtml"))
                continue;
            QDomDocument doc;
            EXPECT_TRUE(doc.setContent(Text(entry), true)) << entry.toStdString() << " is not well-formed";
            // The key drops the first six characters, the length of "OEBPS/". So
            // "OEBPS/part0001.xhtml" is stored as "part0001.xhtml", the same form the hrefs in
            // links and in the navigation document use.
            docs[entry.mid(6)] = doc;
        }
    }

    // `unzip -p` writes the entry's bytes to standard output, decoded here as UTF-8. Each call
    // starts a new unzip process and parses nothing.
    QString Text(const QString& entry) const { return QString::fromUtf8(Exec("unzip", {"-p", path, entry})); }

    // Elements named `name` in the text parts (not nav or cover).
    int Count(const QString& name) const
    {
        // Only keys starting with "part" are summed, so nav.xhtml and cover.xhtml never add to the
        // count.
        int n = 0;
        for (const auto& [file, doc] : docs)
            if (file.startsWith("part"))
                n += doc.elementsByTagName(name).size();
        return n;
    }
    QStringList Parts() const
    {
        QStringList parts;
        // std::map keeps keys in lexicographic order, so part0000.xhtml comes before
        // part0001.xhtml, which is also the book's order.
        for (const auto& [file, doc] : docs)
            if (file.startsWith("part"))
                parts << file;
        return parts;
    }

    // The element a link "part0001.xhtml#id" lands on; null when none.
    QDomElement Target(const QString& href) const
    {
        // Text before the first '#' gives the file and everything after it gives the id:
        // "part0001.xhtml#c2" yields "part0001.xhtml" and "c2". With no '#' the id is empty, and
        // since attribute() returns an empty string for a missing id, Find returns the root
        // element, the whole file.
        const QString file = href.section('#', 0, 0);
        const QString id = href.section('#', 1);
        const auto it = docs.find(file);
        // A file outside `docs` gives a null element, whose text() and tagName() are empty, so
        // callers' comparisons fail rather than crash.
        if (it == docs.end())
            return {};
        return Find(it->second.documentElement(), id);
    }

    // What a reader sees from the element a link "part0001.xhtml#id" names on (the text after a
    // bare anchor too); empty when there is no such element.
    QString TextFrom(const QString& href) const
    {
        // This works on the raw markup instead of the DOM. An empty anchor such as <a id="x"/> has
        // no text of its own, yet a reader sees the heading that follows it; cutting the markup
        // from the tag onward keeps that text.
        const QString text = Text("OEBPS/" + href.section('#', 0, 0));
        // The tag must have whitespace before `id` and a closing quote right after the value. So
        // "data-id" never matches, and id "x" never matches an element whose id is "x2".
        const qsizetype at = text.indexOf(
            QRegularExpression("<[a-z][^<>]*\\sid=\"" + QRegularExpression::escape(href.section('#', 1)) + "\""));
        if (at < 0)
            return {};
        // Tags are stripped from 400 characters starting at the tag. For example, <a
        // id="s1"/><h2>2.2 Сеть</h2> becomes "2.2 Сеть" after simplified() collapses the
        // whitespace.
        QString seen = text.mid(at, 400).remove(QRegularExpression("<[^>]*>"));
        // &amp; is replaced last, so an escaped "&amp;lt;" becomes the literal text "&lt;" rather
        // than "<".
        seen.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        return seen.simplified();
    }

    // The NCX's entries: (depth, label, src).
    QList<std::tuple<int, QString, QString>> NcxToc() const
    {
        // elementsByTagName returns navPoints in document order, so each nested entry follows its
        // parent, as in the NCX.
        QList<std::tuple<int, QString, QString>> toc;
        QDomDocument ncx;
        ncx.setContent(Text("OEBPS/toc.ncx"), true);
        const QDomNodeList points = ncx.elementsByTagName("navPoint");
        for (int i = 0; i < points.size(); ++i) {
            const QDomElement p = points.at(i).toElement();
            // Depth counts this navPoint and each navPoint ancestor, stopping at the first
            // ancestor of another kind (the navMap). A top-level entry gets 1 and an entry inside
            // it gets 2.
            int depth = 0;
            for (QDomNode n = p; n.nodeName() == "navPoint"; n = n.parentNode())
                ++depth;
            toc.append(
                {depth, p.firstChildElement("navLabel").text(), p.firstChildElement("content").attribute("src")});
        }
        return toc;
    }

    // Every link of the text parts with its text: (text, href).
    QList<QPair<QString, QString>> Links() const
    {
        // Anchors without href, which are only link targets, are left out. The order is by part
        // file, then document order inside each part.
        QList<QPair<QString, QString>> links;
        for (const auto& [file, doc] : docs) {
            if (!file.startsWith("part"))
                continue;
            const QDomNodeList as = doc.elementsByTagName("a");
            for (int i = 0; i < as.size(); ++i) {
                const QDomElement a = as.at(i).toElement();
                if (a.hasAttribute("href"))
                    links.append({a.text().simplified(), a.attribute("href")});
            }
        }
        return links;
    }

    // The navigation document's entries: (depth, label, href).
    QList<std::tuple<int, QString, QString>> Toc() const
    {
        // When the book has no nav.xhtml, the list is empty, so callers' size checks fail.
        QList<std::tuple<int, QString, QString>> toc;
        const auto it = docs.find("nav.xhtml");
        if (it == docs.end())
            return toc;
        const QDomNodeList as = it->second.elementsByTagName("a");
        for (int i = 0; i < as.size(); ++i) {
            const QDomElement a = as.at(i).toElement();
            // Depth is the number of <ol> ancestors: an entry in the outer list gets 1 and one
            // inside a nested list gets 2. Labels are taken as they stand, not simplified as in
            // Links.
            int depth = 0;
            for (QDomNode n = a.parentNode(); !n.isNull(); n = n.parentNode())
                depth += n.nodeName() == "ol";
            toc.append({depth, a.text(), a.attribute("href")});
        }
        return toc;
    }

    QStringList Metadata(const QString& name) const
    {
        QStringList values;
        // Copying a QDomDocument shares its tree rather than cloning it, so this local reads the
        // same parsed package.
        QDomDocument doc = opf;
        // Matching by the Dublin Core namespace and local name finds dc:title whatever prefix the
        // package uses. Values come in document order, which is how creator gives its three names
        // in order.
        const QDomNodeList list = doc.elementsByTagNameNS("http://purl.org/dc/elements/1.1/", name);
        for (int i = 0; i < list.size(); ++i)
            values << list.at(i).toElement().text();
        return values;
    }

    // The archive path; Text runs unzip against it.
    QString path;
    // Entry names in archive order, including "OEBPS/" prefixes.
    QStringList entries;
    QDomDocument opf;
    // Parsed XHTML keyed by name without "OEBPS/", which is the form an href's file part takes.
    std::map<QString, QDomDocument> docs;

private:
    // Searches depth-first in document order and returns the first element whose id matches, or a
    // null element when none does.
    static QDomElement Find(const QDomElement& e, const QString& id)
    {
        if (e.attribute("id") == id)
            return e;
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (const QDomElement found = Find(c, id); !found.isNull())
                return found;
        return {};
    }
};

// Converts every fixture once for the whole suite; each test then reads the finished EPUBs from
// `out`.
class ReflowPipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folders are static pointers so they live from suite setup to suite teardown.
        // Deleting a QTemporaryDir removes its folder.
        cache = new QTemporaryDir;
        out = new QTemporaryDir;
        // The cache variable is set before any conversion, so the engine's work folder lands
        // inside this temporary folder. EveryBookConvertsAndLeavesNothingBehind then checks that
        // folder for leftovers.
        qputenv("XDG_CACHE_HOME", cache->path().toUtf8());
        SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR));
        AzwEpubEng engine;
        engine.layout = BookLayout::Reflow;
        // Counts each call per stage name and ignores the duration, so stages["check"] is the
        // number of times the "check" stage ran across all books.
        engine.stageTimer = [](const QString& stage, double) { ++stages[stage]; };
        // Each fixture's EPUB is later looked up under its base name with ".epub", which is the
        // name Book() builds.
        for (const char* book : {"reflow_hybrid.azw",
                                 "reflow_mobi6.azw",
                                 "reflow_vertical.azw",
                                 "reflow_authors.azw",
                                 "rtl.azw",
                                 "styles.azw",
                                 "reflow_positions.azw",
                                 "reflow_fonts.azw",
                                 "reflow_css.azw",
                                 "nested_tables.azw",
                                 "reflow_manual.azw",
                                 "reflow_manual_mobi6.azw",
                                 "reflow_markup.azw",
                                 "reflow_contents.azw",
                                 "reflow_contents_mobi6.azw",
                                 "manual_offsets.azw",
                                 "manual_mobi6_ncx.azw",
                                 "manual_guide.azw",
                                 "manual_guide_mobi6.azw",
                                 "fixed_comic.azw3",
                                 "fixed_picturebook.azw3"})
            engine.AddJob(QStringLiteral(TAVISTEL_TEST_DATA "/") + book);
        // The output folder and jobs are set before Start. Job results are read only after
        // WaitForWorker returns.
        engine.outputFolder = out->path();
        engine.Start();
        engine.WaitForWorker();
        // Reasons are keyed by source path, and an empty reason is what the first test takes as a
        // successful conversion.
        for (int i = 0; i < engine.JobCount(); ++i)
            reasons[engine.GetJob(i).source] = engine.JobReason(i);
        // The tool folder is cleared once conversion is done, so later tests that convert again
        // set it themselves.
        SetToolFolder({});
    }
    static void TearDownTestSuite()
    {
        // Deleting the folders removes every EPUB and cache file. Unsetting the variable keeps
        // other suites from inheriting the temporary cache path.
        delete out;
        delete cache;
        qunsetenv("XDG_CACHE_HOME");
    }
    // Path of a converted book in the suite's output folder, for example out/rtl.epub.
    static QString Book(const char* name) { return out->path() + "/" + name; }

    static QTemporaryDir* cache;
    static QTemporaryDir* out;
    static std::map<QString, QString> reasons;
    // Filled by the engine's stage callback during suite setup; keyed by stage name.
    static std::map<QString, int> stages; // how many books passed each stage
};

// Static members defined out of class; the pointers stay null until SetUpTestSuite runs.
QTemporaryDir* ReflowPipeline::cache = nullptr;
QTemporaryDir* ReflowPipeline::out = nullptr;
std::map<QString, QString> ReflowPipeline::reasons;
std::map<QString, int> ReflowPipeline::stages;

TEST_F(ReflowPipeline, EveryBookConvertsAndLeavesNothingBehind)
{
    // Any non-empty reason fails and prints the source with its message.
    for (const auto& [source, reason] : reasons)
        EXPECT_TRUE(reason.isEmpty()) << source.toStdString() << ": " << reason.toStdString();
    for (const char* name : {"reflow_hybrid.epub",
                             "reflow_mobi6.epub",
                             "reflow_vertical.epub",
                             "reflow_authors.epub",
                             "rtl.epub",
                             "styles.epub",
                             "reflow_positions.epub",
                             "reflow_fonts.epub",
                             "reflow_css.epub",
                             "nested_tables.epub",
                             "reflow_manual.epub",
                             "reflow_manual_mobi6.epub",
                             "reflow_markup.epub",
                             "reflow_contents.epub",
                             "reflow_contents_mobi6.epub",
                             "manual_offsets.epub",
                             "manual_mobi6_ncx.epub",
                             "manual_guide.epub",
                             "manual_guide_mobi6.epub",
                             "fixed_comic.epub",
                             "fixed_picturebook.epub"})
        EXPECT_TRUE(QFile::exists(Book(name))) << name;
    // Each book was checked before it was zipped.
    EXPECT_EQ(stages["check"], int(reasons.size()));
    // Both stage counts must equal the number of jobs, so every book passed each stage exactly
    // once.
    EXPECT_EQ(stages["archive"], int(reasons.size()));
    // After all conversions, the engine's work folder under the cache must hold no files or
    // folders.
    const QDir work(cache->path() + "/Corvid");
    EXPECT_TRUE(work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ReflowPipeline, HybridBookKeepsItsStructureLinksAndContents)
{
    const Epub epub(Book("reflow_hybrid.epub"));
    // One part per file of the book, each element as many as the source has.
    EXPECT_EQ(epub.Parts().size(), 3);
    // Each tag must appear exactly this many times across the text parts; a count of 0 for br
    // means no stray line breaks were added.
    const std::pair<const char*, int> counts[]
        = {{"h1", 3}, {"h2", 2}, {"h3", 1},  {"ul", 1},   {"ol", 1},     {"li", 5},         {"table", 1},
           {"th", 2}, {"td", 4}, {"pre", 1}, {"code", 1}, {"figure", 1}, {"figcaption", 1}, {"br", 0}};
    for (const auto& [name, n] : counts)
        EXPECT_EQ(epub.Count(name), n) << name;
    EXPECT_EQ(epub.Count("p"), 15);

    // The picture with its alt text and caption; the cover apart, marked.
    EXPECT_TRUE(epub.Text("OEBPS/part0000.xhtml")
                    .contains(QRegularExpression("<img src=\"[^\"]+\" alt=\"The harbour lamp\"/>")));
    // The cover must be its own document and must be marked in the package both by the EPUB 3
    // property and by the older meta element.
    EXPECT_TRUE(epub.entries.contains("OEBPS/cover.xhtml"));
    EXPECT_TRUE(epub.Text("OEBPS/content.opf").contains("properties=\"cover-image\""));
    EXPECT_TRUE(epub.Text("OEBPS/content.opf").contains("<meta name=\"cover\""));

    // Nested contents, each entry on its heading.
    const auto toc = epub.Toc();
    const QList<std::pair<int, QString>> expected
        = {{1, "Chapter One: The Harbour"}, {2, "Supplies"}, {3, "The ledger"},
           {1, "Chapter Two: The Storm"},   {2, "Morning"},  {1, "Notes"}};
    // ASSERT stops the test on a size mismatch, so the indexed loop below never reads past either
    // list.
    ASSERT_EQ(toc.size(), expected.size());
    for (int i = 0; i < toc.size(); ++i) {
        EXPECT_EQ(std::get<0>(toc[i]), expected[i].first) << i;
        EXPECT_EQ(std::get<1>(toc[i]), expected[i].second) << i;
        // Each entry must land on a heading (h1 to h3) whose text is exactly the entry's label.
        const QDomElement target = epub.Target(std::get<2>(toc[i]));
        EXPECT_EQ(target.text(), expected[i].second) << std::get<2>(toc[i]).toStdString();
        EXPECT_TRUE(QRegularExpression("^h[1-3]$").match(target.tagName()).hasMatch());
    }
    // There are six navPoints, matching the six navigation entries above.
    EXPECT_EQ(epub.Text("OEBPS/toc.ncx").count("<navPoint"), 6);
    // The XML writer orders attributes as its hash seed falls.
    EXPECT_TRUE(epub.Text("OEBPS/toc.ncx")
                    .contains(QRegularExpression(
                        "<meta (name=\"dtb:depth\" content=\"3\"|content=\"3\" name=\"dtb:depth\")/>")));

    // Footnotes both ways, and the id both chapters hold: each link on its own element.
    const std::map<QString, QString> landings
        = {{"1", "The wall was built"},   {"2", "The storm of 1871"},        {"1.", "The lantern"},
           {"2.", "At midnight"},         {"the storm came", "At midnight"}, {"the boats came in", "The boats came in"},
           {"the ledger", "Each evening"}};
    // Every link's text must be a key of the map, and its target must contain the mapped text.
    // Both "1" and "1." appear, so footnote references and back links are checked separately.
    const auto links = epub.Links();
    EXPECT_EQ(links.size(), 7);
    for (const auto& [text, href] : links) {
        ASSERT_TRUE(landings.count(text)) << text.toStdString();
        QDomElement target = epub.Target(href);
        // A back link's target is the reference anchor itself, whose text is only the number, so
        // the check uses the enclosing element.
        if (target.tagName() == "a") // a note's back link lands on the reference itself
            target = target.parentNode().toElement();
        EXPECT_TRUE(target.text().contains(landings.at(text))) << text.toStdString() << " -> " << href.toStdString();
    }
}

TEST_F(ReflowPipeline, PositionsInsideAPartLandOnTheirParagraph)
{
    // Links and entries into the middle of the book's one long chapter, two
    // of them at the start of a fragment the book stores inside the part.
    const Epub epub(Book("reflow_positions.epub"));
    const auto links = epub.Links();
    // Each of the 110 links is labelled n and must land on the paragraph that starts "n. ".
    EXPECT_EQ(links.size(), 110);
    for (const auto& [text, href] : links)
        EXPECT_TRUE(epub.Target(href).text().startsWith(text + ". "))
            << text.toStdString() << " -> " << href.toStdString();
    const auto toc = epub.Toc();
    // 112 entries: positions 1 to 110 are the paragraphs; the first and last are other entries and
    // are not checked.
    ASSERT_EQ(toc.size(), 112);
    for (int n = 1; n <= 110; ++n) {
        EXPECT_EQ(std::get<1>(toc[n]), QStringLiteral("Paragraph %1").arg(n));
        EXPECT_TRUE(epub.Target(std::get<2>(toc[n])).text().startsWith(QStringLiteral("%1. ").arg(n))) << n;
    }
}

// The manual's contents as the book's NCX has them: (depth, label); each entry lands on the
// element whose text is its label.
const std::pair<int, const char*> kManualContents[] = {
    {1, "Руководство по станции"}, {1, "Содержание"},           {1, "1. Начало работы"},
    {2, "1.1 Установка"},          {3, "1.1.1 Требования"},     {2, "1.2 Ada's notes & tips"},
    {1, "2. Настройка"},           {2, "2.1 AT&T & Co modems"}, {2, "2.2 Сеть"},
    {3, "2.2.1 Адреса"},           {1, "3. Справочник"},        {2, "3.1 Keys <Ctrl> and \"Alt\""},
    {2, "3.2 Escapes &#x27;"},
};

// The same expected contents apply to four books that record entry places in different ways. Both
// the navigation document and the NCX must reproduce them entry for entry.
TEST_F(ReflowPipeline, ContentsKeepEveryEntryOfTheBooksNcxWithItsNestingOnItsElement)
{
    // However the book names its entries and their places: a whole file, an anchor between
    // blocks or opening a file, a MOBI 6 filepos, an offset without kindle:pos, the NCX of the
    // MOBI 6 half only.
    for (const char* name :
         {"reflow_contents.epub", "reflow_contents_mobi6.epub", "manual_offsets.epub", "manual_mobi6_ncx.epub"}) {
        SCOPED_TRACE(name);
        const Epub epub(Book(name));
        // The braces build a list of the two tables, so one loop checks both with the same rules.
        for (const auto& toc : {epub.Toc(), epub.NcxToc()}) {
            ASSERT_EQ(toc.size(), qsizetype(std::size(kManualContents)));
            for (qsizetype i = 0; i < toc.size(); ++i) {
                const auto& [depth, label, href] = toc[i];
                const QString want = QString::fromUtf8(kManualContents[i].second);
                EXPECT_EQ(depth, kManualContents[i].first) << kManualContents[i].second;
                EXPECT_EQ(label, want);
                // TextFrom is used instead of Target, so an entry pointing at an empty anchor
                // still passes when the text after it starts with the label.
                EXPECT_TRUE(epub.TextFrom(href).startsWith(want))
                    << href.toStdString() << ": " << epub.TextFrom(href).toStdString();
            }
        }
    }
    // Without an NCX, the contents page the guide names: its links' texts and places.
    for (const char* name : {"manual_guide.epub", "manual_guide_mobi6.epub"}) {
        SCOPED_TRACE(name);
        const Epub epub(Book(name));
        QStringList labels, landings;
        // Each landing is cut to the label's length, so "2.2 Сеть" must land where the text starts
        // with exactly those characters.
        for (const auto& [depth, label, href] : epub.Toc()) {
            labels << label;
            landings << epub.TextFrom(href).left(label.size());
        }
        EXPECT_EQ(labels,
                  QStringList({"Титул", "1. Начало работы", "1.1 Установка", "1.2 Ada's notes & tips", "2. Настройка",
                               "2.2 Сеть", "2.2.1 Адреса", "3. Справочник"}));
        // The first entry, "Титул", is left out of this comparison and checked separately on the
        // next line against the book's title.
        EXPECT_EQ(landings.mid(1), labels.mid(1));
        // value(0) returns an empty tuple when the list is empty, so the check fails instead of
        // indexing out of range.
        EXPECT_TRUE(epub.TextFrom(std::get<2>(epub.Toc().value(0))).startsWith("Руководство по станции"));
    }
    // The MOBI 6 book's h1 headings take the levels of their entries.
    const Epub mobi6(Book("reflow_contents_mobi6.epub"));
    // 4 + 6 + 2 headings at three levels, following the depths of the entries that point at them.
    EXPECT_EQ(mobi6.Count("h1"), 4);
    EXPECT_EQ(mobi6.Count("h2"), 6);
    EXPECT_EQ(mobi6.Count("h3"), 2);
}

TEST_F(ReflowPipeline, LinksToSectionsAndWholeFilesLandOnTheirElement)
{
    // Only link texts whose targets read differently are mapped; every other link must land on
    // text that starts with its own words.
    const std::map<QString, QString> landings = {
        {"Титул", "Руководство по станции"}, {"раздел о сети", "2.2 Сеть"},       {"главе 2", "2. Настройка"},
        {"главе 3", "3. Справочник"},        {"требованиям", "1.1.1 Требования"}, {"установке", "1.1 Установка"},
    };
    for (const char* name : {"reflow_contents.epub", "reflow_contents_mobi6.epub"}) {
        SCOPED_TRACE(name);
        const Epub epub(Book(name));
        const auto links = epub.Links();
        EXPECT_EQ(links.size(), 14);
        for (const auto& [text, href] : links) {
            // A link must not point at a bare "#partNNNN" anchor; it has to name the element
            // itself.
            EXPECT_FALSE(href.contains(QRegularExpression("#part\\d+$"))) << text.toStdString() << ": the bare part";
            const auto known = landings.find(text);
            EXPECT_TRUE(epub.TextFrom(href).startsWith(known == landings.end() ? text : known->second))
                << text.toStdString() << " -> " << href.toStdString() << ": " << epub.TextFrom(href).toStdString();
        }
    }
}

TEST_F(ReflowPipeline, EmbeddedFontIsPackedWithItsRule)
{
    const Epub epub(Book("reflow_fonts.epub"));
    QFile source(QStringLiteral(TAVISTEL_TEST_DATA "/sources/fonts/letters.ttf"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // Raw bytes are compared, so the packed font must be identical to the source file.
    EXPECT_EQ(Exec("unzip", {"-p", epub.path, "OEBPS/font00000.ttf"}), source.readAll());
    EXPECT_TRUE(epub.Text("OEBPS/content.opf").contains("href=\"font00000.ttf\" media-type=\"font/ttf\""));
    EXPECT_TRUE(epub.Text("OEBPS/book.css").contains("src: url(\"font00000.ttf\")"));
}

TEST_F(ReflowPipeline, StyleNamesNothingOutsideTheBookAndKeepsTheBooksRules)
{
    // The book's style sheet and style attributes name remote files in every
    // spelling a CSS parser reads as an address, between rules of its own.
    const Epub epub(Book("reflow_css.epub"));
    // Every entry is read as text, including non-text ones; the forbidden words must not appear
    // anywhere in the archive.
    for (const QString& entry : epub.entries) {
        const QString text = epub.Text(entry);
        for (const char* gone : {"evil.invalid", "@import", "@namespace", "expression", "binding", "behavior"})
            EXPECT_FALSE(text.contains(gone, Qt::CaseInsensitive)) << entry.toStdString() << ": " << gone;
    }
    const QString css = epub.Text("OEBPS/book.css");
    // Equal counts of opening and closing braces show that removing the forbidden rules left no
    // rule half cut.
    EXPECT_EQ(css.count('{'), css.count('}'));
    for (const char* kept :
         {"h1 { text-align: center; margin: 0 0 1em }", "p.lead { text-indent: 0; font-weight: bold }",
          ".note { font-size: 0.8em;}", ".a { color: #336;}", ".b { margin-left: 2em }", ".e { font-style: italic }",
          "blockquote { margin: 1em 2em }"})
        EXPECT_TRUE(css.contains(kept)) << kept << "\n" << css.toStdString();
    // The book's red, too faint on the white page, is darkened to read.
    const QString text = epub.Text("OEBPS/part0000.xhtml");
    // The inline styles must keep exactly these declarations. The first one carries the darkened
    // red described above.
    for (const char* kept : {"<p class=\"a\" style=\"color: #ee0000\">", "<p class=\"b\" style=\"font-style: italic\">",
                             "<p class=\"c\" style=\"text-align: right\">"})
        EXPECT_TRUE(text.contains(kept)) << kept;
}

TEST_F(ReflowPipeline, Mobi6BookGetsPartsHeadingsAndClasses)
{
    const Epub epub(Book("reflow_mobi6.epub"));
    // Three parts, one per page break in the source.
    EXPECT_EQ(epub.Parts().size(), 3) << "one part per page break";
    EXPECT_EQ(epub.Count("h1") + epub.Count("h2"), 3);
    // font and blockquote must be gone entirely; their looks are expressed through classes
    // instead.
    EXPECT_EQ(epub.Count("font") + epub.Count("blockquote"), 0);
    const QString first = epub.Text("OEBPS/part0000.xhtml");
    EXPECT_TRUE(first.contains("<div class=\"m2h-indent\">A quiet sea")) << first.toStdString();
    EXPECT_TRUE(first.contains(QRegularExpression("<span class=\"m2h-s\\d+\">fishermen</span>")));
    const auto toc = epub.Toc();
    ASSERT_EQ(toc.size(), 3);
    // The second entry sits one level down, at depth 2.
    EXPECT_EQ(std::get<0>(toc[1]), 2);
    // Either the target is the heading itself, or it is an anchor just before the heading, whose
    // next sibling carries the label.
    for (const auto& entry : toc)
        EXPECT_TRUE(epub.Target(std::get<2>(entry)).nextSiblingElement().text() == std::get<1>(entry)
                    || epub.Target(std::get<2>(entry)).text() == std::get<1>(entry))
            << std::get<2>(entry).toStdString();
}

// The elements named `name` in every text part.
QList<QDomElement> Elements(const Epub& epub, const QString& name)
{
    // Parts are visited in Parts order, so elements come out in book order.
    QList<QDomElement> found;
    for (const QString& part : epub.Parts()) {
        const QDomNodeList list = epub.docs.at(part).elementsByTagName(name);
        for (int i = 0; i < list.size(); ++i)
            found << list.at(i).toElement();
    }
    return found;
}

TEST_F(ReflowPipeline, ManualsShowNoEmptyItemsAndKeepEveryLinkAndTerm)
{
    // Bibliographies whose first, middle and last items held only the
    // anchors links and contents entries land on.
    for (const char* name : {"reflow_manual.epub", "reflow_manual_mobi6.epub", "reflow_markup.epub"}) {
        SCOPED_TRACE(name);
        const Epub epub(Book(name));
        // No list item may be left empty after the anchors it held were moved out.
        for (const QDomElement& item : Elements(epub, "li"))
            EXPECT_FALSE(item.text().trimmed().isEmpty());
        // Links and contents entries are checked together as (text, href) pairs.
        QList<QPair<QString, QString>> landings = epub.Links();
        for (const auto& [depth, label, href] : epub.Toc())
            landings.append({label, href});
        for (const auto& [text, href] : landings) {
            const QDomElement target = epub.Target(href);
            ASSERT_FALSE(target.isNull()) << href.toStdString();
            // The target is an anchor, so the check reads its parent, the list item that holds the
            // reference text.
            const QString place = target.parentNode().toElement().text();
            if (text == "die Grundlagen" || text == "Grundlagen")
                EXPECT_TRUE(place.startsWith("Hollmann")) << place.toStdString();
            if (text == "die Nachträge" || text == "Nachträge" || text == "die Mitte")
                EXPECT_TRUE(place.startsWith("Petersen")) << place.toStdString();
        }
        // Every term has a description, and no term holds one.
        for (const QDomElement& term : Elements(epub, "dt")) {
            // firstChildElement looks only at direct children, so this rejects a paragraph or div
            // placed straight inside a term.
            EXPECT_TRUE(term.firstChildElement("p").isNull() && term.firstChildElement("div").isNull());
            QDomElement next = term.nextSiblingElement();
            // Consecutive terms share one description, so the walk skips them. If a term is the
            // last element, the next element is null, its tag name is empty, and the check fails.
            while (next.tagName() == "dt")
                next = next.nextSiblingElement();
            EXPECT_EQ(next.tagName(), "dd") << term.text().toStdString();
        }
    }

    // MOBI 6 sizes are indents and space above; only an empty spacer, the
    // table, its cell, the rule and the picture have a size.
    for (const char* name : {"reflow_manual_mobi6.epub", "reflow_markup.epub"}) {
        SCOPED_TRACE(name);
        const Epub epub(Book(name));
        std::map<QString, QString> rules;
        // Matches generated class rules such as ".m2h-s3 { width: 2em; height: 1em }", capturing
        // the class name and its declarations.
        static const QRegularExpression rule("\\.(m2h-s\\d+) \\{ ([^}]*) \\}");
        for (auto m = rule.globalMatch(epub.Text("OEBPS/tavistel.css")); m.hasNext();) {
            const QRegularExpressionMatch match = m.next();
            rules[match.captured(1)] = match.captured(2);
        }
        int sized = 0;
        for (const char* tag : {"h1", "h2", "p", "ul", "ol", "li", "div", "table", "td", "hr"}) {
            for (const QDomElement& e : Elements(epub, tag)) {
                for (const QString& cls : e.attribute("class").split(' ', Qt::SkipEmptyParts)) {
                    // operator[] gives an empty string for a class with no rule, which the
                    // width/height test then skips.
                    const QString declarations = rules[cls];
                    // A property must begin the declarations or follow "; ", so "line-height:" or
                    // "max-width:" do not count as a size.
                    if (!declarations.contains(QRegularExpression("(^|; )(width|height):")))
                        continue;
                    ++sized;
                    // A div may carry a height but no width, and only when it has no text, which
                    // is what an empty spacer looks like.
                    EXPECT_TRUE(
                        QString(tag) == "table" || QString(tag) == "td" || QString(tag) == "hr"
                        || (QString(tag) == "div" && !declarations.contains("width") && e.text().trimmed().isEmpty()))
                        << tag << " " << declarations.toStdString();
                }
            }
        }
        // At least one sized element must exist, so the loop cannot pass without checking
        // anything.
        EXPECT_GT(sized, 0);
    }
    // One break for "<br/></br>", two for "<br></br></br>", one for a lone "</br>".
    const QString text = Epub(Book("reflow_markup.epub")).Text("OEBPS/part0000.xhtml");
    // The exact markup: "<br/></br>" gives one break, "<br></br></br>" gives two and a lone
    // "</br>" gives one.
    EXPECT_TRUE(text.contains("<p>Erste Zeile<br/>Zweite Zeile<br/><br/>Nach einer Leerzeile.</p>"
                              "<p>Ein einsames<br/>Ende.</p>"));
}

TEST_F(ReflowPipeline, RightToLeftAndVerticalBooksKeepTheirDirection)
{
    const Epub rtl(Book("rtl.epub"));
    EXPECT_TRUE(rtl.Text("OEBPS/content.opf").contains("page-progression-direction=\"rtl\""));
    // Exactly one language value, "he".
    EXPECT_EQ(rtl.Metadata("language"), QStringList{"he"});

    const Epub vertical(Book("reflow_vertical.epub"));
    EXPECT_TRUE(vertical.Text("OEBPS/content.opf").contains("page-progression-direction=\"rtl\""));
    EXPECT_TRUE(vertical.Text("OEBPS/book.css").contains("vertical-rl"));
    EXPECT_EQ(vertical.Count("rt"), 1) << "ruby readings stay readings";
    // The serializer may write lang and xml:lang in either order, so both orders are accepted.
    EXPECT_TRUE(vertical.Text("OEBPS/part0000.xhtml")
                    .contains(QRegularExpression("<span (xml:)?lang=\"en\" (xml:)?lang=\"en\">Lighthouse</span>")));
    EXPECT_EQ(vertical.Metadata("language"), QStringList{"ja"});
}

// The package's rendition properties, "property=value" in order.
QStringList Rendition(const Epub& epub)
{
    // Collects the package's rendition properties in document order, each as "property=value".
    QStringList out;
    const QDomNodeList metas = epub.opf.elementsByTagName("meta");
    for (int i = 0; i < metas.size(); ++i) {
        const QDomElement meta = metas.at(i).toElement();
        if (meta.attribute("property").startsWith("rendition:"))
            out << meta.attribute("property") + "=" + meta.text();
    }
    return out;
}

// The spine: each document's file, with its properties after a space when it has any.
QStringList Spine(const Epub& epub)
{
    // Maps each manifest id to its href, then lists the itemrefs in spine order. trimmed() removes
    // the trailing space when there are no properties, so "cover.xhtml " becomes "cover.xhtml".
    std::map<QString, QString> hrefs;
    const QDomNodeList items = epub.opf.elementsByTagName("item");
    for (int i = 0; i < items.size(); ++i)
        hrefs[items.at(i).toElement().attribute("id")] = items.at(i).toElement().attribute("href");
    QStringList out;
    const QDomNodeList refs = epub.opf.elementsByTagName("itemref");
    for (int i = 0; i < refs.size(); ++i) {
        const QDomElement ref = refs.at(i).toElement();
        out << (hrefs[ref.attribute("idref")] + " " + ref.attribute("properties")).trimmed();
    }
    return out;
}

TEST_F(ReflowPipeline, FixedLayoutBooksKeepEachPageAsAPartOfItsOwn)
{
    // One expected outcome per fixed-layout book; an empty direction means the spine has no such
    // attribute.
    const struct {
        const char* epub;
        QStringList rendition;
        const char* direction;
        QStringList spine;
        const char* viewport;
        QStringList pages; // the alt text of each spine document's picture: the pages in order
        QStringList toc;   // "label file"
    } cases[] = {
        {"fixed_comic.epub",
         {"rendition:layout=pre-paginated", "rendition:orientation=portrait", "rendition:spread=landscape"},
         "rtl",
         {"part0000.xhtml page-spread-left", "part0001.xhtml page-spread-right", "part0002.xhtml page-spread-left",
          "part0003.xhtml page-spread-right"},
         "width=600, height=800",
         {"Page 1", "Page 2", "Page 3", "Page 4"},
         {"Cover part0000.xhtml", "The Night Market part0001.xhtml"}},
        // Its cover is no page of the book's: a page of the same size shows it.
        {"fixed_picturebook.epub",
         {"rendition:layout=pre-paginated", "rendition:orientation=landscape", "rendition:spread=none"},
         "",
         {"cover.xhtml", "part0000.xhtml", "part0001.xhtml", "part0002.xhtml"},
         "width=800, height=600",
         {"Cover", "Page 1", "Page 2", "Page 3"},
         {"The Little Lighthouse part0000.xhtml", "The Storm part0002.xhtml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epub);
        const Epub epub(Book(c.epub));
        EXPECT_EQ(Rendition(epub), c.rendition);
        // attribute() returns an empty string when the attribute is missing, which matches the
        // empty direction expected for the picture book.
        EXPECT_EQ(epub.opf.elementsByTagName("spine").at(0).toElement().attribute("page-progression-direction"),
                  c.direction);
        const QStringList spine = Spine(epub);
        EXPECT_EQ(spine, c.spine);
        QStringList pages;
        for (const QString& item : spine) {
            // The file name is the first word of a spine item; the properties that follow are
            // dropped.
            const QString file = item.section(' ', 0, 0);
            // ASSERT stops before docs.at, which would throw on a missing key.
            ASSERT_TRUE(epub.docs.count(file)) << file.toStdString();
            const QDomDocument& doc = epub.docs.at(file);
            QStringList viewports;
            const QDomNodeList metas = doc.elementsByTagName("meta");
            for (int i = 0; i < metas.size(); ++i)
                if (metas.at(i).toElement().attribute("name") == "viewport")
                    viewports << metas.at(i).toElement().attribute("content");
            // Each page must declare exactly one viewport, with the book's size.
            EXPECT_EQ(viewports, QStringList{c.viewport}) << file.toStdString();
            const QDomNodeList imgs = doc.elementsByTagName("img");
            for (int i = 0; i < imgs.size(); ++i)
                pages << imgs.at(i).toElement().attribute("alt");
        }
        EXPECT_EQ(pages, c.pages);
        QStringList toc;
        for (const auto& [depth, label, src] : epub.NcxToc())
            toc << label + " " + src.section('#', 0, 0);
        EXPECT_EQ(toc, c.toc);
    }
    // The words of a page stay on it, over its picture, in the book's colour.
    const Epub comic(Book("fixed_comic.epub"));
    EXPECT_TRUE(comic.Text("OEBPS/part0001.xhtml").contains("Meow! The fish stall is open."));
    EXPECT_TRUE(Epub(Book("fixed_picturebook.epub")).Text("OEBPS/book.css").contains("color: #ffffff"));
    // A reflowable book must carry no rendition properties at all.
    EXPECT_TRUE(Rendition(Epub(Book("reflow_hybrid.epub"))).isEmpty()) << "reflowable text stays reflowable";
}

TEST_F(ReflowPipeline, MetadataIsTheBooksOwnAndTheIdentifierStable)
{
    const Epub epub(Book("reflow_authors.epub"));
    EXPECT_EQ(epub.Metadata("title"), QStringList{"Three Voices & a Lamp"});
    EXPECT_EQ(epub.Metadata("date"), QStringList{"2019"}) << "a year stays a year";
    EXPECT_EQ(epub.Metadata("language"), QStringList{"en"});
    EXPECT_EQ(epub.Metadata("creator"), (QStringList{"Ada Whitlock", "Tom Fenwick", "Mira Santos"}));
    EXPECT_EQ(epub.Metadata("publisher"), QStringList{"Harbour Press"});
    EXPECT_EQ(epub.Metadata("description"), QStringList{"Three keepers tell the story of one lamp."});
    EXPECT_EQ(epub.Metadata("subject"), (QStringList{"Lighthouses", "Fiction"}));
    EXPECT_EQ(epub.Metadata("rights"), QStringList{"Copyright 2019 the authors"});
    EXPECT_EQ(epub.Metadata("source"), QStringList{"Harbour Press first edition"});
    // The same book converted again gets the same identifier.
    const QStringList identifier = epub.Metadata("identifier");
    // ASSERT stops here, so the second conversion only runs when the first identifier is the
    // expected one.
    ASSERT_EQ(identifier, QStringList{"urn:isbn:9780306406157"});
    // Converts the same source into a fresh folder. The suite's cache variable is still set, so
    // working files go to the same temporary cache.
    QTemporaryDir again;
    AzwEpubEng engine;
    engine.layout = BookLayout::Reflow;
    SetToolFolder(QStringLiteral(TAVISTEL_TOOL_DIR));
    engine.AddJob(QStringLiteral(TAVISTEL_TEST_DATA "/reflow_authors.azw"));
    engine.outputFolder = again.path();
    engine.Start();
    engine.WaitForWorker();
    SetToolFolder({});
    // The second conversion must produce the same identifier as the first.
    EXPECT_EQ(Epub(again.path() + "/reflow_authors.epub").Metadata("identifier"), identifier);
    // Without an NCX the headings make the contents.
    EXPECT_EQ(epub.Toc().size(), 4);
}

TEST_F(ReflowPipeline, TablesNestedThousandsDeepKeepTheirTextInCellsOfTables)
{
    // 3000 tables opened inside one another: as deep as the route nests,
    // then one after another, every cell in a row of a table.
    const Epub epub(Book("nested_tables.epub"));
    // ASSERT guarantees one part, so the first() calls below have something to read.
    ASSERT_EQ(epub.Parts().size(), 1);
    const QDomDocument& doc = epub.docs.at(epub.Parts().first());
    const QDomNodeList cells = doc.elementsByTagName("td");
    // More than 200 cells must survive, so deep nesting did not collapse the tables into plain
    // text.
    EXPECT_GT(cells.size(), 200);
    for (int i = 0; i < cells.size(); ++i) {
        const QDomNode row = cells.at(i).parentNode();
        // Every cell's parent must be a row, and every row's parent must be a table or tbody.
        ASSERT_EQ(row.nodeName(), "tr") << i;
        const QString group = row.parentNode().nodeName();
        ASSERT_TRUE(group == "table" || group == "tbody") << i << " " << group.toStdString();
    }
    // The text of the deepest cell must still be in the part.
    EXPECT_TRUE(epub.Text("OEBPS/" + epub.Parts().first()).contains("The innermost cell."));
}

TEST_F(ReflowPipeline, TheValidatorFindsNothing)
{
    // These books are run through EPUBCheck.
    for (const char* name : {"reflow_hybrid.epub", "reflow_mobi6.epub", "reflow_vertical.epub", "reflow_fonts.epub",
                             "reflow_css.epub", "nested_tables.epub", "reflow_markup.epub", "reflow_contents.epub",
                             "fixed_comic.epub", "fixed_picturebook.epub"}) {
        int code = -1;
        // Exec stores the validator's exit code in `code`; success needs both exit code 0 and the
        // no-problems message in the report.
        const QByteArray report = Exec("java", {"-jar", EpubCheckJar(), Book(name)}, &code);
        EXPECT_EQ(code, 0) << report.constData();
        EXPECT_TRUE(report.contains("No errors or warnings detected")) << name << report.constData();
    }
}

} // namespace
