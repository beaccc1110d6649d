/*
 * Tests NcxCreator, which takes a title, an author and an optional identifier, collects navPoints
 * through AddNavPoint and writes the NCX once with Save. Each test reads the file back and checks
 * that elements lie in NcxCreator::kNamespace, and that labels and metadata come back unescaped
 * and stripped of what XML cannot hold. It also checks that navPoints nest by level and that
 * entries with one target share one play order, while ids stay unique and numbered per creator.
 * AddStartWhenEmpty gives empty contents one entry.
 */
#include "epub/NcxCreator.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The four attributes of one navPoint as read back, all as strings.
struct NavPoint {
    QString id, playOrder, label, src;
};

// Reads an NCX back with a namespace-aware parser: every element must be in
// the NCX namespace.
struct ReadBack {
    // ok ends true only when the root and every navPoint pass the namespace and placement checks.
    bool ok = false;
    QString uid, title, author;
    std::vector<NavPoint> points;
};

ReadBack Parse(const QString& path)
{
    ReadBack r;
    QFile file(path);
    QDomDocument dom;
    if (!file.open(QIODevice::ReadOnly) || !dom.setContent(&file, true))
        return r;
    const QString ns = NcxCreator::kNamespace;
    const QDomElement root = dom.documentElement();
    // The root must be an ncx element of version 2005-1 in the NCX namespace; an unreadable file
    // has already returned with ok still false.
    r.ok = root.namespaceURI() == ns && root.localName() == "ncx" && root.attribute("version") == "2005-1";
    const QDomNodeList metas = root.elementsByTagNameNS(ns, "meta");
    for (int i = 0; i < metas.size(); ++i)
        if (metas.at(i).toElement().attribute("name") == "dtb:uid")
            r.uid = metas.at(i).toElement().attribute("content");
    r.title = root.firstChildElement("docTitle").firstChildElement("text").text();
    r.author = root.firstChildElement("docAuthor").firstChildElement("text").text();
    const QDomNodeList points = root.elementsByTagNameNS(ns, "navPoint");
    for (int i = 0; i < points.size(); ++i) {
        const QDomElement p = points.at(i).toElement();
        // Each navPoint must sit directly under navMap, so nested contents make ok false. The
        // nesting test therefore parses the file itself, and the hostile-text test, whose second
        // entry is nested, never checks ok.
        r.ok = r.ok && p.parentNode().localName() == "navMap" && p.namespaceURI() == ns;
        r.points.push_back({p.attribute("id"), p.attribute("playOrder"),
                            p.firstChildElement("navLabel").firstChildElement("text").text(),
                            p.firstChildElement("content").attribute("src")});
    }
    return r;
}

TEST(NcxCreatorTest, NavPointsReadBackEscapedWithSharedPlayOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("oebps.ncx");
    NcxCreator ncx(QString::fromUtf8("Война & мир"), "Tom <T>", "urn:uuid:0a1b2c3d-0000-4000-8000-00000000abcd");
    // The first two entries share a target, so the second takes play order 1 again, and the third,
    // a new target, gets 2; the ids still run from NavPoint-1 to NavPoint-3.
    ncx.AddNavPoint("Tom & Jerry", "part0.html#p1");
    ncx.AddNavPoint("<i>", "part0.html#p1");
    ncx.AddNavPoint(QString::fromUtf8("Κεφάλαιο 2"), "part1.html#p9");
    EXPECT_EQ(ncx.NavPointCount(), 3);
    ASSERT_TRUE(ncx.Save(path));

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // The raw bytes must show the ampersand escaped and no xmlns="" declaration, which would move
    // children out of the NCX namespace.
    EXPECT_TRUE(bytes.contains("Tom &amp; Jerry"));
    EXPECT_FALSE(bytes.contains("xmlns=\"\""));

    const ReadBack r = Parse(path);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.uid, "urn:uuid:0a1b2c3d-0000-4000-8000-00000000abcd");
    EXPECT_EQ(r.title, QString::fromUtf8("Война & мир"));
    EXPECT_EQ(r.author, "Tom <T>");
    const std::vector<NavPoint> expected = {
        {"NavPoint-1", "1", "Tom & Jerry", "part0.html#p1"},
        {"NavPoint-2", "1", "<i>", "part0.html#p1"},
        {"NavPoint-3", "2", QString::fromUtf8("Κεφάλαιο 2"), "part1.html#p9"},
    };
    ASSERT_EQ(r.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.points[i].id, expected[i].id);
        EXPECT_EQ(r.points[i].playOrder, expected[i].playOrder);
        EXPECT_EQ(r.points[i].label, expected[i].label);
        EXPECT_EQ(r.points[i].src, expected[i].src);
    }

    // Saved once; the creator is closed afterwards.
    ncx.AddNavPoint("late", "part2.html");
    EXPECT_FALSE(ncx.Save(path));
    EXPECT_EQ(Parse(path).points.size(), 3u);
}

