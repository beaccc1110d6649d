// mobi2html's HTML into XHTML parts: what the markup becomes, where the
// parts are cut and where links and the table of contents land.
#include "reflow/ReflowSplitter.h"

#include "epub/EpubStructureCheck.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary directory, with an html folder for the input book and an out
// folder for the written parts. Both go away with the fixture, so nothing carries over between
// tests.
class Reflow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp ends the test before its body runs.
        ASSERT_TRUE(dir.isValid());
        html = dir.path() + "/html";
        out = dir.path() + "/out";
        QDir().mkpath(html);
        QDir().mkpath(out);
        // The cases that name image00001.jpg rely on this file being in the book's folder.
        // gone.jpg and missing.ttf are never written, which is how those cases show what becomes
        // of a reference with no file behind it.
        QFile picture(html + "/image00001.jpg");
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write("\xFF\xD8\xFF not really a picture");
    }

    // Splits a document with `body` (and `head`); true when it was written.
    bool Split(const QString& body, const QString& head = {}, int limit = ReflowSplitter::kPartLimit)
    {
        // Every call rewrites the same book.html, so a test that splits twice reads only the
        // second book. The body goes inside a fixed head holding a utf-8 charset and a title, plus
        // whatever `head` adds.
        QFile file(html + "/book.html");
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"/><title>T</title>" + head
                    + "</head><body>" + body + "</body></html>")
                       .toUtf8());
        file.close();
        // The limit is set before loading. && skips WriteParts when Load fails, and either failure
        // returns false.
        splitter.SetPartLimit(limit);
        return splitter.Load(html + "/book.html") && splitter.WriteParts(out);
    }

    // The body of part `n` as written.
    QString Part(int n) const
    {
        // QList::value gives an empty name, rather than failing, for an n past the end. A part
        // that will not open gives an empty body.
        QFile file(out + "/" + splitter.PartFiles().value(n));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(file.readAll());
        // The body starts after the '>' that closes the <body tag, so any attributes on body are
        // skipped. Trimming the ends lets the expected strings leave out surrounding white space.
        const qsizetype start = text.indexOf('>', text.indexOf("<body")) + 1;
        return text.mid(start, text.indexOf("</body>") - start).trimmed();
    }

    QTemporaryDir dir;
    QString html, out;
    // Before each case this is replaced with a fresh ReflowSplitter(). The generated class names
    // then start again at m2h-s1, which every case expects.
    ReflowSplitter splitter;
};

TEST_F(Reflow, MarkupBecomesValidXhtml)
{
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    // In the break case, a <br/> followed straight by </br> is one break, while a </br> after text
    // or white space is a break of its own. "a<br/></br>b" gives one break, "b<br></br></br>c"
    // gives two and "d<br/> </br>" gives two. In the language case, "en_US" is mended to "en-US",
    // while "123" and "en-" are dropped.
    const Case cases[] = {
        {"font becomes a span with a class", "<p><font size=\"+1\" color=\"red\">big</font></p>",
         "<p><span class=\"m2h-s1\">big</span></p>"},
        {"center becomes a div", "<center>mid</center>", "<div class=\"m2h-center\">mid</div>"},
        {"block inside a heading's phrase", "<h1 id=\"h\"><span>a<div>b</div></span></h1>",
         "<h1 id=\"h\"><span>a<span class=\"m2h-block\">b</span></span></h1>"},
        {"picture without alt text", "<p><img src=\"image00001.jpg\"></p>",
         "<p><img src=\"image00001.jpg\" alt=\"\"/></p>"},
        {"missing picture keeps its alt text", "<p><img src=\"gone.jpg\" alt=\"A map\"/></p>", "<p>A map</p>"},
        {"ids become XML names", "<p id=\"0000000040\">x</p>", "<p id=\"id0000000040\">x</p>"},
        {"anchor names become ids", "<a name=\"n1\"></a>", "<a id=\"n1\"></a>"},
        {"reader attributes go", "<p aid=\"7\" filepos=\"12\" onclick=\"x()\" class=\"c\">t</p>",
         "<p class=\"c\">t</p>"},
        {"stray text in a list gets an item", "<ul>lone<li>item</li></ul>", "<ul><li>lone</li><li>item</li></ul>"},
        {"an id in escaped text stays text", "<p>&lt;p id=\"x\"&gt;</p>", "<p>&lt;p id=&quot;x&quot;&gt;</p>"},
        {"a break closed by </br> is one break, a lone </br> another",
         "<p>a<br/></br>b<br></br></br>c</br>d<br/> </br></p>", "<p>a<br/>b<br/><br/>c<br/>d<br/> <br/></p>"},
        {"unclosed paragraphs end at the next block", "<p>one<p>two<ul><li>a<li>b</ul>",
         "<p>one</p><p>two</p><ul><li>a</li><li>b</li></ul>"},
        {"language in both spellings", "<span lang=\"ja\">日本</span>",
         "<span lang=\"ja\" xml:lang=\"ja\">日本</span>"},
        {"a language that is no tag goes, one with _ is mended",
         "<span lang=\"123\">a</span><span xml:lang=\"en-\">b</span><span lang=\"en_US\">c</span>",
         "<span>a</span><span>b</span><span lang=\"en-US\" xml:lang=\"en-US\">c</span>"},
        {"table rows get a body when mixed", "<table><tbody><tr><td>a</td></tr></tbody><tr><td>b</td></tr></table>",
         "<table><tbody><tr><td>a</td></tr></tbody><tbody><tr><td>b</td></tr></tbody></table>"},
    };
    // ASSERT_TRUE ends the whole test at the first case whose book fails to load or write.
    // EXPECT_EQ goes on to the later cases, naming the failing case.
    for (const Case& c : cases) {
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split(QString::fromUtf8(c.in))) << c.name;
        EXPECT_EQ(Part(0).toStdString(), c.out) << c.name;
    }
}

