/*
 * Prepares the fixed files of a book: it locates the template folder, copies its files into the
 * book tree, builds the placeholder table from the book's metadata, chooses the cover content and
 * writes titlepage.html with every placeholder replaced. The table is the shared state.
 * BuildSubstitutions must come first, PrepareCover reads its title and author to build
 * "##Cover##", and WriteTitlePage consumes the finished table. The title page is always built from
 * the template folder's copy, overwriting the one CopyTemplateFiles placed.
 */
#include "epub/TitlePage.h"

#include "base/Paths.h"
#include "base/TextCodec.h"
#include "epub/BookIdentifier.h"
#include "epub/MetaData.h"
#include "epub/MetaValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// A missing source returns false and leaves the destination untouched; an existing destination is
// removed first because QFile::copy does not overwrite.
bool CopyOver(const QString& from, const QString& to)
{
    if (!QFileInfo::exists(from))
        return false;
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A file name as it may stand in an XHTML attribute: a URI path segment, with
// the characters XML reserves escaped as well.
QString AttributeUri(const QString& fileName)
{
    // Everything but letters, digits, the unreserved marks and the listed sub-delimiters, ':' and
    // '@' is percent-encoded, non-ASCII as UTF-8 bytes; e.g. "my cover-1_1.jpg" becomes
    // "my%20cover-1_1.jpg".
    return QString::fromLatin1(QUrl::toPercentEncoding(fileName, "-._~!$'()*+,;=:@")).toHtmlEscaped();
}

} // namespace

QString TemplateFolder()
{
    // The folder name is appended without a separator, so the path is right only when ToolFolder's
    // result ends in one.
    return ToolFolder() + QStringLiteral("Template");
}

QString TemplatePath(const QString& fileName)
{
    return JoinPath(TemplateFolder(), fileName);
}

QStringList TemplateFileNames()
{
    return {QStringLiteral("container.xml"),  QStringLiteral("mimetype"),      QStringLiteral("oebps.opf"),
            QStringLiteral("stylesheet.css"), QStringLiteral("titlepage.css"), QStringLiteral("titlepage.html")};
}

void CopyTemplateFiles(const QString& contentFolder)
{
    // META-INF lies beside the content folder, where container.xml must sit; it is created first
    // because QFile::copy makes no folders.
    QDir().mkpath(JoinPath(contentFolder, QStringLiteral("../META-INF")));
    CopyOver(TemplatePath(QStringLiteral("container.xml")),
             JoinPath(contentFolder, QStringLiteral("../META-INF/container.xml")));
    CopyOver(TemplatePath(QStringLiteral("mimetype")), JoinPath(contentFolder, QStringLiteral("../mimetype")));
    // The package document, style sheets and title page go into the content folder itself; a
    // template missing from the folder is skipped by CopyOver.
    for (const char* name : {"stylesheet.css", "titlepage.css", "titlepage.html", "oebps.opf"})
        CopyOver(TemplatePath(QLatin1String(name)), JoinPath(contentFolder, QLatin1String(name)));
}

SubstitutionTable BuildSubstitutions(const MetaData& metadata, const QString& identifier)
{
    SubstitutionTable table;
    // Values go in as the metadata holds them, character references included; only the language is
    // normalised, by PackageLanguage.
    table.insert(QStringLiteral("##Author##"), metadata.author);
    table.insert(QStringLiteral("##Title##"), metadata.title);
    table.insert(QStringLiteral("##Date##"), metadata.date);
    table.insert(QStringLiteral("##UUID##"), identifier);
    table.insert(QStringLiteral("##Language##"), PackageLanguage(metadata.language));
    return table;
}

SubstitutionTable BuildSubstitutions(const MetaData& metadata)
{
    // Each call makes a new identifier, so the NCX must take its identifier from this table's
    // "##UUID##" and not from a second call.
    return BuildSubstitutions(metadata, MakeBookIdentifier());
}

QStringList FindFilesContaining(const QString& folder, const QString& text)
{
    QStringList result;
    const QDir dir(folder);
    // Hidden and system files are included, and the names come sorted.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // Only the name counts: the working folder's own path may hold the text.
        if (name.contains(text))
            result.append(folder + u'/' + name);
    }
    return result;
}

QString FirstPageCover(const QString& contentFolder)
{
    const QStringList found = FindFilesContaining(contentFolder, QStringLiteral("-1_1."));
    // A lone match such as "book-1_1.jpg" is returned; two, e.g. "book-1_1.jpg" and
    // "book-1_1.png", give empty, since neither can be preferred.
    return found.size() == 1 ? FileNameOf(found.first()) : QString();
}

void PrepareCover(const QString& contentFolder, SubstitutionTable& table)
{
    PrepareCover(table, FirstPageCover(contentFolder));
}

void PrepareCover(SubstitutionTable& table, const QString& coverFile)
{
    if (!coverFile.isEmpty()) {
        // Only "%s" is replaced, so the "%" of "100%" stays as it is.
        QString img = QStringLiteral("<img src=\"%s\" alt=\"cover\" style=\"height: 100%\"/>");
        img.replace(QLatin1String("%s"), AttributeUri(coverFile));
        table.insert(QStringLiteral("##Cover##"), img);
        return;
    }
    // The values come from the HTML source, references already written as such.
    // A book without an author gets no empty author line.
    const QString author = table.value(QStringLiteral("##Author##"));
    QString block = QStringLiteral("            <div id=\"titlepage\">\n"
                                   "               <h1 class=\"part-title\">%1</h1>\n"
                                   "               <h3 class=\"title-break\">***</h3>\n")
                        .arg(table.value(QStringLiteral("##Title##")));
    if (!author.trimmed().isEmpty())
        block += QStringLiteral("               <h3 class=\"author\">%1</h3>\n").arg(author);
    block += QStringLiteral("            </div>");
    table.insert(QStringLiteral("##Cover##"), block);
}

QString ReplacePlaceholders(const QString& text, const SubstitutionTable& table)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    // Only positions holding '#' are tried; the table is walked in key order, the first key
    // matching there wins, its value is copied and the key skipped, so values are never rescanned.
    // E.g. "<h1>##Title##</h1>" with "##Title##" mapped to "A ##Date##" yields "<h1>A
    // ##Date##</h1>".
    while (i < text.size()) {
        bool replaced = false;
        if (text.at(i) == u'#') {
            for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
                // An empty key would match at every '#' without advancing i and loop forever, so
                // such keys are passed over.
                if (!it.key().isEmpty() && QStringView(text).mid(i).startsWith(it.key())) {
                    out += it.value();
                    i += it.key().size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text.at(i++);
    }
    return out;
}

bool WriteTitlePage(const SubstitutionTable& table, const QString& contentFolder)
{
    QFile in(TemplatePath(QStringLiteral("titlepage.html")));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    // The template is ours and UTF-8; a hand-edited Latin-1 one still reads.
    const QString text = Utf8OrLatin1(bytes);
    // nullopt when the text cannot be encoded; nothing is written then.
    const std::optional<QByteArray> page = WideToUtf8(ReplacePlaceholders(text, table));
    if (!page)
        return false;
    QFile out(JoinPath(contentFolder, QStringLiteral("titlepage.html")));
    // Truncate keeps a longer copied template from leaving a tail after the new page.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only when every byte was written and the flush succeeded.
    return out.write(*page) == page->size() && out.flush();
}