TEST(NcxCreatorTest, FallbackIdentifiersAreFreshAndNumberingRestarts)
{
    QTemporaryDir dir;
    QString uids[2];
    for (int i = 0; i < 2; ++i) {
        const QString path = dir.filePath(QStringLiteral("b%1.ncx").arg(i));
        // Without an identifier the creator makes its own. The first pass adds no entry, so its
        // navMap reads back with no navPoints.
        NcxCreator ncx("t", "a");
        if (i == 1)
            ncx.AddNavPoint("One", "part0.html");
        ASSERT_TRUE(ncx.Save(path));
        const ReadBack r = Parse(path);
        ASSERT_TRUE(r.ok);
        uids[i] = r.uid;
        // 38 characters is the braced 8-4-4-4-12 form: 32 hex digits, four hyphens and two braces,
        // here in upper case.
        EXPECT_EQ(r.uid.size(), 38);
        EXPECT_TRUE(r.uid.startsWith('{') && r.uid == r.uid.toUpper());
        EXPECT_EQ(r.points.size(), size_t(i));
        if (i == 1) {
            // Numbering starts at 1 again in the second creator, so the counter belongs to each
            // creator.
            EXPECT_EQ(r.points[0].id, "NavPoint-1");
        }
    }
    EXPECT_NE(uids[0], uids[1]);
}

// Both routes' contents: nested entries, some landing on one place ("Part
// One" and its first chapter) share their play order as reading systems and
// the validator require; every navPoint keeps an id of its own.
TEST(NcxCreatorTest, NestedEntriesOnOnePlaceShareTheirPlayOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("toc.ncx");
    // Play order follows distinct targets in order of first use: p1 is 1, s1 is 2, part0002 is 3
    // and part0003 is 4. "Chapter 1 again" returns to p1 and so to 1. The level-4 entry after a
    // level-1 one nests only one deeper, at depth 2, and its new target gets 5.
    const struct {
        int level;
        const char *label, *target;
        int depth; // navPoints around it, itself included
        const char* playOrder;
    } entries[] = {
        {1, "Part One", "part0001.xhtml#p1", 1, "1"},       {2, "Chapter 1", "part0001.xhtml#p1", 2, "1"},
        {3, "Section", "part0001.xhtml#s1", 3, "2"},        {2, "Chapter 2", "part0002.xhtml", 2, "3"},
        {1, "Part Two", "part0003.xhtml", 1, "4"},          {1, "Chapter 1 again", "part0001.xhtml#p1", 1, "1"},
        {4, "Jumps one level", "part0003.xhtml#x", 2, "5"},
    };
    NcxCreator ncx("Book", "Ann Author", "urn:x");
    for (const auto& e : entries)
        ncx.AddNavPoint(e.label, e.target, e.level);
    ASSERT_TRUE(ncx.Save(path));

    QFile file(path);
    QDomDocument dom;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && dom.setContent(&file, true));
    const QDomNodeList points = dom.elementsByTagNameNS(NcxCreator::kNamespace, "navPoint");
    // elementsByTagNameNS lists navPoints in document order, which here is the order they were
    // added, so index i pairs with entries[i].
    ASSERT_EQ(points.size(), int(std::size(entries)));
    QStringList ids;
    for (int i = 0; i < points.size(); ++i) {
        const QDomElement point = points.at(i).toElement();
        SCOPED_TRACE(entries[i].label);
        EXPECT_EQ(point.firstChildElement("navLabel").text(), entries[i].label);
        EXPECT_EQ(point.attribute("playOrder"), entries[i].playOrder);
        int depth = 0;
        for (QDomNode n = point; n.localName() == "navPoint"; n = n.parentNode())
            ++depth;
        EXPECT_EQ(depth, entries[i].depth);
        ids << point.attribute("id");
    }
    // Duplicate ids would shrink the list here, even though several points share a play order.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), points.size()) << "every navPoint has an id of its own";
    const QDomNodeList metas = dom.elementsByTagNameNS(NcxCreator::kNamespace, "meta");
    for (int i = 0; i < metas.size(); ++i) {
        // dtb:depth must be the deepest nesting reached, which is 3, at Section.
        if (metas.at(i).toElement().attribute("name") == "dtb:depth") {
            EXPECT_EQ(metas.at(i).toElement().attribute("content"), "3");
        }
    }
}

