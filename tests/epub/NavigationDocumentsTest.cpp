// The reflow route's NCX: entries that land on one place share a play order
// (the validator rejects the book otherwise), the others count on in reading
// order, and every navPoint keeps an id of its own.
#include "epub/NavigationDocuments.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(NavigationDocuments, EntriesOnOnePlaceShareTheirPlayOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("toc.ncx"));
    const QList<NavEntry> entries = {
        {1, QStringLiteral("Part One"), QStringLiteral("part0001.xhtml#p1")},
        {2, QStringLiteral("Chapter 1"), QStringLiteral("part0001.xhtml#p1")},
        {2, QStringLiteral("Chapter 2"), QStringLiteral("part0002.xhtml")},
        {1, QStringLiteral("Part Two"), QStringLiteral("part0003.xhtml")},
        {1, QStringLiteral("Chapter 1 again"), QStringLiteral("part0001.xhtml#p1")},
    };
    ASSERT_TRUE(NavigationDocuments::WriteNcx(path, QStringLiteral("Book"), QStringLiteral("urn:x"), entries));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(&file, true));
    const QDomNodeList points = dom.elementsByTagName(QStringLiteral("navPoint"));
    ASSERT_EQ(points.size(), entries.size());
    const QStringList expectedOrders = {"1", "1", "2", "3", "1"};
    QStringList ids;
    for (int i = 0; i < points.size(); ++i) {
        const QDomElement point = points.at(i).toElement();
        EXPECT_EQ(point.attribute(QStringLiteral("playOrder")), expectedOrders[i]) << i;
        ids << point.attribute(QStringLiteral("id"));
    }
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), entries.size()) << "every navPoint has an id of its own";
}

// A title or label with characters XML cannot hold, and a language that is
// no tag, still make well-formed documents the validator takes.
TEST(NavigationDocuments, HostileTextAndLanguageStillMakeWellFormedDocuments)
{
    QTemporaryDir dir;
    const QString title = QStringLiteral("Hostile\u0001 Title\uFFFE");
    const QList<NavEntry> entries = {
        {1, QStringLiteral("Chapter\u0002 One\uFFFF"), QStringLiteral("part0000.xhtml#c1")},
        {1, QStringLiteral("Lone ") + QChar(0xD800) + QStringLiteral("half"), QStringLiteral("part0001.xhtml")},
    };
    const struct {
        const char* language;
        const char* written;
    } languages[] = {{"en_US", "en-US"}, {"en-", "en"}, {"123", "en"}, {"\"/><x", "en"}};
    for (const auto& l : languages) {
        const QString nav = dir.filePath(QStringLiteral("nav.xhtml"));
        const QString ncx = dir.filePath(QStringLiteral("toc.ncx"));
        ASSERT_TRUE(NavigationDocuments::WriteNav(nav, title, QString::fromUtf8(l.language), entries)) << l.language;
        ASSERT_TRUE(NavigationDocuments::WriteNcx(ncx, title, QStringLiteral("urn:x\u0003"), entries));
        for (const QString& path : {nav, ncx}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QDomDocument dom;
            ASSERT_TRUE(dom.setContent(&file, true)) << path.toStdString();
            const QDomNodeList texts
                = dom.elementsByTagName(path == nav ? QStringLiteral("a") : QStringLiteral("text"));
            QStringList shown;
            for (int i = 0; i < texts.size(); ++i)
                shown << texts.at(i).toElement().text();
            const QStringList expected = {"Chapter One", "Lone half"};
            EXPECT_EQ(path == nav ? shown : shown.mid(1), expected) << path.toStdString();
            if (path == nav) {
                EXPECT_EQ(dom.documentElement().attribute(QStringLiteral("lang")), QString::fromUtf8(l.written));
                EXPECT_EQ(dom.elementsByTagName(QStringLiteral("title")).at(0).toElement().text(), "Hostile Title");
            }
        }
    }
}
