/*
 * Writes the numbered part files one after another. The constructor opens the first part, and
 * StartPart closes any open part with the footer before it creates the next; Write appends to the
 * open part. Every text goes through WriteTranslated, which stores LF as CR LF but counts bytes
 * before that step, so partBytes leaves out the added carriage returns. A part whose file failed
 * to open still advances partCount and partBytes.
 */
#include "pages/HtmlWriter.h"

#include "epub/MetaValues.h"

const QString HtmlWriter::kPartHeader
    = QStringLiteral("<html  xmlns=\"http://www.w3.org/1999/xhtml\">\r\n"
                     "<head><meta http-equiv=\"Content-Type\" content=\"text/html;charset=UTF-8\"/><title></title>"
                     "<link href=\"stylesheet.css\" type=\"text/css\" rel=\"stylesheet\"/>\n</head><body>\n");
const QString HtmlWriter::kPartFooter = QStringLiteral("</body>\n</html>\n");

HtmlWriter::HtmlWriter(QString partFolder, QString partHeader, QString partFooter, int partLimit,
                       const QString& firstTitle)
    : partFolder(std::move(partFolder))
    , partHeader(std::move(partHeader))
    , partFooter(std::move(partFooter))
    , partLimit(partLimit)
{
    StartPart(firstTitle);
}

// An open part is left as it is: the splitter finishes its parts itself.
HtmlWriter::~HtmlWriter() = default;

QString HtmlWriter::PartPath()
{
    // The name uses the count before the increment, so the first call gives "part0.html" and
    // leaves partCount at 1.
    partName = QStringLiteral("part%1.html").arg(partCount);
    ++partCount;
    return partFolder + u'/' + partName;
}

QFile* HtmlWriter::StartPart(const QString& title)
{
    if (file)
        FinishPart();
    file = std::make_unique<QFile>(PartPath());
    // A part that cannot be created stays unopened: its texts are lost but
    // still counted, and the split goes on with the next part.
    file->open(QIODevice::ReadWrite | QIODevice::Truncate);
    QString header = partHeader;
    // The placeholder is filled only when XmlCharacters leaves some text, which is then
    // HTML-escaped: "A & B" becomes "A &amp; B".
    if (const QString text = XmlCharacters(title); !text.isEmpty())
        header.replace(QLatin1String("<title></title>"), QStringLiteral("<title>%1</title>").arg(text.toHtmlEscaped()));
    partBytes = WriteTranslated(header);
    return file.get();
}

void HtmlWriter::Write(const QString& text)
{
    partBytes += WriteTranslated(text);
}

void HtmlWriter::FinishPart()
{
    // A part that was never opened gets no footer, and the footer's bytes are never added to
    // partBytes.
    if (!file || !file->isOpen())
        return;
    WriteTranslated(partFooter);
    file->close();
}

int HtmlWriter::WriteTranslated(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (file && file->isOpen()) {
        QByteArray stored;
        // One extra byte per line feed makes room for the inserted CR: "a\nb" takes 3 bytes, is
        // stored as 4, and 3 is returned.
        stored.reserve(utf8.size() + utf8.count('\n'));
        for (char c : utf8) {
            if (c == '\n')
                stored.append('\r');
            stored.append(c);
        }
        file->write(stored);
    }
    return int(utf8.size());
}
