#include "pages/HtmlSplitter.h"

#include "base/AsciiCase.h"
#include "base/Paths.h"
#include "base/TextCodec.h"
#include "epub/NcxCreator.h"
#include "pages/ReadingOrderCheck.h"
#include "pages/SegmentText.h"
#include "pages/VisualOrder.h"
#include "pages/XhtmlRepair.h"
#include "search/PatternSearch.h"
#include "search/PatternSearcher.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

namespace {

const QString kBreak = QStringLiteral("<br/>");

// Leading "<a ...></a>" of a segment, used by the page rules.
int LeadingEmptyAnchorLength(const QString& segment)
{
    const MatchResult match
        = FindFirst(segment, SearchPattern{QStringLiteral("<a.*?></a>"), PatternIgnoreCase | PatternDropLineFeeds}, 0);
    return match.found && match.position == 0 ? match.length : 0;
}

bool MatchesAtStart(const QString& text, const QString& pattern)
{
    if (text.isEmpty())
        return false;
    const MatchResult match = FindFirst(text, SearchPattern{pattern, PatternIgnoreCase}, 0);
    return match.found && match.position == 0;
}

// The segment without its <img> tags whose src is `file`.
QString RemovePicture(QString segment, const QString& file)
{
    const QString src = QStringLiteral("src=\"") + file + u'"';
    for (qsizetype at = segment.indexOf(QLatin1String("<img")); at >= 0;
         at = segment.indexOf(QLatin1String("<img"), at)) {
        const qsizetype close = segment.indexOf(u'>', at);
        if (close < 0)
            break;
        if (QStringView(segment).mid(at, close - at).contains(src))
            segment.remove(at, close + 1 - at);
        else
            at = close;
    }
    return segment;
}

// True when the value was not in the set yet.
bool Insert(QSet<QString>& set, const QString& value)
{
    const qsizetype before = set.size();
    set.insert(value);
    return set.size() > before;
}

bool RuleEnabled(const std::unique_ptr<HeadingPattern>& rule)
{
    return rule && rule->enabled && !rule->pattern.isEmpty();
}

} // namespace

HtmlSplitter::HtmlSplitter()
    : outlineMarker(QStringLiteral("<a name=\"outline\"></a><h1>document outline</h1>"))
    , bodyPattern(QStringLiteral("<body(.|\n)*?>"))
    , separatorPattern(QStringLiteral("<hr(.|\n)*?>"))
    // Text, breaks and anchors may not stand directly in an XHTML body: the
    // content of every part sits in one block.
    , partHeader(HtmlWriter::kPartHeader + QStringLiteral("<div>\n"))
    , partFooter(QStringLiteral("</div>\n") + HtmlWriter::kPartFooter)
{
}

HtmlSplitter::~HtmlSplitter() = default;

void HtmlSplitter::SetBookInfo(QString title, QString author, QString identifier)
{
    bookTitle = std::move(title);
    bookAuthor = std::move(author);
    bookIdentifier = std::move(identifier);
}

void HtmlSplitter::Split(const ConversionOptions& bookOptions)
{
    options = &bookOptions;
    anchorMap.clear();
    usedIds.clear();
    navEntries.clear();
    partsWritten = 0;
    segmentsSeen = 0;

    QFile input(options->htmlPath);
    const bool readable = input.open(QIODevice::ReadOnly);
    partFolder = readable ? ParentFolder(options->htmlPath) : options->htmlPath;
    if (partFolder.isEmpty())
        partFolder = QStringLiteral(".");
    pageFileName = FileNameOf(options->htmlPath);

    outline.clear();
    outlineByPage.clear();
    if (readable)
        LoadOutline(options->htmlPath);

    PatternSearcher searcher(&input);
    if (readable)
        searcher.FindNext(bodyPattern); // the head is not written
    QString header = partHeader;
    if (!bookLanguage.isEmpty())
        header.replace(QLatin1String("<html "),
                       QStringLiteral("<html xml:lang=\"%1\" ").arg(bookLanguage.toHtmlEscaped()));
    writer = std::make_unique<HtmlWriter>(partFolder, header, partFooter, options->partSizeLimit, bookTitle);

    QString chapter = bookTitle; // the title of the last entry started
    int pagesInPart = 0;
    for (ScanResult r = searcher.FindNext(separatorPattern); readable && !r.atEnd;
         r = searcher.FindNext(separatorPattern)) {
        QStringList anchors;
        QList<QPair<int, QString>> marked;
        const QString s = ProcessSegment(r.before, anchors, marked);
        if (s.isEmpty())
            continue;
        // A part that is half full ends before a page where a chapter
        // starts, so that parts begin at chapters; never past the limit.
        const bool chapterPage = pagesInPart > 0 && !anchors.isEmpty() && outlineByPage.contains(anchors.first())
            && writer->partBytes >= writer->partLimit / 2;
        // The entries that start on this page, found on a line of it or not.
        const auto starting = anchors.isEmpty() ? outlineByPage.constEnd() : outlineByPage.constFind(anchors.first());
        if (writer->partBytes + s.size() >= writer->partLimit || chapterPage) {
            writer->StartPart(starting == outlineByPage.constEnd() ? chapter : outline[starting->first()].label);
            pagesInPart = 0;
        }
        if (starting != outlineByPage.constEnd())
            chapter = outline[starting->last()].label;
        ++pagesInPart;
        for (const QString& name : anchors)
            anchorMap.insert(name, writer->partName + u'#' + AnchorId(name));
        for (const auto& [entry, id] : marked)
            outline[entry].landed = writer->partName + u'#' + id;
        writer->Write(s);
    }
    writer->FinishPart();
    partsWritten = writer->partCount;
    writer.reset();
    input.close();

    RewriteLinks();
    WriteNavigation();
}