// An epub:type gets the role assistive technology reads where HTML lets the element take it; the
// first type that has a role decides.
TEST_F(Reflow, EpubTypesGetTheirRolesWhereTheElementTakesThem)
{
    struct Case {
        const char* name;
        const char* in;
        const char* out;
    };
    // Links inside the book come out pointing at their part file, so the noteref to #n reads
    // part0000.xhtml#n, and one whose target is gone loses its href. The subtitle gets id toc1
    // because, with no contents given, the headings make the table of contents.
    const Case cases[] = {
        {"a chapter section", "<section epub:type=\"chapter\"><p>t</p></section>",
         "<section epub:type=\"chapter\" role=\"doc-chapter\"><p>t</p></section>"},
        {"a note and its reference",
         "<p><a epub:type=\"noteref\" href=\"#n\">1</a></p><aside epub:type=\"footnote\" id=\"n\">n</aside>",
         "<p><a epub:type=\"noteref\" href=\"part0000.xhtml#n\" role=\"doc-noteref\">1</a></p>"
         "<aside epub:type=\"footnote\" id=\"n\" role=\"doc-footnote\">n</aside>"},
        {"a reference that links nowhere", "<p><a epub:type=\"noteref\" href=\"#gone\">1</a></p>",
         "<p><a epub:type=\"noteref\">1</a></p>"},
        {"a footnote section, which takes no footnote role", "<section epub:type=\"footnote\">n</section>",
         "<section epub:type=\"footnote\">n</section>"},
        {"the first type with a role", "<div epub:type=\"bodymatter  part\">t</div>",
         "<div epub:type=\"bodymatter  part\" role=\"doc-part\">t</div>"},
        {"a named page break",
         "<p>a<span epub:type=\"pagebreak\" id=\"p7\" title=\"7\"></span></p><hr epub:type=\"pagebreak\"/>",
         "<p>a<span epub:type=\"pagebreak\" id=\"p7\" title=\"7\" role=\"doc-pagebreak\"></span></p>"
         "<hr epub:type=\"pagebreak\" role=\"doc-pagebreak\"/>"},
        {"a book's own contents", "<nav epub:type=\"toc\"><ol><li>x</li></ol></nav>",
         "<nav epub:type=\"toc\" role=\"doc-toc\"><ol><li>x</li></ol></nav>"},
        {"a subtitle", "<h2 epub:type=\"subtitle\">s</h2>",
         "<h2 epub:type=\"subtitle\" role=\"doc-subtitle\" id=\"toc1\">s</h2>"},
        {"a deprecated role is not given", "<ol><li epub:type=\"endnote\">e</li></ol>",
         "<ol><li epub:type=\"endnote\">e</li></ol>"},
        {"a type without a role", "<p epub:type=\"bridgehead\">b</p>", "<p epub:type=\"bridgehead\">b</p>"},
    };
    for (const Case& c : cases) {
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split(QString::fromUtf8(c.in))) << c.name;
        EXPECT_EQ(Part(0).toStdString(), c.out) << c.name;
    }
    // The body takes no role: its chapter stays a type.
    splitter = ReflowSplitter();
    QFile file(html + "/book.html");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html lang=\"en\"><head><title>T</title></head><body epub:type=\"chapter\"><p>t</p></body></html>");
    file.close();
    ASSERT_TRUE(splitter.Load(html + "/book.html") && splitter.WriteParts(out));
    QFile part(out + "/" + splitter.PartFiles().value(0));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    // The body tag must carry its type and close straight after it, with no role attribute added.
    const QByteArray written = part.readAll();
    EXPECT_TRUE(written.contains("<body epub:type=\"chapter\">")) << written.toStdString();
}

TEST_F(Reflow, MisplacedElementsGoWhereTheValidatorTakesThem)
{
    struct Case {
        const char* name;
        QString in;
        const char* out; // null: only checked as valid
    };
    // In "items of nothing but anchors", the items that show nothing go, and their anchors move
    // into the next item that does. The first item's anchor joins "one", which keeps its place
    // with value="2". The anchor-only third item and the <br/>-only fourth, with id c, join "two",
    // numbered 5. The last anchor has no later item, so it ends "two". In the start="3" case, "a"
    // becomes value 4, while "c" follows b's 9 and needs no value.
    const Case cases[] = {
        // Tables, read as a browser reads them, then put in their order.
        {"cells without a row", "<table><td>a<td>b</table>", "<table><tr><td>a</td><td>b</td></tr></table>"},
        {"a table straight in a cell's place", "<table><tr><td>a<table><td>b</table>c</td></tr></table>",
         "<table><tr><td>a<table><tr><td>b</td></tr></table>c</td></tr></table>"},
        {"a table where a cell should open", "<table><tr><table><tr><td>b</td></tr></table>",
         "<table><tr></tr></table><table><tr><td>b</td></tr></table>"},
        {"cells in a row group", "<table><tbody><td>a</td><td>b</td></tbody></table>",
         "<table><tbody><tr><td>a</td><td>b</td></tr></tbody></table>"},
        {"a caption after the rows", "<table><tr><td>a</td></tr><caption>c</caption></table>",
         "<table><caption>c</caption><tr><td>a</td></tr></table>"},
        {"a second caption", "<table><caption>c</caption><tr><td>a</td></tr><caption>d</caption></table>",
         "<table><caption>c</caption><tr><td>a</td></tr><tr><td>d</td></tr></table>"},
        {"the foot before the body",
         "<table><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>b</td></tr></tbody></table>",
         "<table><tbody><tr><td>b</td></tr></tbody><tfoot><tr><td>f</td></tr></tfoot></table>"},
        {"two heads", "<table><thead><tr><th>a</th></tr></thead><thead><tr><th>b</th></tr></thead></table>",
         "<table><thead><tr><th>a</th></tr></thead><tbody><tr><th>b</th></tr></tbody></table>"},
        {"columns without a group", "<table><col><col><tr><td>a</td></tr></table>",
         "<table><colgroup><col/><col/></colgroup><tr><td>a</td></tr></table>"},
        {"a spanning group with columns", "<table><colgroup span=\"2\"><col></colgroup><tr><td>a</td></tr></table>",
         "<table><colgroup><col/></colgroup><tr><td>a</td></tr></table>"},
        {"a caption inside a row", "<table><tr><td>a</td><caption>c</caption></tr></table>",
         "<table><caption>c</caption><tr><td>a</td></tr></table>"},
        {"table parts outside a table", "<td>a</td><tr><td>b</td></tr><caption>c</caption><tbody>d</tbody><col>",
         "abcd"},
        {"tables nested past the deepest level",
         QString("<table><tr><td><table><tbody><tr><td>").repeated(150) + "deep", nullptr},
        // Lists and definition lists.
        {"items outside a list", "<p>a</p><li>b</li> <li>c</li><p>d</p>",
         "<p>a</p><ul><li>b</li><li>c</li></ul><p>d</p>"},
        {"an item ends an open paragraph", "<p>a<li>b</li>", "<p>a</p><ul><li>b</li></ul>"},
        {"terms outside a list", "<div><dt>a</dt><dd>b</dd></div>", "<div><dl><dt>a</dt><dd>b</dd></dl></div>"},
        {"a term without a description", "<dl><dt>a</dt><dd>b</dd><dt>c</dt></dl>",
         "<dl><dt>a</dt><dd>b</dd><dt>c</dt><dd></dd></dl>"},
        {"a description without a term", "<dl><dd>a</dd></dl>", "<dl><dt></dt><dd>a</dd></dl>"},
        {"a term followed by blocks", "<dl><dt>a<p>b</p><dt>c <b>d</b><div>e</div><p>f</p></dl>",
         "<dl><dt>a</dt><dd><p>b</p></dd><dt>c <b>d</b></dt><dd><div>e</div><p>f</p></dd></dl>"},
        {"a term followed by blocks in a group", "<dl><div><dt>a<p>b</p></div></dl>",
         "<dl><div><dt>a</dt><dd><p>b</p></dd></div></dl>"},
        {"a term of a block", "<dl><dt><p>a</p></dt><dd>b</dd></dl>", "<dl><dt><p>a</p></dt><dd>b</dd></dl>"},
        // Items that show nothing go; links still land on their anchors.
        {"items of nothing but anchors",
         "<ol><li><a id=\"a\"></a></li><li>one</li><li> <a id=\"b\"></a><a></a> </li><li id=\"c\"><br/></li>"
         "<li>two</li><li><a id=\"d\"></a></li></ol><p><a href=\"#a\">1</a><a href=\"#c\">2</a>"
         "<a href=\"#d\">3</a></p>",
         "<ol><li value=\"2\"><a id=\"a\"></a>one</li><li value=\"5\"><a id=\"b\"></a><a id=\"c\"></a>two"
         "<a id=\"d\"></a></li></ol><p><a href=\"part0000.xhtml#a\">1</a><a href=\"part0000.xhtml#c\">2</a>"
         "<a href=\"part0000.xhtml#d\">3</a></p>"},
        {"an item's own number goes on",
         "<ol start=\"3\"><li></li><li>a</li><li></li><li value=\"9\">b</li><li>c</li></ol>",
         "<ol start=\"3\"><li value=\"4\">a</li><li value=\"9\">b</li><li>c</li></ol>"},
        {"an anchor and spacers between items", "<ul><a id=\"x\"></a><li>one</li><div></div><li>two</li> </ul>",
         "<ul><li><a id=\"x\"></a>one</li><li>two</li></ul>"},
        {"an anchor before text in a list", "<ul><li>one</li><a id=\"x\"></a>two</ul>",
         "<ul><li>one</li><li><a id=\"x\"></a>two</li></ul>"},
        {"a list of nothing but anchors", "<ul class=\"c\"><li><a id=\"x\"></a></li><li><a id=\"y\"></a></li></ul>",
         "<div class=\"c\"><a id=\"x\"></a><a id=\"y\"></a></div>"},
        {"groups beside loose terms", "<dl><dt>a</dt><dd>b</dd><div><dt>c</dt><dd>d</dd><p>e</p></div></dl>",
         "<dl><div><dt>a</dt><dd>b</dd></div><div><dt>c</dt><dd>d</dd><dd><p>e</p></dd></div></dl>"},
        // Elements that may not stand inside their own kind, or elsewhere.
        {"a header in a footer", "<footer><header>a</header></footer>", "<footer><div>a</div></footer>"},
        {"an address in an address", "<address><address>a</address></address>", "<address><div>a</div></address>"},
        {"a definition in a definition", "<p><dfn><dfn>a</dfn></dfn></p>", "<p><dfn><span>a</span></dfn></p>"},
        {"a heading group of paragraphs", "<hgroup><p>a</p></hgroup>", "<div><p>a</p></div>"},
        {"details without their summary first", "<details><p>a</p><summary>s</summary></details>",
         "<div><p>a</p><div>s</div></div>"},
        {"a figure captioned in its middle", "<figure><p>a</p><figcaption>c</figcaption><p>b</p></figure>",
         "<figure><p>a</p><div>c</div><p>b</p></figure>"},
        {"a caption outside a figure", "<div><figcaption>c</figcaption></div>", "<div><div>c</div></div>"},
        {"ids of characters no XML name holds", "<p id=\"\u00aa1\">a</p><p><a href=\"#\u00aa1\">to a</a></p>",
         "<p id=\"id_1\">a</p><p><a href=\"part0000.xhtml#id_1\">to a</a></p>"},
    };
    // SCOPED_TRACE labels every failure below with the case name, including failures inside Split.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split(c.in));
        if (c.out) {
            EXPECT_EQ(Part(0).toStdString(), c.out);
        }
        // Every case, even one with an expected body, must also pass the structure check, and an
        // empty string counts as a pass. The 150-deep nested table is checked this way alone.
        QFile part(out + "/" + splitter.PartFiles().value(0));
        ASSERT_TRUE(part.open(QIODevice::ReadOnly));
        EXPECT_EQ(EpubStructureCheck::CheckXhtml(part.readAll()), QString());
    }
}

