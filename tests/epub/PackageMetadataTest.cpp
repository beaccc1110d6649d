/*
 * Tests the metadata written into the package documents. WritePackageMetadata fills the page
 * route's oebps.opf in the content folder after CopyTemplateFiles has filled that folder, and
 * EpubPackage::Write makes the reflow route's OEBPS/content.opf. The tests check each field and
 * the cover meta, and what is left out for a bare book. They also check that a second write adds
 * nothing, and that both packages hold the same cleaned record and accessibility properties.
 */
#include "PackageFixture.h"

#include "epub/ContentFiles.h"
#include "epub/EpubPackage.h"
#include "epub/PackageMetadata.h"
#include "epub/TemplateFiles.h"

#include <QDomElement>

namespace {

// Namespaces of the package document and of Dublin Core; elements are matched by namespace, so
// every parse here is namespace-aware.
const QString kOpf = QStringLiteral("http://www.idpf.org/2007/opf");
const QString kDc = QStringLiteral("http://purl.org/dc/elements/1.1/");

class PackageMetadataTest : public PackageFixture {
protected:
    // Reparses oebps.opf into the member dom on each call, so the elements it returns, and the
    // root read after it, belong to the latest read of the file.
    QDomElement Metadata()
    {
        QFile file(contentFolder + "/oebps.opf");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(dom.setContent(&file, true));
        return dom.documentElement().firstChildElement("metadata");
    }
    // Texts of every Dublin Core element with that local name under metadata, in document order.
    QStringList Texts(const QString& dcName)
    {
        QStringList out;
        const QDomNodeList list = Metadata().elementsByTagNameNS(kDc, dcName);
        for (int i = 0; i < list.size(); ++i)
            out << list.at(i).toElement().text();
        return out;
    }
    QDomDocument dom;
};

TEST_F(PackageMetadataTest, EveryFieldOfTheBookAndTheCoverGoIn)
{
    Write("part0.html");
    Write("book-1_1.jpg");
    CopyTemplateFiles(contentFolder);
    TemplateFiles files;
    const QStringList names = ListContentFiles(contentFolder, "book");
    ASSERT_TRUE(files.WriteManifest(contentFolder, names));

    BookMetadata book;
    book.title = "Tom & Jerry";
    book.authors = {QString::fromUtf8("山田 花子"), "John O'Hara"};
    book.publisher = "Harrowgate & Sons";
    book.description = "A <b>short</b> tale.";
    book.subjects = {"Fiction", "Cats"};
    book.rights = "Public domain";
    book.source = "Project text";
    book.language = "ja";
    book.date = "1898";
    book.identifier = "urn:isbn:9780141439518";
    // The cover is named by its file, which the manifest written above lists.
    ASSERT_TRUE(WritePackageMetadata(book, "book-1_1.jpg", contentFolder));
    // Twice gives the same: nothing is added a second time.
    ASSERT_TRUE(WritePackageMetadata(book, "book-1_1.jpg", contentFolder));

    EXPECT_EQ(Texts("title"), QStringList{"Tom & Jerry"});
    EXPECT_EQ(Texts("creator"), book.authors);
    EXPECT_EQ(Texts("date"), QStringList{"1898"});
    EXPECT_EQ(Texts("identifier"), QStringList{"urn:isbn:9780141439518"});
    EXPECT_EQ(Texts("language"), QStringList{"ja"});
    EXPECT_EQ(Texts("publisher"), QStringList{"Harrowgate & Sons"});
    EXPECT_EQ(Texts("description"), QStringList{"A <b>short</b> tale."});
    EXPECT_EQ(Texts("subject"), (QStringList{"Fiction", "Cats"}));
    EXPECT_EQ(Texts("rights"), QStringList{"Public domain"});
    EXPECT_EQ(Texts("source"), QStringList{"Project text"});

    const QDomElement metadata = Metadata();
    const QDomElement id = metadata.elementsByTagNameNS(kDc, "identifier").at(0).toElement();
    // The identifier's id is what the package's unique-identifier points to, and its urn:isbn:
    // value gets opf:scheme ISBN.
    EXPECT_EQ(id.attribute("id"), dom.documentElement().attribute("unique-identifier"));
    EXPECT_EQ(id.attributeNS(kOpf, "scheme"), "ISBN");
    const QDomElement creator = metadata.elementsByTagNameNS(kDc, "creator").at(1).toElement();
    EXPECT_EQ(creator.attributeNS(kOpf, "role"), "aut");
    // The second author gets role aut and a file-as equal to the name as given.
    EXPECT_EQ(creator.attributeNS(kOpf, "file-as"), "John O'Hara");

    // Collects every cover meta; after two writes there must be exactly one, and its value for
    // book-1_1.jpg is book-1_1-jpg.
    QStringList covers;
    for (QDomElement m = metadata.firstChildElement("meta"); !m.isNull(); m = m.nextSiblingElement("meta"))
        if (m.attribute("name") == "cover")
            covers << m.attribute("content");
    EXPECT_EQ(covers, QStringList{"book-1_1-jpg"}) << "the id of the cover's manifest item";
}

TEST_F(PackageMetadataTest, WhatTheBookLacksIsNotWritten)
{
    CopyTemplateFiles(contentFolder);
    // A book with only a title: the missing fields get no element, the language falls back to
    // "en", and a urn:uuid identifier is made. A cover that the package does not list gives no
    // cover meta.
    BookMetadata book;
    book.title = "T";
    ASSERT_TRUE(WritePackageMetadata(book, "missing.jpg", contentFolder));
    EXPECT_TRUE(Texts("creator").isEmpty());
    EXPECT_TRUE(Texts("date").isEmpty());
    EXPECT_TRUE(Texts("publisher").isEmpty());
    EXPECT_EQ(Texts("language"), QStringList{"en"});
    const QStringList ids = Texts("identifier");
    ASSERT_EQ(ids.size(), 1);
    EXPECT_TRUE(ids.first().startsWith("urn:uuid:"));
    EXPECT_FALSE(Read(contentFolder + "/oebps.opf").contains("name=\"cover\""));
    EXPECT_FALSE(Read(contentFolder + "/oebps.opf").contains("##"));
}

} // namespace