QString HtmlSplitter::ProcessSegment(const QString& segment, QStringList& anchors, QList<QPair<int, QString>>& marked)
{
    QString s = RemoveLineFeeds(segment);
    if (IsOutline(s)) {
        BuildToc(s);
        return {};
    }
    // The page rules find lines by their line feeds: they see the page as the
    // tool wrote it.
    const QString ruled = ApplyPageRules(segment);
    if (ruled.size() != segment.size())
        s = RemoveLineFeeds(ruled);
    s.replace(QLatin1String("<A "), QLatin1String("<a "));
    s.replace(QLatin1String("<IMG "), QLatin1String("<img "));
    if (segmentsSeen++ == 0 && !coverPicture.isEmpty())
        s = RemovePicture(s, coverPicture);
    // The tool writes every space as a no-break space.
    s.replace(QLatin1String("&#160;"), QLatin1String(" "));
    s = LogicalOrder(s);
    if (readingOrder)
        readingOrder->AddPage(s);
    s = MarkTocLines(s, marked);
    s = RewriteAnchors(s, anchors);
    s = AddImageAlt(s);
    s = EnsureTrailingBreak(s);
    // Last: the steps above work on the tool's own spelling of the tags.
    return s.isEmpty() ? s : RepairXhtml(s);
}

bool HtmlSplitter::IsOutline(const QString& segment) const
{
    if (segment.size() < outlineMarker.size())
        return false;
    return FoldAscii(segment.left(outlineMarker.size())) == outlineMarker;
}

// The page header at the top of a page and the page number at its end, as
// the options' two patterns describe them, are removed. Lines are found by
// their line feeds; a segment without any is left as it is.
QString HtmlSplitter::ApplyPageRules(QString s) const
{
    if (!options || !s.contains(u'\n'))
        return s;
    if (RuleEnabled(options->headingPattern)) {
        qsizetype pos = LeadingEmptyAnchorLength(s);
        if (s.size() - pos >= 6 && s.mid(pos, 4).compare(QLatin1String("<img"), Qt::CaseInsensitive) == 0) {
            const qsizetype lineFeed = s.indexOf(u'\n', pos);
            pos = lineFeed < 0 ? 0 : lineFeed + 1;
        }
        // The text up to and including the headingLines-th following line feed.
        qsizetype end = pos - 1;
        for (int line = 0; line < options->headingPattern->headingLines && end != -1; ++line)
            end = s.indexOf(u'\n', end + 1);
        if (end >= pos && MatchesAtStart(s.mid(pos, end + 1 - pos), options->headingPattern->pattern))
            s.remove(pos, end + 1 - pos);
    }
    if (RuleEnabled(options->numberPattern) && s.size() > 1) {
        const qsizetype lineFeed = s.lastIndexOf(u'\n', s.size() - 2);
        if (lineFeed >= 0 && MatchesAtStart(s.mid(lineFeed + 1), options->numberPattern->pattern))
            s.truncate(lineFeed + 1);
    }
    return s;
}

