/*
 * Lists and names the files of a book's content folder for its package document. ListFolder sorts
 * the entries with NaturalCompare. ListContentFiles filters that list and, as a side effect,
 * deletes intermediate HTML files from disk. SelectSpineFiles picks the XHTML documents out of the
 * list, and MakeItemId and ItemHref turn each name into a manifest id and href. Letter case is
 * folded with FoldAscii throughout, so comparisons ignore ASCII case only.
 */
#include "epub/ContentFiles.h"

#include "base/AsciiCase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>

namespace {

const QString kTitlePage = QStringLiteral("titlepage.html");

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Our own HTML files: the splitter's parts and the title page. A book whose
// stem they happen to begin with ("part.azw") must not lose them.
bool IsOwnDocument(const QString& name)
{
    if (name == kTitlePage)
        return true;
    if (!name.startsWith(QLatin1String("part")) || !name.endsWith(QLatin1String(".html")))
        return false;
    // mid(4, size - 9) drops the 4 characters of "part" and the 5 of ".html": "part12.html" gives
    // "12", while "part.html" gives an empty view and does not count.
    const QStringView digits = QStringView(name).mid(4, name.size() - 9);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), IsAsciiDigit);
}

bool IsXmlNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0xC0;
}

bool IsXmlNameChar(QChar c)
{
    return IsXmlNameStart(c) || IsAsciiDigit(c) || c == u'-' || c == u'.' || c.unicode() == 0xB7;
}

} // namespace

int NaturalCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    // Runs of digits are compared as whole numbers; every other character is compared one at a
    // time after folding ASCII case.
    while (i < a.size() && j < b.size()) {
        if (IsAsciiDigit(a.at(i)) && IsAsciiDigit(b.at(j))) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsAsciiDigit(a.at(ei)))
                ++ei;
            while (ej < b.size() && IsAsciiDigit(b.at(ej)))
                ++ej;
            qsizetype si = i, sj = j; // skip leading zeros
            // Zeros are skipped only while at least one digit remains, so "000" still counts as
            // "0".
            while (si + 1 < ei && a.at(si) == u'0')
                ++si;
            while (sj + 1 < ej && b.at(sj) == u'0')
                ++sj;
            // With leading zeros gone, the longer run is the bigger number. For "part10" against
            // "part2", 2 digits meet 1, so part2 comes first. Runs of equal length are then
            // compared digit by digit. No number is parsed, so runs of any length compare without
            // overflow.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = FoldAscii(a.at(i)), cb = FoldAscii(b.at(j));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one name runs out first, the shorter name sorts first.
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal but for case or leading zeros: still a fixed order.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QStringList ListFolder(const QString& folder)
{
    const QDir dir(folder);
    // Hidden and system entries are listed too; Unsorted leaves the order to the natural sort
    // below.
    QStringList names
        = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths.append(folder + u'/' + name);
    return paths;
}

QStringList ListContentFiles(const QString& contentFolder, const QString& stem)
{
    QStringList result;
    for (const QString& path : ListFolder(contentFolder)) {
        const QFileInfo info(path);
        // Only files belong to the book; the content folder has no subfolders.
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        // A file with the exact ".html" extension whose name begins with the stem is deleted from
        // disk and left out. For stem "part", "part3.html" stays because IsOwnDocument claims it,
        // but "part_a.html" goes.
        if (GetExtension(name) == QLatin1String(".html") && name.startsWith(stem) && !IsOwnDocument(name)) {
            QFile::remove(path);
            continue;
        }
        result.append(name);
    }
    return result;
}

QStringList SelectSpineFiles(const QStringList& names)
{
    QStringList result;
    for (const QString& name : names) {
        const QString lower = FoldAscii(name);
        if (lower.endsWith(QLatin1String(".html")) || lower.endsWith(QLatin1String(".xhtml")))
            result.append(name);
    }
    // Only the first name equal to the title page, ignoring ASCII case, moves to the front; the
    // rest keep their order.
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (FoldAscii(result.at(i)) == kTitlePage) {
            result.move(i, 0);
            break;
        }
    }
    return result;
}

QString StripExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString GetExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString MakeItemId(const QString& name, const QString& extension)
{
    const QString ext = FoldAscii(extension);
    QString id;
    if (ext == QLatin1String(".html") || ext == QLatin1String(".xhtml"))
        id = StripExtension(name);
    else if (ext == QLatin1String(".ncx"))
        return QStringLiteral("ncx");
    else
        id = QString(name).replace(u'.', u'-');
    // Ids are XML names: "My Book-1_1.jpg" or "1.png" must still give one.
    for (QChar& c : id) {
        // IsXmlNameChar accepts ASCII letters, digits, "_", "-", "." and everything from U+00C0
        // up; anything else becomes "_". "My Book-1_1.jpg" first becomes "My Book-1_1-jpg" and
        // then "My_Book-1_1-jpg".
        if (!IsXmlNameChar(c))
            c = u'_';
    }
    // A leading digit, dash or dot is kept and given a "_" before it: "1.png" gives "1-png" and
    // then "_1-png". An empty name gives "_".
    if (id.isEmpty() || !IsXmlNameStart(id.at(0)))
        id.prepend(u'_');
    return id;
}

QString ItemHref(const QString& name)
{
    // Letters, digits, "-._~", the sub-delimiters, ":" and "@" stay as written. "/", space, "#",
    // "%" and the UTF-8 bytes of non-ASCII characters are percent-encoded, so "my book.jpg"
    // becomes "my%20book.jpg".
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "-._~!$&'()*+,;=:@"));
}