TEST_F(Reflow, Mobi6MarkupBecomesClasses)
{
    // MOBI 6 sizes: width is the first line's indent and height the space
    // above, on every block; an empty block's height is its own (a spacer);
    // tables, cells, rules and pictures keep their sizes.
    struct Case {
        const char* name;
        const char* in;
        const char* out;
        const char* rule; // of class m2h-s1
    };
    // Width and height go into the generated rule in the order the attributes are written. The
    // paragraph's width and height give "text-indent: -3pt; margin-top: 1em;", while the list's
    // height and width put margin-top first. Only class m2h-s1 is checked, so the cell's m2h-s2
    // rule is never read. The picture keeps its plain width attribute while its height becomes a
    // rule.
    const Case cases[] = {
        {"a paragraph", "<p width=\"-3pt\" height=\"1em\">x</p><blockquote>y</blockquote>",
         "<p class=\"m2h-s1\">x</p><div class=\"m2h-indent\">y</div>", "text-indent: -3pt; margin-top: 1em;"},
        {"a list", "<ul height=\"6pt\" width=\"0pt\"><li>x</li></ul>", "<ul class=\"m2h-s1\"><li>x</li></ul>",
         "margin-top: 6pt; text-indent: 0pt;"},
        {"its items", "<ol><li height=\"6pt\" width=\"0pt\">x</li></ol>", "<ol><li class=\"m2h-s1\">x</li></ol>",
         "margin-top: 6pt; text-indent: 0pt;"},
        {"a block", "<div width=\"0\" height=\"6pt\">x</div>", "<div class=\"m2h-s1\">x</div>",
         "text-indent: 0; margin-top: 6pt;"},
        {"a quote", "<blockquote width=\"0\">x</blockquote>", "<div class=\"m2h-indent m2h-s1\">x</div>",
         "text-indent: 0;"},
        {"a heading", "<h2 height=\"1em\">x</h2>", "<h2 class=\"m2h-s1\" id=\"toc1\">x</h2>", "margin-top: 1em;"},
        {"a block around one with text", "<div height=\"1em\"><p>x</p></div>", "<div class=\"m2h-s1\"><p>x</p></div>",
         "margin-top: 1em;"},
        {"an empty spacer", "<div height=\"24pt\" width=\"0\"><a id=\"a\"></a></div>",
         "<div class=\"m2h-s1\"><a id=\"a\"></a></div>", "height: 24pt; text-indent: 0;"},
        {"a table and its cell", "<table width=\"100%\"><tr><td width=\"30%\" height=\"2em\">x</td></tr></table>",
         "<table class=\"m2h-s1\"><tr><td class=\"m2h-s2\">x</td></tr></table>", "width: 100%;"},
        {"a rule", "<hr width=\"50%\"/>", "<hr class=\"m2h-s1\"/>", "width: 50%;"},
        {"a picture", "<p><img src=\"image00001.jpg\" width=\"16\" height=\"2em\"/></p>",
         "<p><img src=\"image00001.jpg\" width=\"16\" class=\"m2h-s1\" alt=\"\"/></p>", "height: 2em;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        splitter = ReflowSplitter();
        // The head's mobi-format meta with content 6 gives width and height these meanings; the
        // split after the loop leaves it out.
        ASSERT_TRUE(Split(c.in, "<meta name=\"mobi-format\" content=\"6\"/>"));
        EXPECT_EQ(Part(0).toStdString(), c.out);
        // tavistel.css holds the generated m2h-s classes, and each rule must appear with one space
        // inside each brace.
        QFile css(out + "/tavistel.css");
        ASSERT_TRUE(css.open(QIODevice::ReadOnly));
        EXPECT_TRUE(css.readAll().contains(QByteArray(".m2h-s1 { ") + c.rule + " }"));
    }

    // Other books' sizes are sizes.
    splitter = ReflowSplitter();
    ASSERT_TRUE(Split("<div width=\"0\" height=\"6pt\">x</div>"));
    QFile css(out + "/tavistel.css");
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    EXPECT_TRUE(css.readAll().contains(".m2h-s1 { width: 0; height: 6pt; }"));
}

TEST_F(Reflow, FontFacesBecomeWholeCssStrings)
{
    // A backslash would escape the closing quote and a line end cut the
    // string: either way the rest of the sheet would be lost to the reader.
    ASSERT_TRUE(Split("<p><font face=\"A\\\">x</font><font face=\"B&#10;C\">y</font><font face='D\"E;F'>z</font></p>"));
    QFile css(out + "/tavistel.css");
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(css.readAll());
    // The faces are numbered in order of appearance. "A\" loses its backslash, the line feed
    // written as &#10; becomes a space, and the quote and semicolon in D"E;F are dropped, leaving
    // DEF.
    EXPECT_TRUE(text.contains(".m2h-s1 { font-family: \"A\"; }")) << text.toStdString();
    EXPECT_TRUE(text.contains(".m2h-s2 { font-family: \"B C\"; }")) << text.toStdString();
    EXPECT_TRUE(text.contains(".m2h-s3 { font-family: \"DEF\"; }")) << text.toStdString();
}

TEST_F(Reflow, PartsStartAtTheBooksBreaksAndStayUnderTheLimit)
{
    // The book's own breaks; an empty piece (the anchors of a part's start)
    // goes with the next.
    ASSERT_TRUE(Split("<p>one</p><div class=\"m2h-pagebreak\"></div><a id=\"part00001\"></a>"
                      "<div class=\"m2h-pagebreak\"></div><p>two</p>"));
    // Two breaks with only an anchor between them make no part of their own. The anchor starts the
    // part that follows, so there are two parts, not three.
    ASSERT_EQ(splitter.PartFiles().size(), 2);
    EXPECT_EQ(Part(0), "<p>one</p>");
    EXPECT_EQ(Part(1), "<a id=\"part00001\"></a><p>two</p>");

    // Cut between paragraphs, inside a container whose copies keep its class.
    splitter = ReflowSplitter();
    // Each paragraph is about 80 bytes ("<p>paragraph 0 ", sixty x's, "</p>"). Forty of them come
    // to over 3100 bytes, which three parts of 1024 cannot hold.
    QString body = "<div class=\"c\" id=\"d\">";
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("<p>paragraph %1 %2</p>").arg(i).arg(QString(60, 'x'));
    ASSERT_TRUE(Split(body + "</div>", {}, 1024));
    ASSERT_GT(splitter.PartFiles().size(), 3);
    int paragraphs = 0;
    for (int n = 0; n < splitter.PartFiles().size(); ++n) {
        const QString part = Part(n);
        // The 100 bytes over the limit allow for the copied container's tags around each part's
        // paragraphs.
        EXPECT_LE(part.toUtf8().size(), 1024 + 100) << n;
        // Only the first copy of the container keeps id="d", so the id names one element; later
        // copies carry just the class.
        EXPECT_TRUE(part.startsWith(n == 0 ? "<div class=\"c\" id=\"d\">" : "<div class=\"c\">")) << n;
        // Equal counts of opening and closing tags mean no paragraph was cut between two parts.
        EXPECT_EQ(part.count("<p>"), part.count("</p>")) << n;
        paragraphs += part.count("<p>");
    }
    // The paragraphs across all parts add up to the forty written.
    EXPECT_EQ(paragraphs, 40);
}

TEST_F(Reflow, FixedLayoutPagesAreOnePartEachWithTheirSpreadsAndViewport)
{
    // The fixed-layout flag with a readable original-resolution is what makes pages. The loop at
    // the end keeps the flag but breaks the size.
    const QString head
        = "<meta name=\"cover\" content=\"image00001.jpg\"/><meta name=\"fixed-layout\" content=\"true\"/>"
          "<meta name=\"original-resolution\" content=\"600x800\"/>";
    // %1 is the page number in the anchor's id; %2 holds any extra attributes, here the side of
    // the spread.
    const QString page = "<div class=\"m2h-pagebreak\"></div><a id=\"part%1\" class=\"m2h-page\"%2></a>";
    // The cover the first page; a page larger than the limit, with a break of
    // the book's inside it; an empty page; a side of a spread no reader knows.
    const QString body = "\n<a id=\"part00000\" class=\"m2h-page\" data-m2h-spread=\"right\"></a>"
                         "<div><img src=\"image00001.jpg\" alt=\"1\"/></div>"
        + page.arg("00001", " data-m2h-spread=\"left\"") + "<div><p>" + QString(2000, 'x')
        + "</p><div class=\"m2h-pagebreak\"></div><p>" + QString(2000, 'y') + "</p></div>" + page.arg("00002", "")
        + page.arg("00003", " data-m2h-spread=\"middle\"") + "<p>4</p>";
    // Page 1 holds two 2000-character paragraphs with a book break between them, well over the
    // 1024 limit, yet it stays one part. Here only page anchors cut, giving four parts for four
    // pages.
    ASSERT_TRUE(Split(body, head, 1024));
    EXPECT_EQ(splitter.Viewport(), QSize(600, 800));
    ASSERT_EQ(splitter.PartFiles().size(), 4);
    // Spreads follow the pages in order. The page with no side and the one with the unknown side
    // "middle" both read as empty.
    EXPECT_EQ(splitter.PartSpreads(), QStringList({"right", "left", "", ""}));
    EXPECT_TRUE(splitter.FirstPartShowsCover());
    // The page anchor is written with its id alone; its class and spread attribute are gone from
    // the text.
    EXPECT_EQ(Part(0), "<a id=\"part00000\"></a><div><img src=\"image00001.jpg\" alt=\"1\"/></div>");
    EXPECT_TRUE(Part(1).contains(QString(2000, 'x')) && Part(1).contains(QString(2000, 'y')));
    // The empty page is still a part of its own, holding just its anchor.
    EXPECT_EQ(Part(2), "<a id=\"part00002\"></a>");
    EXPECT_EQ(Part(3), "<a id=\"part00003\"></a><p>4</p>");
    // Every part, not just the first, carries the 600x800 viewport.
    for (const QString& part : splitter.PartFiles()) {
        QFile file(out + "/" + part);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("<meta name=\"viewport\" content=\"width=600, height=800\"/>"))
            << part.toStdString();
    }

    // Without a size the pages cannot be laid out: the book is reflowable text.
    for (const char* size : {"0x0", "99999999x1", "600", "600x", "ax800", "-600x800"}) {
        SCOPED_TRACE(size);
        splitter = ReflowSplitter();
        const QString sized = QStringLiteral("<meta name=\"original-resolution\" content=\"%1\"/>").arg(size);
        ASSERT_TRUE(Split(body, "<meta name=\"fixed-layout\" content=\"true\"/>" + sized, 1024));
        EXPECT_FALSE(splitter.Viewport().isValid());
        EXPECT_GT(splitter.PartFiles().size(), 4) << "cut by the limit";
    }
}