// "<a name=X>" becomes "<a id=\"pX\">" (quotes around X dropped); X is
// recorded for the anchor map. A name met before in the book keeps no id,
// since ids must be unique.
QString HtmlSplitter::RewriteAnchors(const QString& segment, QStringList& anchors)
{
    static const QString kOpen = QStringLiteral("<a name=");
    qsizetype at = segment.indexOf(kOpen);
    if (at < 0)
        return segment;
    QString result;
    result.reserve(segment.size() + 16);
    qsizetype done = 0;
    while (at >= 0) {
        const qsizetype close = segment.indexOf(u'>', at + kOpen.size());
        if (close < 0)
            break;
        QString name = segment.mid(at + kOpen.size(), close - at - kOpen.size()).trimmed();
        if (name.endsWith(u'/'))
            name.chop(1);
        while (name.size() >= 1 && (name.front() == u'"' || name.front() == u'\''))
            name.remove(0, 1);
        while (name.size() >= 1 && (name.back() == u'"' || name.back() == u'\''))
            name.chop(1);
        result += QStringView(segment).mid(done, at - done);
        const QString id = AnchorId(name);
        if (name.isEmpty() || usedIds.contains(id)) {
            result += QStringLiteral("<a>");
        } else {
            usedIds.insert(id);
            anchors.append(name);
            result += QStringLiteral("<a id=\"") + id + QStringLiteral("\">");
        }
        done = close + 1;
        at = segment.indexOf(kOpen, done);
    }
    result += QStringView(segment).mid(done);
    return result;
}

QList<HtmlSplitter::OutlineEntry> HtmlSplitter::ParseOutline(const QString& segment)
{
    QList<OutlineEntry> entries;
    // The tool writes its links in lower case: the search ignores case.
    const SearchPattern links{QStringLiteral("<A href=(?<href>.*?)>(?<title>.*?)</A>"), PatternIgnoreCase};
    int depth = 0;
    qsizetype scanned = 0;
    for (const MatchResult& match : FindAll(segment, links)) {
        // The outline nests lists: its depth is the lists opened and not
        // closed before the link.
        const QStringView before = QStringView(segment).mid(scanned, match.position - scanned);
        depth += int(before.count(u"<ul", Qt::CaseInsensitive) - before.count(u"</ul", Qt::CaseInsensitive));
        scanned = match.position;
        OutlineEntry entry;
        entry.label = PlainLabel(match.Value(QStringLiteral("title")));
        entry.href = match.Value(QStringLiteral("href"));
        while (entry.href.endsWith(u'"'))
            entry.href.chop(1);
        while (entry.href.startsWith(u'"'))
            entry.href.remove(0, 1);
        const QStringList pieces = SplitText(entry.href, QStringLiteral("#"));
        if (pieces.size() == 2)
            entry.page = pieces[1];
        // Past a depth no book needs, entries stay at that depth: the writer
        // of the navigation map recurses.
        entry.level = std::clamp(depth, 1, kMaxOutlineLevel);
        entries.append(entry);
    }
    return entries;
}

// The outline stands after the last page: it is read from the file's end
// first, so that each page knows the entries that start on it.
void HtmlSplitter::LoadOutline(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 size = file.size();
    for (qint64 tail = 1 << 16;; tail *= 4) {
        const qint64 from = std::max<qint64>(0, size - tail);
        if (!file.seek(from))
            return;
        const QString text = DecodeToolText(file.read(size - from));
        const qsizetype at = text.lastIndexOf(QLatin1String("<a name=\"outline\">"), -1, Qt::CaseInsensitive);
        if (at >= 0) {
            outline = ParseOutline(RemoveLineFeeds(text.mid(at)));
            break;
        }
        if (from == 0)
            return;
    }
    for (int i = 0; i < outline.size(); ++i) {
        if (IsTextTitle(outline[i].label) && !outline[i].page.isEmpty())
            outlineByPage[outline[i].page].append(i);
    }
}