namespace {

// name -> texts of the Dublin Core elements of the package document at `path`, sorted.
QStringList DublinCore(const QString& path)
{
    // Only direct children of metadata in the Dublin Core namespace count, each as "name=text";
    // sorting makes the element order of the two packages irrelevant.
    QFile file(path);
    QDomDocument dom;
    EXPECT_TRUE(file.open(QIODevice::ReadOnly) && dom.setContent(&file, true)) << path.toStdString();
    QStringList elements;
    const QDomElement metadata = dom.documentElement().firstChildElement("metadata");
    for (QDomElement e = metadata.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.namespaceURI() == kDc)
            elements << e.localName() + u'=' + e.text();
    }
    elements.sort();
    return elements;
}

// The EPUB 2 package of the page route and the EPUB 3 package of the reflow
// route hold the same Dublin Core elements of one record, each without the
// characters XML cannot hold and none for a value that shows nothing.
TEST_F(PackageMetadataTest, BothPackagesHoldTheSameDublinCore)
{
    BookMetadata book;
    book.title = "Tom & Jerry";
    book.authors = {QString::fromUtf8("山田 花子"), "John O'Hara"};
    book.publisher = "\u0001";
    book.description = "About\u0008 it\uFFFF";
    book.subjects = {"Fiction", "Cats\u001F"};
    book.rights = "Public domain";
    book.source = "Project text";
    book.language = "ja";
    book.date = "March 4, 2011";
    // Cleaned gives the record both routes write. It drops control characters and non-characters,
    // so the publisher, which shows nothing, is left out. It turns the date into 2011-03-04. The
    // expected identifier is read from the cleaned book, so both packages must write the same one.
    book = book.Cleaned("file");

    CopyTemplateFiles(contentFolder);
    ASSERT_TRUE(WritePackageMetadata(book, {}, contentFolder));
    EpubPackage reflow;
    reflow.book = book;
    const QString reflowFolder = tmp.filePath("reflow");
    ASSERT_TRUE(reflow.Write(reflowFolder));

    // Listed sorted, as DublinCore returns them: the blank publisher is absent, and the control
    // characters of the description and subject are gone.
    const QStringList expected = {
        "creator=John O'Hara",
        QString::fromUtf8("creator=山田 花子"),
        "date=2011-03-04",
        "description=About it",
        "identifier=" + book.identifier,
        "language=ja",
        "rights=Public domain",
        "source=Project text",
        "subject=Cats",
        "subject=Fiction",
        "title=Tom & Jerry",
    };
    EXPECT_EQ(DublinCore(contentFolder + "/oebps.opf"), expected);
    EXPECT_EQ(DublinCore(reflowFolder + "/OEBPS/content.opf"), expected);
}

// The accessibility properties, in their order: EPUB 2 names them in meta elements (a second write
// replaces them), EPUB 3 gives them as properties, its English summary marked as such in a package
// of another language.
TEST_F(PackageMetadataTest, BothPackagesHoldTheAccessibilityProperties)
{
    // Order matters: both packages must list the properties exactly as given, both
    // accessibilityFeature values included.
    const QList<QPair<QString, QString>> properties = {
        {"schema:accessMode", "textual"},
        {"schema:accessibilityFeature", "tableOfContents"},
        {"schema:accessibilityFeature", "alternativeText"},
        {"schema:accessibilitySummary", "Tom & <Jerry>."},
    };
    BookMetadata book;
    book.title = "T";
    book.language = "ja";
    CopyTemplateFiles(contentFolder);
    ASSERT_TRUE(WritePackageMetadata(book, {}, contentFolder, properties));
    // Written twice to the EPUB 2 package; the second write must replace the first, leaving one
    // set.
    ASSERT_TRUE(WritePackageMetadata(book, {}, contentFolder, properties));
    EpubPackage reflow;
    reflow.book = book;
    reflow.accessibility = properties;
    const QString reflowFolder = tmp.filePath("reflow");
    ASSERT_TRUE(reflow.Write(reflowFolder));

    // Reads the schema: metas, by name and content in EPUB 2 or by property and text in EPUB 3,
    // plus the xml:lang of each summary, which attributeNS gives as empty when it is absent.
    const auto metas = [](const QString& path, bool named) {
        QFile file(path);
        QDomDocument dom;
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && dom.setContent(&file, true)) << path.toStdString();
        QList<QPair<QString, QString>> found;
        QStringList languages;
        const QDomElement metadata = dom.documentElement().firstChildElement("metadata");
        for (QDomElement m = metadata.firstChildElement("meta"); !m.isNull(); m = m.nextSiblingElement("meta")) {
            const QString name = named ? m.attribute("name") : m.attribute("property");
            if (name.startsWith("schema:"))
                found.append({name, named ? m.attribute("content") : m.text()});
            if (name == "schema:accessibilitySummary")
                languages << m.attributeNS("http://www.w3.org/XML/1998/namespace", "lang");
        }
        return QPair(found, languages);
    };
    EXPECT_EQ(metas(contentFolder + "/oebps.opf", true), QPair(properties, QStringList{""}));
    // The book is in Japanese, so the EPUB 3 summary carries xml:lang en, while the EPUB 2 one has
    // none.
    EXPECT_EQ(metas(reflowFolder + "/OEBPS/content.opf", false), QPair(properties, QStringList{"en"}));
}

} // namespace