TEST_F(Reflow, LongListsTablesAndTermListsAreCutBetweenTheirItems)
{
    constexpr int kLimit = 1024;
    const QString filler(40, 'x');
    struct Case {
        const char* name;
        QString body;
        QString item;         // what each item or row starts with
        int items;            // how many the book holds
        QString firstStart;   // how the first part starts
        QString laterStart;   // how each later part starts (a list's start is checked below)
        QStringList onlyOnce; // in the first part alone
    };
    // Sixty items are numbered from 5, and the item at index 30 restarts the count at 100. The
    // paragraph and the contents after the list link to items 59 and 45, which sit in later parts.
    QString list = "<ol id=\"L\" start=\"5\">";
    for (int i = 0; i < 60; ++i)
        list += QStringLiteral("<li id=\"i%1\"%2>item %1 %3</li>").arg(i).arg(i == 30 ? " value=\"100\"" : "", filler);
    list += "</ol><p><a href=\"#i59\">last</a></p><nav class=\"m2h-toc\"><ol><li><a "
            "href=\"#i45\">Item</a></li></ol></nav>";
    // The caption and every id in the table and its head belong to the first part only. Later
    // parts repeat the column group and the head without their ids.
    QString table = "<table id=\"T\"><caption>Cap</caption><colgroup><col span=\"2\"/></colgroup>"
                    "<thead id=\"H\"><tr><th id=\"h1\">n</th><th>text</th></tr></thead><tbody>";
    for (int i = 0; i < 60; ++i)
        table += QStringLiteral("<tr id=\"r%1\"><td>%1</td><td>%2</td></tr>").arg(i).arg(filler);
    table += "</tbody></table>";
    // Thirty groups of two terms and two descriptions. Every later part starts with <dl><dt>term,
    // so a cut falls only before a group's first term.
    QString terms = "<dl>";
    for (int i = 0; i < 30; ++i)
        terms
            += QStringLiteral("<dt>term %1</dt><dt>also %1 %2</dt><dd>say %2</dd><dd>more %1</dd>").arg(i).arg(filler);
    terms += "</dl>";
    // For the list, only the "<ol start=" prefix is checked here; its number is checked in the
    // loop further down.
    const Case cases[] = {
        {"numbered list", list, "<li", 60, "<ol id=\"L\" start=\"5\">", "<ol start=", {"id=\"L\""}},
        {"table",
         table,
         "<tr id=\"r",
         60,
         "<table id=\"T\"><caption>Cap</caption>",
         "<table><colgroup><col span=\"2\"/></colgroup><thead><tr><th>n</th><th>text</th></tr></thead><tbody><tr",
         {"id=\"T\"", "id=\"H\"", "id=\"h1\"", "<caption>"}},
        {"definition list", terms, "<dt>term", 30, "<dl><dt>term", "<dl><dt>term", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split(c.body, {}, kLimit));
        // More than two parts means at least two cuts.
        ASSERT_GT(splitter.PartFiles().size(), 2);
        int items = 0;
        for (int n = 0; n < splitter.PartFiles().size(); ++n) {
            const QString part = Part(n);
            // The 300 bytes over the limit leave room for a table's repeated column group and
            // head.
            EXPECT_LE(part.toUtf8().size(), kLimit + 300) << n;
            if (!part.contains(c.item))
                continue; // what follows the list
            EXPECT_TRUE(part.startsWith(n == 0 ? c.firstStart : c.laterStart))
                << n << " " << part.left(120).toStdString();
            for (const QString& once : c.onlyOnce)
                EXPECT_EQ(part.contains(once), n == 0) << n << " " << once.toStdString();
            // Each item or row is counted in the part that holds it. A total equal to the book's
            // count shows none was dropped or repeated.
            items += part.count(c.item);
        }
        EXPECT_EQ(items, c.items);
    }

    // The numbers go on where the piece before ended (an item's own value
    // counts); links and the contents find items in their parts.
    splitter = ReflowSplitter();
    ASSERT_TRUE(Split(list, {}, kLimit));
    QString partOf59, partOf45;
    const int parts = int(splitter.PartFiles().size());
    // Part 0 starts with the list as written (id L, start 5), so only later parts are checked for
    // a carried-on number.
    for (int n = 1; n < parts; ++n) {
        const QString part = Part(n);
        if (!part.contains("<li"))
            continue;
        static const QRegularExpression head("^<ol start=\"(\\d+)\"><li id=\"i(\\d+)\"");
        const QRegularExpressionMatch m = head.match(part);
        ASSERT_TRUE(m.hasMatch()) << n;
        const int first = m.captured(2).toInt();
        // The start attribute is the number of the part's first item. Index i below 30 gives 5 +
        // i; from 30 on it gives 100 + (i - 30), because item 30's own value resets the count. A
        // part opening at i42 reads start="112".
        EXPECT_EQ(m.captured(1).toInt(), first < 30 ? 5 + first : 100 + first - 30) << n;
        if (part.contains("id=\"i59\""))
            partOf59 = splitter.PartFiles().at(n);
        if (part.contains("id=\"i45\""))
            partOf45 = splitter.PartFiles().at(n);
    }
    ASSERT_FALSE(partOf59.isEmpty());
    // The link paragraph after the list ends the last part, and its href names whichever part
    // holds item 59.
    EXPECT_TRUE(Part(parts - 1).endsWith("<p><a href=\"" + partOf59 + "#i59\">last</a></p>"));
    // The nav becomes a single contents entry, whose target follows item 45 to its part.
    ASSERT_EQ(splitter.Toc().size(), 1);
    EXPECT_EQ(splitter.Toc()[0].href, partOf45 + "#i45");

    // A paragraph larger than the limit is never cut.
    splitter = ReflowSplitter();
    // A 3000-character paragraph, about three times the limit, must turn up whole in one part.
    const QString big = "<p id=\"big\">" + QString(3000, 'y') + "</p>";
    ASSERT_TRUE(Split("<div><p>a</p>" + big + "<p>b</p></div>", {}, kLimit));
    bool whole = false;
    for (int n = 0; n < splitter.PartFiles().size(); ++n)
        whole = whole || Part(n).contains(big);
    EXPECT_TRUE(whole);
}