// A title, author, label, target or identifier holding characters XML cannot
// hold still makes a well-formed document the validator takes.
TEST(NcxCreatorTest, HostileTextStillMakesAWellFormedDocument)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("toc.ncx");
    NcxCreator ncx(QStringLiteral("Hostile\u0001 Title\uFFFE"), QStringLiteral("Ann\u0007 Author") + QChar(0xDC00),
                   QStringLiteral("urn:x\u0003"));
    // The control character at the end of the first target must go too, and level 2 nests the
    // second entry under the first.
    ncx.AddNavPoint(QStringLiteral("Chapter\u0002 One\uFFFF"), QStringLiteral("part0000.xhtml#c1\u0004"));
    ncx.AddNavPoint(QStringLiteral("Lone ") + QChar(0xD800) + QStringLiteral("half"), QStringLiteral("part0001.xhtml"),
                    2);
    ASSERT_TRUE(ncx.Save(path));

    const ReadBack r = Parse(path);
    // The control character in the identifier and the lone low surrogate after the author's name
    // are both dropped.
    EXPECT_EQ(r.uid, "urn:x");
    EXPECT_EQ(r.title, "Hostile Title");
    EXPECT_EQ(r.author, "Ann Author");
    QFile file(path);
    QDomDocument dom;
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && dom.setContent(&file, true));
    const QDomNodeList points = dom.elementsByTagNameNS(NcxCreator::kNamespace, "navPoint");
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points.at(0).firstChildElement("navLabel").text(), "Chapter One");
    EXPECT_EQ(points.at(0).firstChildElement("content").toElement().attribute("src"), "part0000.xhtml#c1");
    EXPECT_EQ(points.at(1).firstChildElement("navLabel").text(), "Lone half");
}

// A book without contents still gets a navMap that is not empty: one entry
// at its first part, named by its title.
TEST(NcxCreatorTest, ContentsWithoutEntriesPointAtTheStart)
{
    QTemporaryDir dir;
    const struct {
        const char* title;
        int entries;
        const char* label; // of the first navPoint
    } cases[] = {
        {"Book", 0, "Book"},
        {" ", 0, "Start"},
        {"", 0, "Start"},
        {"Book", 1, "One"},
    };
    // Each case writes the same toc.ncx, replacing the last. AddStartWhenEmpty adds an entry at
    // its target only when there is none, labelled with the title, or "Start" when the title is
    // empty or blank. With one entry already present, it adds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString path = dir.filePath("toc.ncx");
        NcxCreator ncx(c.title, "a");
        if (c.entries)
            ncx.AddNavPoint("One", "part0003.xhtml");
        ncx.AddStartWhenEmpty("part0000.xhtml");
        ASSERT_TRUE(ncx.Save(path));
        const ReadBack r = Parse(path);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.points.size(), 1u);
        EXPECT_EQ(r.points[0].label, c.label);
        EXPECT_EQ(r.points[0].src, c.entries ? "part0003.xhtml" : "part0000.xhtml");
        EXPECT_EQ(r.points[0].playOrder, "1");
    }
}

} // namespace