// On a page where entries of the outline start, the line that begins with
// an entry's label becomes a heading of the entry's level with an anchor of
// its own; `marked` receives (entry, anchor id). Lines are "<br/>"-separated.
QString HtmlSplitter::MarkTocLines(const QString& segment, QList<QPair<int, QString>>& marked)
{
    static const QString kOpen = QStringLiteral("<a name=");
    const qsizetype open = segment.indexOf(kOpen);
    if (open < 0 || outlineByPage.isEmpty())
        return segment;
    const qsizetype close = segment.indexOf(u'>', open);
    QString page = segment.mid(open + kOpen.size(), close - open - kOpen.size()).trimmed();
    page.remove(u'"');
    page.remove(u'\'');
    const auto entries = outlineByPage.constFind(page);
    if (entries == outlineByPage.constEnd())
        return segment;

    QList<qsizetype> starts{0};
    for (qsizetype at = segment.indexOf(kBreak); at >= 0; at = segment.indexOf(kBreak, at + kBreak.size()))
        starts.append(at + kBreak.size());
    QHash<int, int> headingAt; // line -> entry
    int line = 0;
    for (const int entry : *entries) {
        const QString label = outline[entry].label;
        for (int k = line; k < starts.size(); ++k) {
            const qsizetype end = segment.indexOf(kBreak, starts[k]);
            const QString text = PlainLabel(segment.mid(starts[k], (end < 0 ? segment.size() : end) - starts[k]));
            if (text.isEmpty())
                continue;
            if (text.startsWith(label) || (label.startsWith(text) && text.size() >= 4)) {
                headingAt.insert(k, entry);
                line = k + 1;
                break;
            }
        }
    }
    if (headingAt.isEmpty())
        return segment;
    QString out;
    out.reserve(segment.size() + 64 * headingAt.size());
    for (int k = 0; k < starts.size(); ++k) {
        const qsizetype end = segment.indexOf(kBreak, starts[k]);
        const qsizetype stop = end < 0 ? segment.size() : end;
        const QStringView text = QStringView(segment).mid(starts[k], stop - starts[k]);
        const auto heading = headingAt.constFind(k);
        if (heading == headingAt.constEnd()) {
            out += text;
            if (end >= 0)
                out += kBreak;
            continue;
        }
        const QString id = QStringLiteral("toc%1").arg(*heading + 1);
        const QString tag = QStringLiteral("h%1").arg(std::min(outline[*heading].level, 6));
        marked.append({*heading, id});
        // The page's own anchor stays in front of the heading.
        qsizetype lead = 0;
        if (text.startsWith(kOpen)) {
            const qsizetype anchorEnd = text.indexOf(QLatin1String("</a>"));
            if (anchorEnd >= 0)
                lead = anchorEnd + 4;
        }
        out += text.left(lead);
        out += u'<' + tag + QStringLiteral("><a id=\"") + id + QStringLiteral("\"></a>");
        out += text.mid(lead);
        out += QStringLiteral("</") + tag + u'>';
    }
    return out;
}

void HtmlSplitter::BuildToc(const QString& segment)
{
    // A later outline replaces an earlier one.
    navEntries.clear();
    const QList<OutlineEntry> entries = ParseOutline(segment);
    QSet<QString> seen;
    for (int i = 0; i < entries.size(); ++i) {
        const OutlineEntry& entry = entries[i];
        if (!IsTextTitle(entry.label))
            continue;
        // An entry whose line was found lands on it; the others on their page.
        const bool same = i < outline.size() && outline[i].href == entry.href && outline[i].label == entry.label;
        const QString target = same && !outline[i].landed.isEmpty() ? outline[i].landed : ResolveTocTarget(entry.href);
        // A target outside the parts would point at the deleted page file; the
        // same label for the same page says nothing new.
        if (target.isEmpty() || !Insert(seen, entry.label + u'\n' + entry.href))
            continue;
        navEntries.append({entry.level, entry.label, target});
    }
}

// "books.html#5" -> the part and id where anchor 5 landed; empty when the
// link names no recorded anchor.
QString HtmlSplitter::ResolveTocTarget(const QString& href) const
{
    const QStringList pieces = SplitText(href, QStringLiteral("#"));
    if (pieces.size() != 2)
        return {};
    return anchorMap.value(pieces[1]);
}

// The tool's internal links name the page file, which does not ship: point
// them at the part and anchor each page landed in, and unlink the rest.
void HtmlSplitter::RewriteLinks()
{
    static const QByteArray kHref = " href=\"";
    for (int i = 0; i < partsWritten; ++i) {
        const QString path = partFolder + QStringLiteral("/part%1.html").arg(i);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = in.readAll();
        in.close();
        QByteArray out;
        qsizetype done = 0;
        bool changed = false;
        for (qsizetype at = text.indexOf(kHref); at >= 0; at = text.indexOf(kHref, done)) {
            const qsizetype start = at + kHref.size();
            const qsizetype end = text.indexOf('"', start);
            if (end < 0)
                break;
            const QByteArray value = text.mid(start, end - start);
            const qsizetype hash = value.indexOf('#');
            const QString file = hash < 0 ? QString() : QUrl::fromPercentEncoding(value.left(hash));
            if (hash < 0 || (!file.isEmpty() && file != pageFileName)) {
                out.append(text.constData() + done, end + 1 - done);
                done = end + 1;
                continue;
            }
            const QString target = anchorMap.value(QString::fromUtf8(value.mid(hash + 1)));
            out.append(text.constData() + done, at - done);
            changed = true;
            if (!target.isEmpty())
                out += kHref + target.toUtf8() + '"';
            done = end + 1;
        }
        if (!changed)
            continue;
        out.append(text.constData() + done, text.size() - done);
        // A plain rewrite: the part is an intermediate file, and syncing
        // every part to disk would cost more than the split itself.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(out);
    }
}

void HtmlSplitter::WriteNavigation()
{
    NcxCreator ncx(bookTitle, bookAuthor, bookIdentifier);
    ncx.AddNavPoints(navEntries);
    ncx.AddStartWhenEmpty(QStringLiteral("part0.html"));
    ncx.Save(partFolder + QStringLiteral("/oebps.ncx"));
}