TEST_F(Reflow, LinksLandOnTheirElementInItsPart)
{
    ASSERT_TRUE(Split("<p><a href=\"#n1\">1</a> <a href=\"part00001.html#n2\">2</a> <a href=\"#gone\">3</a> "
                      "<a href=\"https://example.org/?a=1&amp;b=2\">web</a> <a href=\"kindle:pos:fid:0001\">k</a></p>"
                      "<div class=\"m2h-pagebreak\"></div><p id=\"n1\">note</p><p id=\"n2\">two</p>"));
    // #n1 and #n2 sit after the break, so both point into part0001.xhtml; the second does so even
    // though its href names an html file. The link to #gone loses its href. The https link keeps
    // its &amp; escape, and the link in the book's own position scheme loses its href too.
    EXPECT_EQ(Part(0),
              "<p><a href=\"part0001.xhtml#n1\">1</a> <a href=\"part0001.xhtml#n2\">2</a> <a>3</a> "
              "<a href=\"https://example.org/?a=1&amp;b=2\">web</a> <a>k</a></p>");
}

TEST_F(Reflow, TableOfContentsKeepsItsNestingAndLandsOnItsTargets)
{
    ASSERT_TRUE(Split("<h1 id=\"a\">A</h1><p id=\"b\">B text</p><div class=\"m2h-pagebreak\"></div><h2 id=\"c\">C</h2>"
                      "<nav class=\"m2h-toc\"><ol><li><a href=\"#a\">A</a><ol><li><a href=\"#b\">B</a></li>"
                      "<li><a href=\"#gone\">lost</a></li></ol></li><li><a href=\"#c\">C &amp; D</a></li>"
                      "<li><a href=\"#c\">C &amp; D</a></li></ol></nav>"));
    // Of the nav's five links, B nests under A at level 2 and the link to #gone is dropped. The
    // repeated "C & D" adds nothing, which leaves three entries. C lands in part0001 because its
    // h2 follows the break, and its label comes back with &amp; undone.
    const QList<NavEntry>& toc = splitter.Toc();
    ASSERT_EQ(toc.size(), 3);
    EXPECT_EQ(toc[0].level, 1);
    EXPECT_EQ(toc[0].href, "part0000.xhtml#a");
    EXPECT_EQ(toc[1].level, 2);
    EXPECT_EQ(toc[1].href, "part0000.xhtml#b");
    EXPECT_EQ(toc[2].level, 1);
    EXPECT_EQ(toc[2].label, "C & D");
    EXPECT_EQ(toc[2].href, "part0001.xhtml#c");
    // The nav itself is not written into the text.
    EXPECT_FALSE(Part(0).contains("nav"));

    // Without one, the headings make it.
    splitter = ReflowSplitter();
    // With no nav, each heading makes an entry, and the h3 under the first h2 is level 2. A
    // heading without an id gets toc1 so its entry has a target; the one with id t keeps it.
    ASSERT_TRUE(Split("<h2>One</h2><p>x</p><h3>Two</h3><h2 id=\"t\">Three</h2>"));
    ASSERT_EQ(splitter.Toc().size(), 3);
    EXPECT_EQ(splitter.Toc()[1].level, 2);
    EXPECT_EQ(splitter.Toc()[2].href, "part0000.xhtml#t");
    EXPECT_TRUE(Part(0).startsWith("<h2 id=\"toc1\">One</h2>"));
}

