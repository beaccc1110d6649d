// The html2pdf launcher: metadata and outline survive, only the book's own
// folder is read, failures end with one clear line, mixed-direction text
// comes back.
#include "epub/MetaValues.h"
#include "pages/VisualOrder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Result of one child run; exitCode stays -1 when the child did not end normally, so a crash never
// reads as success or as any expected failure code.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun Exec(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Waits up to two minutes for the renderer; the exit code and both output streams are read
    // only after this wait.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QString Html2PdfTool()
{
    // The path of the tool under test is fixed at build time by the TAVISTEL_TOOL_DIR macro.
    return QStringLiteral(TAVISTEL_TOOL_DIR "/html2pdf");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A listening socket on the loopback that counts who knocked.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener()
    {
        // The socket is non-blocking, so Knocked() checks for a pending connection and returns at
        // once instead of waiting for one.
        fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 is left in the address, so the kernel picks a free port; getsockname below reads
        // back which one it chose.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    // True only if a connection is already queued; each call accepts and takes one queued
    // connection.
    bool Knocked() const { return accept(fd, nullptr, nullptr) >= 0; }
    ~Listener() { close(fd); }
};

} // namespace

TEST(Html2Pdf, KeepsMetadataAndOutlineAndReadsOnlyTheBookFolder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QDir().mkpath(root + "/book");
    ASSERT_TRUE(picture.save(root + "/book/in.png"));
    ASSERT_TRUE(picture.save(root + "/elsewhere.png"));
    Listener server;
    // Every remote URL in the book points at this listener, so any fetch the tool tries shows up
    // as a knock, even one that fails.
    const QByteArray web = "http://127.0.0.1:" + QByteArray::number(server.port);

    Write(root + "/book/book.html",
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>T\xc3\xa4st Book</title>"
          "<meta name=\"author\" content=\"Jane Writer\"><meta name=\"dcterms.created\" content=\"2021-03-04\">"
          "<link rel=\"stylesheet\" href=\""
              + web
              + "/style.css\"></head><body>"
                "<h1>Chapter One</h1><p>Text one.</p><img src=\"in.png\"><img src=\"../elsewhere.png\">"
                "<img src=\""
              + root.toUtf8() + "/elsewhere.png\"><img src=\"" + web
              + "/x.png\">"
                "<h1 style=\"page-break-before:always\">Chapter Two</h1><p>Text two.</p></body></html>");

    // Images are referenced four ways: inside the book folder, through a parent path, by absolute
    // path outside it, and over HTTP; the first one alone may be embedded.
    const ToolRun run = Exec(Html2PdfTool(), {root + "/book/book.html", root + "/out.pdf"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_FALSE(server.Knocked()) << "the launcher reached the network";

    const ToolRun info = Exec("pdfinfo", {"-isodates", root + "/out.pdf"});
    QMap<QByteArray, QByteArray> fields;
    // Splits each pdfinfo line at its first colon only, so values that contain colons stay whole;
    // for example "CreationDate:  2021-03-04T00:00:00Z" gives the key CreationDate and a trimmed
    // value.
    for (const QByteArray& line : info.out.split('\n'))
        if (const qsizetype colon = line.indexOf(':'); colon > 0)
            fields[line.left(colon)] = line.mid(colon + 1).trimmed();
    EXPECT_EQ(fields["Title"], QByteArray("T\xc3\xa4st Book")) << info.out.constData();
    EXPECT_EQ(fields["Author"], QByteArray("Jane Writer"));
    // Only the date prefix is checked, because the PDF may add a time and zone to a date-only
    // value.
    EXPECT_TRUE(fields["CreationDate"].startsWith("2021-03-04"));

    const ToolRun images = Exec("pdfimages", {"-list", root + "/out.pdf"});
    // pdfimages -list prints two header lines and then one line per image, so the newline count
    // minus 2 is the image count; 3 newlines mean one image.
    EXPECT_EQ(images.out.count("\n") - 2, 1) << "only the picture of the book's folder:\n" << images.out.constData();

    // The -i flag leaves out images; outline entries appear as links, so each heading must end a
    // link.
    const ToolRun html = Exec("pdftohtml", {"-q", "-stdout", "-i", root + "/out.pdf"});
    EXPECT_TRUE(html.out.contains(">Chapter One</a>")) << html.out.constData();
    EXPECT_TRUE(html.out.contains(">Chapter Two</a>"));
}

// The dates mobi2html writes reach the PDF with their time of day and zone.
TEST(Html2Pdf, TakesTheDateWithItsTime)
{
    QTemporaryDir dir;
    const struct {
        const char* created;
        const char* pdf; // as pdfinfo -isodates shows it
    } cases[] = {
        {"2023-03-06T18:06:57Z", "2023-03-06T18:06:57Z"},
        {"2023-03-06T18:06:57+01:00", "2023-03-06T18:06:57+01"},
        {"2023-03-06T18:06-05:30", "2023-03-06T18:06:00-05:30"},
    };
    // The same input and output paths are rewritten on every pass, so each case reads only its own
    // PDF.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created);
        Write(dir.path() + "/book.html",
              QByteArray("<html><head><title>T</title><meta name=\"dcterms.created\" content=\"") + c.created
                  + "\"></head><body><p>Text.</p></body></html>");
        const ToolRun run = Exec(Html2PdfTool(), {dir.path() + "/book.html", dir.path() + "/out.pdf"});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_FALSE(run.err.contains("Invalid date")) << run.err.constData();
        const QByteArray info = Exec("pdfinfo", {"-isodates", dir.path() + "/out.pdf"}).out;
        const qsizetype at = info.indexOf("CreationDate:");
        // 13 is the length of "CreationDate:", so the value starts right after the label; the
        // third case shows that missing seconds come back as :00.
        EXPECT_EQ(info.mid(at + 13).split('\n').value(0).trimmed(), QByteArray(c.pdf)) << info.constData();
    }
}

TEST(Html2Pdf, FailsWithOneLine)
{
    QTemporaryDir dir;
    Write(dir.path() + "/a.html", "<html><body>x</body></html>");
    // Three thousand nested divs push the parser past its depth limit; the test expects the
    // user-facing message instead of the interpreter's own error.
    Write(dir.path() + "/deep.html",
          "<html><body>" + QByteArray("<div>").repeated(3000) + "x" + QByteArray("</div>").repeated(3000)
              + "</body></html>");
    const struct {
        QStringList args;
        int code;
        QByteArray says;
    } cases[] = {
        {{dir.path() + "/missing.html", dir.path() + "/a.pdf"}, 1, "cannot read"},
        {{dir.path() + "/a.html", dir.path() + "/no/such/folder/a.pdf"}, 1, "cannot write"},
        {{dir.path() + "/a.html", dir.path() + "/b.pdf", dir.path() + "/no/such/folder/lines.txt"},
         1,
         "cannot write " + dir.path().toUtf8() + "/no/such/folder/lines.txt"},
        {{dir.path() + "/a.html"}, 2, "usage"},
        // In the user's words, not the interpreter's.
        {{dir.path() + "/deep.html", dir.path() + "/deep.pdf"}, 1, "nested too deeply"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Exec(Html2PdfTool(), c.args);
        EXPECT_EQ(run.exitCode, c.code) << c.says.constData();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.constData();
        // Every failure, including the usage error with exit code 2, must fit on exactly one line
        // of standard error.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.constData();
    }
    // The third case writes its PDF to a good path, but the line list cannot be written, so the
    // run must fail without leaving the PDF behind.
    EXPECT_FALSE(QFile::exists(dir.path() + "/b.pdf")) << "a PDF without its list of lines is not left";
}

// Mixed-direction lines through the real renderer and PDF-to-HTML tool: once
// in reading order, each line of the pages reads as the book has it. The
// style sheet gives every paragraph a first letter, as mobi2html's does.
TEST(Html2Pdf, MixedDirectionLinesComeBackAsTheBookHasThem)
{
    const char* const lines[] = {
        "x שלום (עולם) y",
        // Brackets drawn mirrored in a right-to-left phrase swap none later.
        "Plain (brackets) and [these] after it.",
        "“דוד בן-גוריון” opened the line.",
        "דוד opened it without quotes.",
        "(שלום) opened it in brackets.",
        "He said “דוד בן-גוריון” and left.",
        "Arabic: «مرحبا، بالعالم!» end.",
        "The years שנות 1948-1973 בארץ passed.",
    };
    QTemporaryDir dir;
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>"
                      "<style>::first-letter { float: none !important; }</style></head><body>";
    for (const char* line : lines)
        html += QByteArray("<p>") + line + "</p>";
    Write(dir.path() + "/book.html", html + "</body></html>");

    const ToolRun run = Exec(Html2PdfTool(), {dir.path() + "/book.html", dir.path() + "/book.pdf"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const ToolRun pages = Exec("pdftohtml", {"-q", "-stdout", "-i", dir.path() + "/book.pdf"});
    QStringList read;
    // Only lines ending in <br/> hold page text; all other pdftohtml output is markup around it.
    for (const QString& line : QString::fromUtf8(pages.out).split('\n')) {
        if (!line.endsWith("<br/>"))
            continue;
        QString text = line;
        // Non-breaking spaces become plain ones, so they can match the ordinary spaces in the
        // source lines.
        text.replace("&#160;", " ");
        // LogicalOrder runs while the tags are still in the text; the tags are stripped only after
        // it.
        text = LogicalOrder(text);
        text.remove(QRegularExpression("<[^>]*>"));
        // Entities are decoded last, so an escaped angle bracket in the text is not taken for a
        // tag by the regex above.
        read << DecodeHtmlEntities(text);
    }
    // Each source paragraph must come back as one whole line, so each one has to fit on a single
    // laid-out line.
    for (const char* line : lines)
        EXPECT_TRUE(read.contains(QString::fromUtf8(line))) << line << "\npages:\n" << read.join('\n').toStdString();
}

// With a third argument the launcher lists every laid-out line that holds
// right-to-left letters or an override, as the book has it; a <bdo> (which
// WeasyPrint does not lay out) stands between the controls it means.
TEST(Html2Pdf, ListsTheLinesThatHoldRightToLeftText)
{
    QTemporaryDir dir;
    Write(dir.path() + "/book.html",
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
          "<p>Only English here.</p><p>He said <i>“דוד</i> בן-גוריון” and left.</p>"
          "<p>A sign read \xE2\x80\xAD"
          "songs to love\xE2\x80\xAC backwards.</p>"
          "<p>It read <bdo dir=\"rtl\">songs</bdo> too.</p></body></html>");
    // The third argument asks for the list of right-to-left lines next to the PDF.
    const ToolRun run
        = Exec(Html2PdfTool(), {dir.path() + "/book.html", dir.path() + "/book.pdf", dir.path() + "/lines.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QFile list(dir.path() + "/lines.txt");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The English-only paragraph is left out, the explicit override and pop controls come back
    // unchanged, and the bdo element comes back wrapped in controls; the trailing empty string is
    // there because the file ends with a newline.
    EXPECT_EQ(QString::fromUtf8(list.readAll()).split('\n'),
              QStringList({QString::fromUtf8("He said “דוד בן-גוריון” and left."),
                           QString::fromUtf8("A sign read \u202Dsongs to love\u202C backwards."),
                           QString::fromUtf8("It read \u202Esongs\u202C too."), QString()}));
}
