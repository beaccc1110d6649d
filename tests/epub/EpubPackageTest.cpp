// The reflow route's package document: metadata as a hostile book gives it
// still makes a well-formed document with a language tag.
#include "epub/EpubPackage.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the text of the first Dublin Core element with the given local name. When there is none,
// at(0) gives a null node whose text is empty.
QString Dc(QDomDocument opf, const char* name)
{
    return opf.elementsByTagNameNS(QStringLiteral("http://purl.org/dc/elements/1.1/"), QString::fromLatin1(name))
        .at(0)
        .toElement()
        .text();
}

// The title, author, description and subject carry control characters, the noncharacters U+FFFE
// and U+FFFF, and a lone low surrogate. None of these is allowed in XML, and the expectations show
// them dropped from the text.
TEST(EpubPackage, HostileMetadataStillMakesAWellFormedPackage)
{
    QTemporaryDir dir;
    EpubPackage package;
    package.book.title = QStringLiteral("Hostile\u0001 Title\uFFFE");
    package.book.authors = {QStringLiteral("Ann\u0007 Author") + QChar(0xDC00)};
    package.book.description = QStringLiteral("About\u0008 it\uFFFF");
    package.book.subjects = {QStringLiteral("Sea\u001F")};
    package.book.language = QStringLiteral("123");
    package.book.identifier = QStringLiteral("urn:uuid:x");
    package.items = {{QStringLiteral("part0000.xhtml"), {}}};
    package.spine = {QStringLiteral("part0000.xhtml")};
    ASSERT_TRUE(package.Write(dir.path()));

    QFile file(dir.filePath(QStringLiteral("OEBPS/content.opf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument opf;
    // Namespace processing is on, so the elementsByTagNameNS lookups in Dc and attributeNS find
    // their nodes.
    ASSERT_TRUE(opf.setContent(&file, true));
    EXPECT_EQ(Dc(opf, "title"), "Hostile Title");
    EXPECT_EQ(Dc(opf, "creator"), "Ann Author");
    EXPECT_EQ(Dc(opf, "description"), "About it");
    EXPECT_EQ(Dc(opf, "subject"), "Sea");
    // The given language "123" is no valid tag, so "en" is written both in dc:language and as
    // xml:lang on the root.
    EXPECT_EQ(Dc(opf, "language"), "en");
    EXPECT_EQ(opf.documentElement().attributeNS(QStringLiteral("http://www.w3.org/XML/1998/namespace"),
                                                QStringLiteral("lang")),
              "en");

    const QString cover = dir.filePath(QStringLiteral("OEBPS/cover.xhtml"));
    // The cover page takes the language as "en_GB" and writes it in its lang attribute as "en-GB".
    ASSERT_TRUE(EpubPackage::WriteCoverPage(cover, QStringLiteral("cover.jpg"), package.book.title, "en_GB"));
    QFile page(cover);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(&page, true));
    EXPECT_EQ(dom.elementsByTagName(QStringLiteral("title")).at(0).toElement().text(), "Hostile Title");
    EXPECT_EQ(dom.documentElement().attribute(QStringLiteral("lang")), "en-GB");
}

} // namespace