TEST_F(Reflow, TitleLabelsAndLanguageHoldOnlyWhatXmlAndTheValidatorTake)
{
    QFile file(html + "/book.html");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Control characters and the noncharacters U+FFFE and U+FFFF are dropped from the title and
    // the headings. A heading of nothing but control characters makes no entry, and neither does
    // one holding only a zero-width space. The html element's lang is "en-".
    file.write(QStringLiteral("<html lang=\"en-\"><head><title>Hostile\u0001 Title\uFFFE</title></head><body>"
                              "<h1>Chapter\u0002 One\uFFFF</h1><p>x</p><h1>\u0003\u0004</h1><p>y</p>"
                              "<h2>\u200B</h2><h2>Two</h2></body></html>")
                   .toUtf8());
    file.close();
    ASSERT_TRUE(splitter.Load(html + "/book.html"));
    ASSERT_TRUE(splitter.WriteParts(out));
    EXPECT_EQ(splitter.Title(), "Hostile Title");
    QStringList labels;
    for (const NavEntry& e : splitter.Toc())
        labels << e.label;
    EXPECT_EQ(labels, QStringList({"Chapter One", "Two"})) << "headings that show nothing make no entry";
    QFile part(out + "/part0000.xhtml");
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(part.readAll());
    // The lang "en-" is not written as it stands: the part carries en in both spellings.
    EXPECT_TRUE(text.contains("lang=\"en\" xml:lang=\"en\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("<title>Hostile Title</title>"));

    // The package's own title and language win.
    splitter.SetTitle(QStringLiteral("Field Notes"));
    splitter.SetLanguage(QStringLiteral("de-CH"));
    ASSERT_TRUE(splitter.WriteParts(out));
    // The part is read again from its start, after the second write.
    part.seek(0);
    const QString again = QString::fromUtf8(part.readAll());
    EXPECT_TRUE(again.contains("lang=\"de-CH\" xml:lang=\"de-CH\"")) << again.toStdString();
    EXPECT_TRUE(again.contains("<title>Field Notes</title>"));
}

TEST_F(Reflow, Mobi6TitlesTheContentsPointAtBecomeHeadings)
{
    ASSERT_TRUE(Split("<a id=\"0000000010\"></a><p><b>The First Tale</b></p><p>text</p>"
                      "<nav class=\"m2h-toc\"><ol><li><a href=\"#0000000010\">The First Tale</a></li></ol></nav>",
                      "<meta name=\"mobi-format\" content=\"6\"/>"));
    // In this mobi-format 6 book, the bold paragraph right after the anchor the contents point at
    // is written as an h1. The all-digit id gets the id prefix that makes it an XML name.
    EXPECT_EQ(Part(0).toStdString(), "<a id=\"id0000000010\"></a><h1><b>The First Tale</b></h1><p>text</p>");
}

// A MOBI 6 book often makes every heading an h1: a heading the contents point at takes the level
// of its entry, whether the entry names an anchor before it (libmobi's, then the book's own
// empty one) or inside it. The first entry at a heading gives it its level; a KF8 book keeps
// its headings as they are.
TEST_F(Reflow, Mobi6HeadingsTheContentsPointAtTakeTheLevelOfTheirEntry)
{
    // A heading meets its entry in three ways. Part One has an anchor before it, followed by an
    // empty <a> and white space. Section has its anchor inside it, and Subsection has a lone
    // anchor before it. The last entry, "Again", also points at Subsection but sits at level 1;
    // the nested entry comes first, so Subsection becomes h3.
    const QString body
        = "<a id=\"0000000010\"></a><a></a> <h1>Part One</h1><p>a</p>"
          "<h1><a id=\"0000000020\"></a><a></a>Section</h1><p>b</p>"
          "<a id=\"0000000030\"></a><h1>Subsection</h1><p>c</p>"
          "<h1>Not in the contents</h1><p>d</p>"
          "<nav class=\"m2h-toc\"><ol><li><a href=\"#0000000010\">Part One</a><ol><li>"
          "<a href=\"#0000000020\">Section</a><ol><li><a href=\"#0000000030\">Subsection</a></li></ol></li>"
          "</ol></li><li><a href=\"#0000000030\">Again</a></li></ol></nav>";
    const struct {
        const char* head;
        const char* headings;
    } cases[] = {
        {"<meta name=\"mobi-format\" content=\"6\"/>", "h1 Part One|h2 Section|h3 Subsection|h1 Not in the contents"},
        {"", "h1 Part One|h1 Section|h1 Subsection|h1 Not in the contents"},
    };
    for (const auto& c : cases) {
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split(body, c.head));
        QStringList headings;
        // The pattern needs '>' right after hN, so it takes headings without attributes. The inner
        // tags are stripped from each match, such as the anchors inside Section.
        auto it = QRegularExpression("<(h[1-6])>(.*?)</h[1-6]>").globalMatch(Part(0));
        while (it.hasNext()) {
            const auto m = it.next();
            headings << m.captured(1) + " " + QString(m.captured(2)).remove(QRegularExpression("<[^>]*>"));
        }
        // Without the mobi-format meta, every heading stays the h1 the book wrote.
        EXPECT_EQ(headings.join('|'), c.headings) << c.head;
    }
}

TEST_F(Reflow, DeepNestingKeepsItsTextWithoutRunningTheStackOut)
{
    // A hundred thousand nested divs around one word. The book must still split and keep that
    // word, with the paragraph after them still last.
    ASSERT_TRUE(
        Split(QString("<div>").repeated(100000) + "deep" + QString("</div>").repeated(100000) + "<p>after</p>"));
    QString all;
    for (int n = 0; n < splitter.PartFiles().size(); ++n)
        all += Part(n);
    EXPECT_TRUE(all.contains("deep"));
    EXPECT_TRUE(all.endsWith("<p>after</p>"));
}

TEST_F(Reflow, BookStyleKeepsWhatEReadersUseAndTheFontsItEmbeds)
{
    // This is the font file the first case's @font-face names. The picture case names the jpg
    // instead and is still dropped.
    QFile font(html + "/font00001.ttf");
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write(QByteArray("\x00\x01\x00\x00", 4));
    font.close();
    struct Case {
        const char* name;
        const char* rule;
        const char* written; // empty: the rule goes
    };
    // Each rule is followed by an h1 rule that must come through untouched. An @font-face stays
    // only when it has a url to the font file present. One media type's block goes whole, while
    // the other loses its braces and keeps its rules with the spaces around them. The HTML comment
    // markers go while the rule between them stays.
    const Case cases[] = {
        {"a font the book embeds", "@font-face { font-family: \"B\"; src: url(font00001.ttf); }",
         "@font-face { font-family: \"B\"; src: url(font00001.ttf); }"},
        {"a font that is not in the book", "@font-face { font-family: \"A\"; src: url(missing.ttf); }", ""},
        {"a picture is no font", "@font-face { font-family: \"C\"; src: url(image00001.jpg); }", ""},
        {"a font face naming no file", "@font-face { font-family: \"D\"; src: local(Serif); }", ""},
        {"rules for older Kindle readers", "@media amzn-mobi { p { color: navy; } }", ""},
        {"rules for newer Kindle readers", "@media amzn-kf8 { p.k { color: blue; } }", " p.k { color: blue; } "},
        {"rules hidden from old browsers", "<!-- p { color: navy; } -->", " p { color: navy; } "},
    };
    for (const Case& c : cases) {
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split("<p>x</p>", QStringLiteral("<style>%1 h1 { margin: 0; }</style>").arg(c.rule)));
        QFile css(out + "/book.css");
        ASSERT_TRUE(css.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(QString::fromUtf8(css.readAll()), QString(c.written) + " h1 { margin: 0; }") << c.name;
        // The font shows up in Pictures only in the case whose @font-face is kept.
        EXPECT_EQ(splitter.Pictures().contains("font00001.ttf"), std::string(c.name) == "a font the book embeds")
            << c.name;
    }
}

TEST_F(Reflow, LongWordsBreakAndCodeWrapsWhereTheBookSaysNothingElse)
{
    // The rules for a small screen come first, so that any rule of the
    // book's on the same elements wins; hyphens follow the parts' language.
    ASSERT_TRUE(Split("<h1>Veröffentlichungen</h1><pre>x = 1</pre>", "<style>pre { white-space: pre; }</style>"));
    QFile part(out + "/part0000.xhtml");
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(part.readAll());
    EXPECT_TRUE(text.contains("lang=\"en\" xml:lang=\"en\""));
    // The three links are written in this order, each on its own line: the small-screen defaults,
    // then the book's sheet, then the generated classes. By cascade order, the book's "pre {
    // white-space: pre; }" therefore overrides the defaults' pre-wrap.
    EXPECT_TRUE(text.contains("<link rel=\"stylesheet\" type=\"text/css\" href=\"defaults.css\"/>\n"
                              "<link rel=\"stylesheet\" type=\"text/css\" href=\"book.css\"/>\n"
                              "<link rel=\"stylesheet\" type=\"text/css\" href=\"tavistel.css\"/>\n"))
        << text.toStdString();
    // StyleSheets names the same sheets in the same order as the links.
    EXPECT_EQ(splitter.StyleSheets(), QStringList({"defaults.css", "book.css", "tavistel.css"}));
    QFile css(out + "/defaults.css");
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString rules = QString::fromUtf8(css.readAll());
    // defaults.css must hold word breaking, automatic hyphens (which follow each part's lang) and
    // pre-wrap for pre.
    for (const char* rule : {"overflow-wrap: break-word", "hyphens: auto", "pre { white-space: pre-wrap; }"})
        EXPECT_TRUE(rules.contains(rule)) << rule;
}

// The statements of a sheet, each trimmed, by brace matching (the sheets
// below hold no braces in strings or comments).
QStringList Rules(const QString& css)
{
    // Splits at each ';' outside any braces and at each '}' that brings the depth back to zero.
    // "p{color:navy}@import url(x);h2{color:blue}" gives three statements. Text after the last
    // such point, with no ';' or '}', is not returned.
    QStringList rules;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < css.size(); ++i) {
        if (css[i] == '{') {
            ++depth;
        } else if (css[i] == '}' && --depth == 0) {
            rules << css.mid(start, i + 1 - start).trimmed();
            start = i + 1;
        } else if (css[i] == ';' && depth == 0) {
            rules << css.mid(start, i + 1 - start).trimmed();
            start = i + 1;
        }
    }
    return rules;
}

