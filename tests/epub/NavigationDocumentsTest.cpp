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
