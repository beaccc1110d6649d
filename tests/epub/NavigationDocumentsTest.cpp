/*
 * Writes a navigation document with NavigationDocuments::WriteNav once per language, each time to
 * the same nav.xhtml, and reads it back with a namespace-aware parser. The anchor texts and the
 * title must lose the characters XML cannot hold. The html lang must be the input made into a
 * well-formed tag, or "en".
 */
#include "epub/NavigationDocuments.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A title or label with characters XML cannot hold, and a language that is
// no tag, still make a well-formed navigation document the validator takes.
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
        ASSERT_TRUE(NavigationDocuments::WriteNav(nav, title, QString::fromUtf8(l.language), entries)) << l.language;
        QFile file(nav);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QDomDocument dom;
        ASSERT_TRUE(dom.setContent(&file, true));
        const QDomNodeList texts = dom.elementsByTagName(QStringLiteral("a"));
        QStringList shown;
        for (int i = 0; i < texts.size(); ++i)
            shown << texts.at(i).toElement().text();
        const QStringList expected = {"Chapter One", "Lone half"};
        EXPECT_EQ(shown, expected);
        // attribute("lang") reads the plain lang attribute, not xml:lang.
        EXPECT_EQ(dom.documentElement().attribute(QStringLiteral("lang")), QString::fromUtf8(l.written));
        EXPECT_EQ(dom.elementsByTagName(QStringLiteral("title")).at(0).toElement().text(), "Hostile Title");
    }
}
