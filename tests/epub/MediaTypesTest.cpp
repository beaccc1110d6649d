// The one media-type table of both routes: the page route's EPUB 2 manifest
// and the reflow route's EPUB 3 manifest give every file the same type.
#include "PackageFixture.h"

#include "epub/ContentFiles.h"
#include "epub/EpubPackage.h"
#include "epub/MediaTypes.h"
#include "epub/TemplateFiles.h"

#include <QDomElement>

namespace {

// Each case pairs a file name with the one media type that the lookup and both manifests must give
// it.
struct MediaTypeCase {
    const char* name;
    const char* type;
};

// Case is ignored, and a name with no dot, or with its dot only in a folder part as in
// "folder.html/picture", gets the fallback type, just as an unknown extension does.
const MediaTypeCase kCases[] = {
    {"part0.html", "application/xhtml+xml"},
    {"part0000.xhtml", "application/xhtml+xml"},
    {"PART1.XHTML", "application/xhtml+xml"},
    {"notes.htm", "application/xhtml+xml"},
    {"book.css", "text/css"},
    {"book-1_1.JPG", "image/jpeg"},
    {"image00001.jpeg", "image/jpeg"},
    {"image00002.Png", "image/png"},
    {"image00003.gif", "image/gif"},
    {"drawing.svg", "image/svg+xml"},
    {"oebps.ncx", "application/x-dtbncx+xml"},
    // The EPUB 3 core font types; the validator takes them in EPUB 2 too.
    {"font00000.ttf", "font/ttf"},
    {"font00001.OTF", "font/otf"},
    {"font00002.woff", "font/woff"},
    // What the table does not know is a file of bytes, text or not.
    {"notes.txt", "application/octet-stream"},
    {"mimetype", "application/octet-stream"},
    {"html", "application/octet-stream"},
    {"folder.html/picture", "application/octet-stream"},
};

TEST(MediaTypesTest, TypeOfEachFileByItsExtensionIgnoringCase)
{
    for (const MediaTypeCase& c : kCases)
        EXPECT_EQ(MediaTypeOf(QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
    // TemplateFiles::MediaTypeFor takes the extension itself, dot included; ".JPG" shows that case
    // is ignored there too, and an empty extension gets the fallback type.
    const TemplateFiles files;
    EXPECT_EQ(files.MediaTypeFor(".JPG"), "image/jpeg");
    EXPECT_EQ(files.MediaTypeFor(""), "application/octet-stream");
}

class MediaTypesPackageTest : public PackageFixture {
protected:
    // href -> media-type of the manifest of the package document at `path`.
    static QMap<QString, QString> Manifest(const QString& path)
    {
        // Items are matched by the OPF namespace, so the parse must be namespace-aware, which is
        // what the true argument asks for. An href listed twice keeps its last type. A file that
        // fails to open or parse records a failure and gives an empty map.
        QMap<QString, QString> types;
        QFile file(path);
        QDomDocument dom;
        EXPECT_TRUE(file.open(QIODevice::ReadOnly) && dom.setContent(&file, true)) << path.toStdString();
        const QDomNodeList items = dom.elementsByTagNameNS(QStringLiteral("http://www.idpf.org/2007/opf"), "item");
        for (int i = 0; i < items.size(); ++i) {
            const QDomElement item = items.at(i).toElement();
            types.insert(item.attribute("href"), item.attribute("media-type"));
        }
        return types;
    }
};

TEST_F(MediaTypesPackageTest, BothRoutesWriteTheSameTypeForEveryFile)
{
    // Names holding '/' are skipped here and in the check below, so both loops cover the same
    // files. Every other case becomes a real file for the page route and an item for the reflow
    // route.
    QStringList names;
    EpubPackage reflow;
    for (const MediaTypeCase& c : kCases) {
        const QString name = QString::fromUtf8(c.name);
        if (name.contains(u'/'))
            continue;
        Write(name);
        names << name;
        reflow.items.append({name, {}});
    }
    // The template files go into the content folder before WriteManifest writes oebps.opf there,
    // which is the document read next.
    CopyTemplateFiles(contentFolder);
    TemplateFiles pages;
    ASSERT_TRUE(pages.WriteManifest(contentFolder, names));
    const QMap<QString, QString> pageTypes = Manifest(contentFolder + "/oebps.opf");
    const QString reflowFolder = tmp.filePath("reflow");
    ASSERT_TRUE(reflow.Write(reflowFolder));
    const QMap<QString, QString> reflowTypes = Manifest(reflowFolder + "/OEBPS/content.opf");
    for (const MediaTypeCase& c : kCases) {
        const QString href = QString::fromUtf8(c.name);
        if (href.contains(u'/'))
            continue;
        // QMap::value gives an empty string for a missing href, so a file left out of either
        // manifest also fails here.
        EXPECT_EQ(pageTypes.value(href), QString::fromUtf8(c.type)) << c.name;
        EXPECT_EQ(reflowTypes.value(href), QString::fromUtf8(c.type)) << c.name;
    }
}

} // namespace
