// The accessibility properties say what a finished book's files hold, on
// either route, and claim nothing the files do not show.
#include "epub/AccessibilityMetadata.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Layout = AccessibilityMetadata::Layout;

// Every page body is wrapped in this XHTML head and tail, so only the body differs between cases.
const QByteArray kHead = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>";
const QByteArray kTail = "</body></html>";

// One file to write into the temporary folder, named relative to it.
struct File {
    const char* name;
    QByteArray bytes;
};

// ownPages lists pages counted as the book's own rather than its text, and contentsEntries is
// passed to SetContentsEntries. Each list holds the values expected for one property, in the order
// they are emitted; summaryEnd is matched against the end of the summary only.
struct Case {
    const char* name;
    Layout layout;
    QList<File> files;
    QStringList ownPages;
    int contentsEntries;
    QStringList modes, sufficient, features, hazards;
    const char* summaryEnd; // the summary's last words
};

// Layout shapes the features: only reflowable text adds displayTransformability, printed pages add
// neither it nor readingOrder, and fixed layout keeps readingOrder. A GIF file, or a keyframes
// rule in any letter case, with a vendor prefix or with an escaped name, makes reflowable hazards
// unknown. The printed-pages case with a keyframes rule keeps none.
TEST(AccessibilityMetadata, PropertiesSayWhatTheFilesHold)
{
    // A heading outside the own pages gives structuralNavigation, and a nonzero contentsEntries
    // gives tableOfContents. An img element, not a mere image file, adds the visual mode. Only
    // when every picture has an alt that is not blank do alternativeText and the lone "textual"
    // sufficient mode appear. Otherwise the summary counts the undescribed pictures, as in "1 of
    // its 2", and a cover's alt on the title page counts toward that.
    const Case cases[] = {
        {"printed pages of text with a heading",
         Layout::Pages,
         {{"part0.html", kHead + "<div><h1>One</h1>Text<br/></div>" + kTail}},
         {},
         0,
         {"textual"},
         {"textual"},
         {"structuralNavigation"},
         {"none"},
         "the line breaks of the print."},
        {"printed pages with nothing to name",
         Layout::Pages,
         {{"part0.html", kHead + "<div>Text<br/></div>" + kTail}, {"stylesheet.css", "@keyframes x {}"}},
         {},
         0,
         {"textual"},
         {"textual"},
         {"none"},
         {"none"},
         "print."},
        // The title page's headings are the converter's; its cover counts as
        // a picture with its text. The pages' pictures are still drawings.
        {"printed pages with a page picture and a title page",
         Layout::Pages,
         {{"titlepage.html", kHead + "<h1>Title</h1><img src=\"book-1_1.jpg\" alt=\"cover\"/>" + kTail},
          {"part0.html", kHead + "<div><img src=\"book-2_1.png\" alt=\"\" /></div>" + kTail},
          {"book-2_1.png", "x"}},
         {"titlepage.html"},
         3,
         {"textual", "visual"},
         {"textual,visual"},
         {"tableOfContents"},
         {"none"},
         ", and 1 of its 2 pictures has no text alternative."},
        {"reflowable text, every picture described",
         Layout::Reflowable,
         {{"cover.xhtml", kHead + "<img src=\"c.jpg\" alt=\"Cover\"/>" + kTail},
          {"part0000.xhtml", kHead + "<h2>Two</h2><p><img src=\"a.jpg\" alt=\"A lamp\"/></p>" + kTail},
          {"nav.xhtml", kHead + "<nav><h1>Contents</h1></nav>" + kTail},
          {"a.jpg", "x"},
          {"book.css", "p { color: black }"}},
         {"cover.xhtml", "nav.xhtml"},
         2,
         {"textual", "visual"},
         {"textual", "textual,visual"},
         {"tableOfContents", "structuralNavigation", "readingOrder", "alternativeText", "displayTransformability"},
         {"none"},
         "in the book's own structure."},
        // Only the own pages hold headings; a blank alt is none.
        {"reflowable text, pictures without alt",
         Layout::Reflowable,
         {{"nav.xhtml", kHead + "<nav><h1>Contents</h1></nav>" + kTail},
          {"part0000.xhtml", kHead + "<p><img src=\"a.jpg\" alt=\" \"/><img src=\"b.jpg\" alt=\"\"/></p>" + kTail}},
         {"nav.xhtml"},
         0,
         {"textual", "visual"},
         {"textual,visual"},
         {"readingOrder", "displayTransformability"},
         {"none"},
         ", and its pictures have no text alternative."},
        {"reflowable text with a GIF, which may be animated",
         Layout::Reflowable,
         {{"part0000.xhtml", kHead + "<p>Text</p>" + kTail}, {"a.gif", "x"}},
         {},
         0,
         {"textual"},
         {"textual"},
         {"readingOrder", "displayTransformability"},
         {"unknown"},
         "structure."},
        {"reflowable text whose style sheet animates",
         Layout::Reflowable,
         {{"part0000.xhtml", kHead + "<p>Text</p>" + kTail}, {"book.css", "@-webkit-KEYFRAMES blink { }"}},
         {},
         0,
         {"textual"},
         {"textual"},
         {"readingOrder", "displayTransformability"},
         {"unknown"},
         "structure."},
        {"reflowable text whose style sheet escapes an at-rule's name",
         Layout::Reflowable,
         {{"part0000.xhtml", kHead + "<p>Text</p>" + kTail}, {"book.css", "@\\6B eyframes blink { }"}},
         {},
         0,
         {"textual"},
         {"textual"},
         {"readingOrder", "displayTransformability"},
         {"unknown"},
         "structure."},
        // A comic's pages keep the book's order and layout: nothing reflows.
        {"fixed-layout pages of pictures with words on them",
         Layout::FixedLayout,
         {{"part0000.xhtml", kHead + "<div><img src=\"a.jpg\" alt=\"Page 1\"/><p>Meow!</p></div>" + kTail},
          {"a.jpg", "x"}},
         {},
         1,
         {"textual", "visual"},
         {"textual", "textual,visual"},
         {"tableOfContents", "readingOrder", "alternativeText"},
         {"none"},
         "fixed-layout pages laid out as the book lays them out."},
        // What stands before the fault still counts.
        {"a document cut short",
         Layout::Reflowable,
         {{"part0000.xhtml", kHead + "<h1>A</h1><p><img src=\"a.jpg\"/><p"}},
         {},
         0,
         {"textual", "visual"},
         {"textual,visual"},
         {"structuralNavigation", "readingOrder", "displayTransformability"},
         {"none"},
         ", and its picture has no text alternative."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QStringList names;
        for (const File& file : c.files) {
            QFile out(dir.filePath(file.name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.bytes);
            names << file.name;
        }
        AccessibilityMetadata metadata(c.layout);
        metadata.SetContentsEntries(c.contentsEntries);
        // names keeps the order the files were listed in, and ownPages names files among them.
        metadata.ReadFiles(dir.path(), names, c.ownPages);

        QMap<QString, QStringList> values;
        // Properties yields one pair per value, so a property with several values collects them
        // here in their order.
        for (const auto& [property, value] : metadata.Properties())
            values[property] << value;
        EXPECT_EQ(values.value("schema:accessMode"), c.modes);
        EXPECT_EQ(values.value("schema:accessModeSufficient"), c.sufficient);
        EXPECT_EQ(values.value("schema:accessibilityFeature"), c.features);
        EXPECT_EQ(values.value("schema:accessibilityHazard"), c.hazards);
        // There is exactly one summary, and only its ending is pinned, since the ending is what
        // differs between cases.
        ASSERT_EQ(values.value("schema:accessibilitySummary").size(), 1);
        EXPECT_TRUE(values.value("schema:accessibilitySummary").first().endsWith(QLatin1String(c.summaryEnd)))
            << values.value("schema:accessibilitySummary").first().toStdString();
        // The map holds one key per property name, so five keys means no property beyond these
        // five.
        EXPECT_EQ(values.size(), 5) << "no other property";
    }
}

} // namespace