TEST_F(Reflow, BookStyleLosesItsImportsAndKeepsEveryOtherRule)
{
    // KF8 books name their other flows with "@import url(kindle:flow:...)":
    // nothing of the book's rules around them may go with them.
    const char* sheets[] = {
        "body { margin: 0 }\np.a { text-indent: 1em; }\n@import url(kindle:flow:0002?mime=text/css);\n"
        "h1 { font-size: 2em }\n",
        "@import url(kindle:flow:0001?mime=text/css);\n.c1 { font-weight: bold }\n",
        "p { margin: 0; }\n@import url(kindle:flow:0002?mime=text/css);\n@import "
        "url(\"kindle:flow:0003?mime=text/css\");\n@import url('kindle:flow:0004?mime=text/css');\n.x { color: navy }",
        "@media print { p { color: black } }\n@import url(kindle:flow:0003?mime=text/css);\np { color: navy }\n"
        "@font-face { font-family: \"F\"; src: url(font00001.ttf); }",
        "p{color:navy}@import url(kindle:flow:0002?mime=text/css);h2{color:blue}",
        "p { /* the book's note */ text-indent: 0 }\n@import url(kindle:flow:0002?mime=text/css);",
    };
    // With this font file present, the @font-face in the fourth sheet stays and is expected like
    // any other rule.
    QFile font(html + "/font00001.ttf");
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write(QByteArray("\x00\x01\x00\x00", 4));
    font.close();
    for (const char* sheet : sheets) {
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split("<p>x</p>", QStringLiteral("<style>%1</style>").arg(sheet)));
        QFile css(out + "/book.css");
        ASSERT_TRUE(css.open(QIODevice::ReadOnly)) << sheet;
        const QString written = QString::fromUtf8(css.readAll());
        // The expected statements are the input's own minus every @import, so each other rule must
        // come out with the same text, once trimmed, in the same order.
        QStringList expected = Rules(sheet);
        expected.removeIf([](const QString& rule) { return rule.startsWith("@import"); });
        EXPECT_EQ(Rules(written), expected) << sheet;
        // Equal brace counts show that no dropped import took part of a neighbouring rule with it.
        EXPECT_EQ(written.count('{'), written.count('}')) << written.toStdString();
    }
}

