// A book's SVG drawings that reach outside themselves, drawn from real files
// with real files beside them: nothing outside the drawing is drawn (or
// read), and what the drawing holds itself still is.
#include "tools/fitpictures/SvgSanitiser.h"
#include "tools/fitpictures/BookPicture.h"

#include "../support/TestPictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace test_pictures;

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// 40 x 30, blue, with `body` drawn over it.
QByteArray Drawing(const QByteArray& body, const QByteArray& before = {})
{
    return "<?xml version=\"1.0\"?>\n" + before
        + "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
          "height=\"30\"><rect width=\"40\" height=\"30\" fill=\"blue\"/>"
        + body + "</svg>\n";
}

// Keeps the working folder where a relative link starts from, whether the
// renderer resolves it against the drawing's folder or the process's.
class InFolder {
public:
    explicit InFolder(const QString& folder)
        : before(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~InFolder() { QDir::setCurrent(before); }

private:
    QString before;
};

struct SvgCase {
    const char* name;
    QByteArray svg;
    QColor corner; // the drawing's pixel at (5, 5); invalid: it is not drawn at all
};

} // namespace

TEST(SvgSanitiser, DrawsNothingFromOutsideTheDrawing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The user's files, red wherever they are drawn; the drawings lie two
    // folders below them, as a book's do in the converter's working folder.
    const QByteArray home = QFile::encodeName(dir.path());
    const QString html = dir.path() + "/book/html";
    QDir().mkpath(html);
    Write(dir.path() + "/private.png", Encoded(Filled(40, 30, Qt::red), "PNG"));
    Write(dir.path() + "/private.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><pattern id=\"p\" width=\"40\" height=\"30\" "
          "patternUnits=\"userSpaceOnUse\"><rect id=\"red\" width=\"40\" height=\"30\" fill=\"red\"/></pattern></defs>"
          "<use xlink:href=\"#red\"/></svg>");
    Write(dir.path() + "/private.css", "rect { fill: red }");
    Write(dir.path() + "/private.txt", "secret");
    const QByteArray image = " width=\"40\" height=\"30\" xlink:href=";
    const QByteArray green = Encoded(Filled(40, 30, Qt::green), "PNG").toBase64();
    const QByteArray nested = Drawing("<image" + image + "\"" + home + "/private.png\"/>").toBase64();

    const SvgCase cases[] = {
        {"absolute path", Drawing("<image" + image + "\"" + home + "/private.png\"/>"), Qt::blue},
        {"relative path", Drawing("<image" + image + "\"../../private.png\"/>"), Qt::blue},
        {"file: URL", Drawing("<image" + image + "\"file://" + home + "/private.png\"/>"), Qt::blue},
        {"link without xlink", Drawing("<image width=\"40\" height=\"30\" href=\"" + home + "/private.png\"/>"),
         Qt::blue},
        {"xml:base", Drawing("<g xml:base=\"" + home + "/\"><image" + image + "\"private.png\"/></g>"), Qt::blue},
        {"<use> of an outside file", Drawing("<use xlink:href=\"" + home + "/private.svg#red\"/>"), Qt::blue},
        {"<feImage>",
         Drawing("<filter id=\"f\"><feImage xlink:href=\"" + home
                 + "/private.png\"/></filter><rect width=\"40\" height=\"30\" fill=\"blue\" filter=\"url(#f)\"/>"),
         Qt::blue},
        {"url() in a style sheet",
         Drawing("<style>rect.x { fill: url(\"" + home
                 + "/private.svg#p\") }</style><rect class=\"x\" width=\"40\" height=\"30\"/>"),
         Qt::blue},
        {"url() in a style attribute",
         Drawing("<rect width=\"40\" height=\"30\" style=\"fill:url(file://" + home + "/private.svg#p)\"/>"), Qt::blue},
        {"url() in an attribute",
         Drawing("<rect width=\"40\" height=\"30\" fill=\"url(" + home + "/private.svg#p)\"/>"), Qt::blue},
        {"@import", Drawing("<style>@import url(" + home + "/private.css);</style>"), Qt::blue},
        {"style sheet instruction",
         Drawing("", "<?xml-stylesheet type=\"text/css\" href=\"" + home + "/private.css\"?>\n"), Qt::blue},
        {"external entity",
         Drawing("<desc>&secret;</desc>", "<!DOCTYPE svg [<!ENTITY secret SYSTEM \"" + home + "/private.txt\">]>\n"),
         Qt::blue},
        // Markup in an entity is no XML this reader takes.
        {"entity holding an image",
         Drawing("&picture;",
                 "<!DOCTYPE svg [<!ENTITY picture \"<image" + QByteArray(image).replace('"', '\'') + "'" + home
                     + "/private.png'/>\">]>\n"),
         QColor()},
        {"drawing embedded in a data: link",
         Drawing("<image" + image + "\"data:image/svg+xml;base64," + nested + "\"/>"), Qt::blue},
        // What the drawing holds itself stays.
        {"embedded PNG", Drawing("<image" + image + "\"data:image/png;base64," + green + "\"/>"), Qt::green},
        {"gradient of the drawing",
         Drawing("<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"lime\"/><stop offset=\"1\" "
                 "stop-color=\"lime\"/></linearGradient></defs><rect width=\"40\" height=\"30\" fill=\"url(#g)\"/>"),
         Qt::green},
        {"link to elsewhere",
         Drawing("<a xlink:href=\"" + home + "/private.png\"><rect width=\"40\" height=\"30\" fill=\"lime\"/></a>"),
         Qt::green},
        {"not XML", Drawing("<rect>"), QColor()},
    };
    const InFolder inHtml(html);
    int n = 0;
    for (const SvgCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = html + QString("/drawing%1.svg").arg(++n);
        Write(path, c.svg);
        const QImage drawn = BookPicture(path).Draw();
        ASSERT_EQ(drawn.isNull(), !c.corner.isValid());
        if (drawn.isNull())
            continue;
        EXPECT_EQ(drawn.size(), QSize(40, 30));
        EXPECT_EQ(drawn.pixelColor(5, 5).rgb(), c.corner.rgb());
        EXPECT_FALSE(SvgSanitiser::Clean(c.svg).value_or(QByteArray()).contains("private"));
    }
}
