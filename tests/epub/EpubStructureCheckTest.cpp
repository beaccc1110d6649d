// The last look at a book before it is zipped: small documents it takes or
// refuses with its reason, and whole book folders whose links, package and
// navigation it follows.
#include "epub/EpubStructureCheck.h"
#include "epub/MetaValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray Xhtml(const QByteArray& body, const QByteArray& head = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n<head><title>T</title>"
        + head + "</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

// One document check: a trace name, the body, and the text the refusal must contain, or an empty
// string when the document must pass.
struct DocumentCase {
    const char* name;
    QByteArray body;
    const char* reason; // empty: the document is sound
};

TEST(EpubStructureCheck, TakesSoundDocumentsAndNamesWhatIsWrongWithTheOthers)
{
    // With 100,000 levels, a nesting depth the check must get through. The divs must pass; in the
    // nested cells the outermost cell is already outside a row, so that cell is the one refused.
    const QByteArray deepDivs = QByteArray("<div>").repeated(100000) + "deep" + QByteArray("</div>").repeated(100000);
    const QByteArray deepCells = QByteArray("<td>").repeated(100000) + QByteArray("</td>").repeated(100000);
    const DocumentCase cases[] = {
        // Sound.
        {"text and a link to its own id", "<p id=\"a\">Text <a href=\"#a\">here</a> and <a href=\"#\">top</a>.</p>",
         ""},
        {"a table in its full order",
         "<table><caption>C</caption><colgroup><col/><col/></colgroup><colgroup span=\"2\"/><thead><tr><th>h</th>"
         "</tr></thead><tbody><tr><td>a</td></tr></tbody><tbody/><tfoot><tr><td>f</td></tr></tfoot></table>",
         ""},
        {"rows without groups and a foot after them",
         "<table><tr><td>a</td></tr><tfoot><tr><td>f</td></tr></tfoot></table>", ""},
        {"an empty table, list and definition list", "<table></table><ul></ul><dl></dl>", ""},
        {"a table in a cell", "<table><tr><td><table><tr><td>inner</td></tr></table></td></tr></table>", ""},
        {"lists in items", "<ol><li>a<ul><li>b</li></ul></li></ol>", ""},
        {"terms sharing descriptions", "<dl><dt>a</dt><dt>b</dt><dd>c</dd><dd>d</dd><dt>e</dt><dd>f</dd></dl>", ""},
        {"terms in groups", "<dl><div><dt>a</dt><dd>b</dd></div><div><dt>c</dt><dd>d</dd></div></dl>", ""},
        {"a figure captioned at its end", "<figure><img src=\"p.png\" alt=\"\"/><figcaption>c</figcaption></figure>",
         ""},
        {"a block in a link in a block", "<div><a href=\"#x\"><div id=\"x\">block</div></a></div>", ""},
        {"headings in a heading group", "<hgroup><h1>a</h1><h2>b</h2></hgroup>", ""},
        {"details that begin with their summary", "<details><summary>s</summary><p>a</p></details>", ""},
        {"language tags",
         "<p lang=\"zh-Hant-TW\" xml:lang=\"zh-hant-tw\">a</p><p lang=\"\">b</p><p lang=\"x-klingon\">c</p>", ""},
        {"ids of other scripts", "<p id=\"\xc3\xa9t\xc3\xa9\">a</p><p id=\"\xe6\x97\xa5\xe6\x9c\xac\">b</p>", ""},
        {"markup of another namespace",
         "<p><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"><g><div>x</div></g></svg></p>", ""},
        {"100,000 nested blocks", deepDivs, ""},
        // Refused.
        {"a cell in a cell", "<table><tr><td><td>a</td></td></tr></table>", "a table cell inside a table cell"},
        {"a cell in a row group", "<table><tbody><td>a</td></tbody></table>", "a table cell outside a table row"},
        {"100,000 nested cells", deepCells, "a table cell outside a table row"},
        {"a row outside a table", "<div><tr><td>a</td></tr></div>", "a table row outside a table"},
        {"a caption after the rows", "<table><tr><td>a</td></tr><caption>c</caption></table>",
         "<caption> that is not the first part of its table"},
        {"rows and row groups mixed", "<table><tr><td>a</td></tr><tbody><tr><td>b</td></tr></tbody></table>",
         "rows and row groups mixed in one table"},
        {"a body after the foot", "<table><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>b</td></tr></tbody></table>",
         "<tbody> after the foot of its table"},
        {"two heads", "<table><thead></thead><thead></thead></table>", "a second <thead> in one table"},
        {"a column outside its group", "<table><col/><tr><td>a</td></tr></table>", "<col> outside <colgroup>"},
        {"a spanning group with columns", "<table><colgroup span=\"2\"><col/></colgroup></table>",
         "<colgroup> with a span holds <col>"},
        {"text in a table", "<table>loose<tr><td>a</td></tr></table>", "text directly inside <table>"},
        {"a paragraph in a table", "<table><p>a</p></table>", "<p> directly inside <table>"},
        {"a paragraph in a list", "<ul><p>a</p></ul>", "<p> directly inside <ul>"},
        {"an item outside a list", "<div><li>a</li></div>", "a list item outside a list"},
        {"a term without a description", "<dl><dt>a</dt><dd>b</dd><dt>c</dt></dl>",
         "a term without a description in a definition list"},
        {"a description before any term", "<dl><dd>b</dd></dl>", "a description without a term in a definition list"},
        {"a group without a description", "<dl><div><dt>a</dt></div></dl>",
         "a term without a description in a definition list"},
        {"groups and loose terms", "<dl><dt>a</dt><dd>b</dd><div><dt>c</dt><dd>d</dd></div></dl>",
         "groups and loose terms mixed in one definition list"},
        {"a term outside its list", "<div><dt>a</dt></div>", "a term or description outside a definition list"},
        {"a block in a paragraph", "<p>a<div>b</div></p>", "<div> inside <p>, where only text may stand"},
        {"a block in a link in a paragraph", "<p><a href=\"#x\" id=\"x\"><div>b</div></a></p>",
         "<div> inside <p>, where only text may stand"},
        {"a table in a heading's span", "<h1><span><table></table></span></h1>",
         "<table> inside <span>, where only text may stand"},
        {"a table in a caption", "<table><caption><table></table></caption></table>", "a table inside a table caption"},
        {"a link in a link", "<a href=\"#x\" id=\"x\"><span><a>b</a></span></a>", "a link inside a link"},
        {"a header in a footer", "<footer><div><header>a</header></div></footer>", "<header> inside another like it"},
        {"a figure captioned in its middle", "<figure><p>a</p><figcaption>c</figcaption><p>b</p></figure>",
         "<figcaption> in the middle of its figure"},
        {"a paragraph in a heading group", "<hgroup><p>a</p></hgroup>", "<p> inside <hgroup>"},
        {"details without a summary first", "<details><p>a</p><summary>s</summary></details>",
         "<details> that does not begin with <summary>"},
        {"a picture without its file", "<p><img src=\"\" alt=\"\"/></p>", "<img> without a picture"},
        {"a line break with content", "<p><br>a</br></p>", "<br> holds content"},
        {"an id given twice", "<p id=\"x\">a</p><p id=\"x\">b</p>", "the id \"x\" is given twice"},
        {"an id that is no XML name", "<p id=\"1a\">a</p>", "the id \"1a\" is not an XML name"},
        {"a malformed language tag", "<p lang=\"en_US\">a</p>", "the language tag \"en_US\" is not well formed"},
        {"two languages on one element", "<p lang=\"en\" xml:lang=\"fr\">a</p>",
         "lang \"en\" and xml:lang \"fr\" differ"},
        {"a link to no element", "<p><a href=\"#nowhere\">a</a></p>", "the link \"#nowhere\" leads to no element"},
        {"an HTML entity without its document type", "<p>a&nbsp;b</p>", "not well-formed XML"},
        {"tags that do not nest", "<p><b>a</p></b>", "not well-formed XML"},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString problem = EpubStructureCheck::CheckXhtml(Xhtml(c.body));
        // An empty reason means the check must return an empty string.
        if (!*c.reason) {
            EXPECT_EQ(problem, QString());
        } else {
            // Only the prefix "line " and the reason are pinned, so the line numbers of these
            // refusals are free.
            EXPECT_TRUE(problem.startsWith("line ") && problem.contains(c.reason)) << problem.toStdString();
        }
    }
}

// Contrasts with the "&nbsp;" case above: under the HTML5 doctype that entity is not well-formed
// XML, but under the XHTML 1.1 doctype it is accepted.
TEST(EpubStructureCheck, NamedEntitiesNeedTheXhtml11DocumentType)
{
    // The page route's parts declare XHTML 1.1, whose entities the validator knows.
    const QByteArray page = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                            "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\"><head><title>T</title></head>"
                            "<body><div>a&nbsp;b</div></body></html>";
    EXPECT_EQ(EpubStructureCheck::CheckXhtml(page), QString());
}

// Case does not matter ("EN-us" passes), a primary subtag may have up to 8 letters but not 9, and
// the irregular tags "i-klingon" and "sgn-BE-FR" are refused. A repeated region and an empty
// subtag are refused as well.
TEST(EpubStructureCheck, LanguageTagsAndIdsFollowTheirGrammars)
{
    // The check uses the rule the converter writes its tags by: a grandfathered tag is refused.
    for (const char* tag : {"en", "en-US", "zh-Hant-TW", "es-419", "de-CH-1996", "sl-rozaj-biske", "en-a-bbb-x-ccc",
                            "x-private", "zh-min-nan", "abcdefgh", "EN-us"})
        EXPECT_TRUE(IsWellFormedLanguageTag(QString::fromUtf8(tag))) << tag;
    for (const char* tag : {"", "en_US", "e1", "en-", "-en", "abcdefghi", "en-US-US", "en-a", "x", "en--US", "en US",
                            "i-klingon", "sgn-BE-FR"})
        EXPECT_FALSE(IsWellFormedLanguageTag(QString::fromUtf8(tag))) << tag;

    // Ids may start with a letter or underscore of any script, including one outside the Basic
    // Multilingual Plane, and may hold a combining mark after the first letter. A leading digit,
    // hyphen or dot is refused, and so are a space, a colon and "#".
    for (const char* id :
         {"a", "_a", "\xc3\xa9", "a-1.b_c", "\xe6\x97\xa5\xe6\x9c\xac", "a\xcc\x81", "\xf0\x90\x80\x80"})
        EXPECT_TRUE(EpubStructureCheck::IsXmlId(QString::fromUtf8(id))) << id;
    for (const char* id : {"", "1a", "-a", ".a", "a b", "a:b", "a#b", "\xc2\xaa", "\xc2\xb2"})
        EXPECT_FALSE(EpubStructureCheck::IsXmlId(QString::fromUtf8(id))) << id;
}

// A small EPUB 3 book, unpacked: a cover picture, two parts, the navigation
// document and the NCX.
std::map<QString, QByteArray> SoundBook()
{
    // Paths are relative to the book root; the map orders them, so files are written in path
    // order.
    std::map<QString, QByteArray> files;
    files["mimetype"] = "application/epub+zip";
    files["META-INF/container.xml"]
        = "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
          "full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n";
    files["OEBPS/content.opf"]
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"uid\">\n"
          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"uid\">urn:x</dc:identifier>"
          "<dc:title id=\"t\">T</dc:title><dc:language>en</dc:language>"
          "<meta refines=\"#t\" property=\"title-type\">main</meta></metadata>\n"
          "<manifest>\n"
          "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
          "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
          "<item id=\"p0\" href=\"part0000.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
          "<item id=\"p1\" href=\"text/part%200001.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
          "<item id=\"pic\" href=\"cover.png\" media-type=\"image/png\"/>\n"
          "</manifest>\n<spine toc=\"ncx\"><itemref idref=\"p0\"/><itemref idref=\"p1\"/></spine>\n</package>\n";
    files["OEBPS/nav.xhtml"] = Xhtml("<nav xmlns:epub=\"http://www.idpf.org/2007/ops\" epub:type=\"toc\"><ol>"
                                     "<li><a href=\"part0000.xhtml#c1\">One</a></li>"
                                     "<li><a href=\"text/part%200001.xhtml#c2\">Two</a></li></ol></nav>");
    files["OEBPS/toc.ncx"]
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
          "version=\"2005-1\"><head/><docTitle><text>T</text></docTitle><navMap>\n"
          "<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>One</text></navLabel>"
          "<content src=\"part0000.xhtml#c1\"/></navPoint>\n"
          "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Two</text></navLabel>"
          "<content src=\"text/part%200001.xhtml#c2\"/></navPoint>\n</navMap></ncx>\n";
    files["OEBPS/part0000.xhtml"] = Xhtml("<h1 id=\"c1\">One</h1>\n<p><img src=\"cover.png\" alt=\"\"/> "
                                          "<a href=\"text/part%200001.xhtml#c2\">on</a></p>");
    // The link back climbs out of text/ with "..". The external https link must not count as a
    // missing file, since the sound book passes with it.
    files["OEBPS/text/part 0001.xhtml"] = Xhtml("<h1 id=\"c2\">Two</h1>\n<p><a href=\"../part0000.xhtml\">back</a> "
                                                "<a href=\"https://example.org/#x\">web</a></p>");
    // Four bytes suffice for the sound book to pass, so the check does not read the picture in
    // full.
    files["OEBPS/cover.png"] = "\x89PNG";
    return files;
}

// One variant of SoundBook. When remove is set, the file is deleted and text is ignored; otherwise
// text replaces the file's content. problem is the text Problem() must contain, or empty for a
// book that must pass.
struct BookCase {
    const char* name;
    const char* file; // replaced, or removed when `text` is null
    QByteArray text;
    const char* problem;
    bool remove = false;
};

TEST(EpubStructureCheck, FollowsTheLinksPackageAndNavigationOfABook)
{
    // Each file is copied once, so the cases below edit copies and not the map each run rebuilds.
    const QByteArray opf = SoundBook()["OEBPS/content.opf"];
    const QByteArray part0 = SoundBook()["OEBPS/part0000.xhtml"];
    const QByteArray part1 = SoundBook()["OEBPS/text/part 0001.xhtml"];
    QByteArray ncx = SoundBook()["OEBPS/toc.ncx"];
    const BookCase cases[] = {
        {"a sound book", "mimetype", "application/epub+zip", ""},
        {"a link to another part's missing id", "OEBPS/part0000.xhtml",
         QByteArray(part0).replace("part%200001.xhtml#c2", "part%200001.xhtml#gone"),
         "part0000.xhtml, line 7: the link \"text/part%200001.xhtml#gone\" leads to no element"},
        {"a link to a missing file", "OEBPS/text/part 0001.xhtml",
         QByteArray(part1).replace("../part0000.xhtml", "../part0009.xhtml"),
         "text/part 0001.xhtml, line 7: \"../part0009.xhtml\" leads to no file of the book"},
        {"a link above the book", "OEBPS/text/part 0001.xhtml",
         QByteArray(part1).replace("../part0000.xhtml", "../../../part0000.xhtml"), "leads to no file of the book"},
        {"a picture the package does not list", "OEBPS/part0000.xhtml",
         QByteArray(part0).replace("cover.png", "../mimetype"),
         "\"../mimetype\" leads to a file the package does not list"},
        {"a link outside the reading order", "OEBPS/part0000.xhtml",
         QByteArray(part0).replace("text/part%200001.xhtml#c2", "nav.xhtml"),
         "the link \"nav.xhtml\" leads outside the reading order"},
        {"a contents entry to a missing id", "OEBPS/toc.ncx", QByteArray(ncx).replace("#c1", "#c9"),
         "toc.ncx, line 3: the link \"part0000.xhtml#c9\" leads to no element"},
        {"a navigation entry to a missing file", "OEBPS/nav.xhtml",
         SoundBook()["OEBPS/nav.xhtml"].replace("part0000.xhtml#c1", "part0003.xhtml#c1"),
         "leads to no file of the book"},
        {"a broken NCX", "OEBPS/toc.ncx", ncx.left(ncx.size() - 20), "toc.ncx, line 4: not well-formed XML"},
        {"a broken part", "OEBPS/part0000.xhtml", part0.left(part0.size() - 10),
         "part0000.xhtml, line 8: not well-formed XML"},
        {"a part whose content is refused", "OEBPS/part0000.xhtml",
         QByteArray(part0).replace("<h1 id=\"c1\">One</h1>", "<h1 id=\"c1\">One<div/></h1>"),
         "part0000.xhtml, line 6: <div> inside <h1>, where only text may stand"},
        {"a listed file that is missing",
         "OEBPS/cover.png",
         {},
         "content.opf, line 9: the package lists \"cover.png\", "
         "which is not in the book",
         true},
        {"a reading order naming no item", "OEBPS/content.opf",
         QByteArray(opf).replace("<itemref idref=\"p1\"/>", "<itemref idref=\"p7\"/>"),
         "the reading order names \"p7\", which the package does not list"},
        {"a malformed language of the book", "OEBPS/content.opf",
         QByteArray(opf).replace("<dc:language>en</dc:language>", "<dc:language>en_GB</dc:language>"),
         "content.opf, line 3: the language tag \"en_GB\" is not well formed"},
        {"metadata refining no id", "OEBPS/content.opf", QByteArray(opf).replace("refines=\"#t\"", "refines=\"#q\""),
         "metadata refines \"#q\", which is no id of the package"},
        {"an id of the package given twice", "OEBPS/content.opf", QByteArray(opf).replace("id=\"pic\"", "id=\"p0\""),
         "content.opf, line 9: the id \"p0\" is given twice"},
        {"a container without a package", "META-INF/container.xml",
         SoundBook()["META-INF/container.xml"].replace("OEBPS/content.opf", "OEBPS/book.opf"),
         "META-INF/container.xml: names the package document OEBPS/book.opf, which is missing"},
    };
    // Every case starts from a fresh temporary folder and a fresh SoundBook, so one case's edit
    // never reaches the next.
    for (const BookCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        std::map<QString, QByteArray> files = SoundBook();
        if (c.remove)
            files.erase(c.file);
        else
            files[c.file] = c.text;
        for (const auto& [name, text] : files) {
            // Parent folders such as META-INF and OEBPS/text must exist before QFile can create
            // files in them.
            QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        EpubStructureCheck check;
        // Check must return true exactly when no problem is expected. Problem() names the file
        // relative to the package folder (or META-INF) and, when known, the line.
        EXPECT_EQ(check.Check(dir.path()), !*c.problem);
        if (*c.problem) {
            EXPECT_TRUE(check.Problem().contains(c.problem)) << check.Problem().toStdString();
        } else {
            EXPECT_EQ(check.Problem(), QString());
        }
    }
}

} // namespace