TEST_F(Reflow, BookStyleKeepsNothingRemote)
{
    // What a CSS parser reads as a reference (after its escapes, in every
    // function that takes one) names a file of the book, or its declaration
    // goes; imports, scripts and bindings go whatever they name.
    struct Case {
        const char* name;
        const char* rule;
        const char* written; // what is left of it
    };
    // A declaration whose reference is not a file of the book goes, and the rest of its rule
    // stays. So "color: navy;" survives the image-set beside it, while a rule left with nothing,
    // such as the escaped url cases, goes whole. Imports go even when they name the book's
    // picture. Inside @media print only the import is cut, which leaves two spaces.
    const Case cases[] = {
        {"an import by string", "@import \"http://evil.example/a.css\";", ""},
        {"an import of a file of the book", "@import url(image00001.jpg);", ""},
        {"an import inside a media block", "@media print { @import url(http://evil.example/a.css); p { color: navy } }",
         "@media print {  p { color: navy } }"},
        {"a picture set", "p { color: navy; background: image-set(\"http://evil.example/a.png\" 1x); }",
         "p { color: navy; }"},
        {"a prefixed picture set",
         "p { background: -webkit-image-set(url(image00001.jpg) 1x, url(http://evil.example/a.png) 2x); }", ""},
        {"url with an escaped letter", "p { background: u\\72 l(http://evil.example/a.png); }", ""},
        {"url with an escaped first letter", "p { background: \\75 rl(http://evil.example/a.png); }", ""},
        {"escapes inside an unquoted url", "p { background: url(http\\:\\/\\/evil.example/a.png); }", ""},
        {"a comment inside url", "p { background: u/**/rl(http://evil.example/a.png); }", ""},
        {"a script", "p { color: navy; width: expression(alert(\"evil\")); }", "p { color: navy; }"},
        {"an escaped script", "p { width: expr\\65 ssion(alert(\"evil\")); }", ""},
        {"a behaviour even from the book", "p { behavior: url(image00001.jpg); }", ""},
        {"a binding", "p { -moz-b\\69nding: url(image00001.jpg#evil); }", ""},
        {"image()", "p { background: image(\"http://evil.example/a.png\"); }", ""},
        {"cross-fade()", "p { background: cross-fade(url(image00001.jpg), url(http://evil.example/a.png), 50%); }", ""},
        {"src()", "p { background: src(\"http://evil.example/a.png\"); }", ""},
        {"a remote font beside a local one",
         "@font-face { font-family: \"E\"; src: local(\"E\"), url(http://evil.example/e.ttf); }", ""},
        {"a remote namespace", "@namespace e url(http://evil.example/ns);", ""},
        {"a document rule for a site", "@-moz-document url(http://evil.example/) { p { color: navy } }", ""},
        {"a picture of the book stays", "p { background: url(image00001.jpg) no-repeat; }",
         "p { background: url(image00001.jpg) no-repeat; }"},
    };
    for (const Case& c : cases) {
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split("<p>x</p>", QStringLiteral("<style>%1 h1 { margin: 0; }</style>").arg(c.rule)));
        QFile css(out + "/book.css");
        ASSERT_TRUE(css.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(QString::fromUtf8(css.readAll()), QString(c.written) + " h1 { margin: 0; }") << c.name;
        // Only the kept background adds image00001.jpg to Pictures. A reference dropped with its
        // declaration, like the behaviour or the prefixed picture set, adds nothing.
        EXPECT_EQ(splitter.Pictures().contains("image00001.jpg"), std::string(c.name) == "a picture of the book stays")
            << c.name;
    }
}

TEST_F(Reflow, StyleAttributesKeepNothingRemote)
{
    // The same filters run on style attributes, where even url(image00001.jpg) goes; each of the
    // first seven cases keeps only "color: navy". In the last case, a semicolon inside a quoted
    // string, written as &quot;, stays part of its declaration.
    const std::pair<const char*, const char*> cases[] = {
        {"color: navy; background: image-set(&quot;http://evil.example/a.png&quot; 1x)", "color: navy"},
        {"color: navy; background: u\\72 l(http://evil.example/a.png)", "color: navy"},
        {"color: navy; background: \\75 rl(http://evil.example/a.png)", "color: navy"},
        {"color: navy; background: u/**/rl(http://evil.example/a.png)", "color: navy"},
        {"color: navy; width: expression(alert(1))", "color: navy"},
        {"color: navy; -moz-binding: u\\72 l(x.xml#b); behavior: u\\72 l(x.htc)", "color: navy"},
        {"color: navy; background: url(image00001.jpg)", "color: navy"},
        // A semicolon in a string does not end the declaration.
        {"font-family: &quot;a;b&quot;; color: navy", "font-family: &quot;a;b&quot;; color: navy"},
    };
    for (const auto& [style, kept] : cases) {
        splitter = ReflowSplitter();
        ASSERT_TRUE(Split(QStringLiteral("<p style=\"%1\">x</p>").arg(style)));
        // The kept declarations are written back with their quotes still escaped as &quot;.
        EXPECT_EQ(Part(0), QStringLiteral("<p style=\"%1\">x</p>").arg(kept)) << style;
    }
}

TEST_F(Reflow, CoverIsNotRepeatedInTheText)
{
    // A div with class m2h-cover around the picture makes it the cover and takes it out of the
    // text, and the picture is listed once.
    ASSERT_TRUE(
        Split("<div class=\"m2h-picture m2h-cover\"><img src=\"image00001.jpg\" alt=\"Cover\"/></div><p>x</p>"));
    EXPECT_EQ(splitter.CoverPicture(), "image00001.jpg");
    EXPECT_EQ(Part(0), "<p>x</p>");
    EXPECT_EQ(splitter.Pictures(), QStringList{"image00001.jpg"});
}

} // namespace
