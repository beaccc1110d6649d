/*
 * Collects right-to-left passages from the renderer's line list, then from the pages in reading
 * order, and names the passages whose text no page gave back. Feed all the book lines first. Each
 * override's text is kept as a passage to name in any case. Each stretch around right-to-left
 * letters is kept once, in book order. AddPage gathers the pages' stretches into a found set,
 * cleaned by PlainLabel so tags and references play no part, and Lost walks the book's passages
 * against that set.
 */
#include "pages/ReadingOrderCheck.h"

#include "pages/SegmentText.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The Unicode left-to-right override, right-to-left override and pop directional formatting;
// Overrides cuts each override's span out of a line by them.
constexpr char16_t kLeftToRightOverride = 0x202D, kRightToLeftOverride = 0x202E, kPopDirection = 0x202C;

bool IsRightToLeftLetter(QChar::Direction d)
{
    return d == QChar::DirR || d == QChar::DirAL;
}

// The stretches of `text` around its right-to-left letters, out to the
// nearest left-to-right letters, blanks simplified. Direction controls and
// other invisible characters are left out; both sides are compared composed.
void AddStretches(QString text, QStringList& stretches)
{
    // No right-to-left letter comes before Hebrew: most lines end here.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x0590; }))
        return;
    // Format characters go before comparing, so direction marks, embeddings and isolates, which
    // the pages never hold, cannot make the two sides differ.
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    text = text.normalized(QString::NormalizationForm_C);
    const QList<uint> points = text.toUcs4();
    qsizetype i = 0;
    while (i < points.size()) {
        if (!IsRightToLeftLetter(QChar::direction(points[i]))) {
            ++i;
            continue;
        }
        // Example: in "In 1948 דוד said" the stretch runs back over the blanks and the number to
        // the letter n and on to s, giving "1948 דוד" once simplified.
        qsizetype first = i;
        while (first > 0 && QChar::direction(points[first - 1]) != QChar::DirL)
            --first;
        qsizetype end = i + 1;
        while (end < points.size() && QChar::direction(points[end]) != QChar::DirL)
            ++end;
        const QString stretch
            = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + first, end - first)
                  .simplified();
        if (!stretch.isEmpty())
            stretches.append(stretch);
        // Going on from `end` keeps stretches apart: the next one cannot reach back past the
        // left-to-right letter standing there.
        i = end;
    }
}

// An override (to its end or the end of the line) as the reader sees it.
QStringList Overrides(QString& line)
{
    QStringList overrides;
    for (qsizetype at = 0; at < line.size(); ++at) {
        if (line.at(at) != kLeftToRightOverride && line.at(at) != kRightToLeftOverride)
            continue;
        qsizetype end = line.indexOf(QChar(kPopDirection), at + 1);
        if (end < 0)
            end = line.size();
        QString text = line.mid(at + 1, end - at - 1);
        text.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
        text = text.simplified();
        if (!text.isEmpty())
            overrides.append(text);
        // What stands around it is compared on its own.
        line.replace(at, end - at, QChar(u'\n'));
    }
    return overrides;
}

// The passage as a notice names it: without the blanks and plain
// punctuation at its edges (": " before a quote), shortened.
QString Shown(const QString& text)
{
    const auto edge = [](QChar c) {
        const QChar::Category cat = c.category();
        return c.isSpace() || cat == QChar::Punctuation_Other || cat == QChar::Punctuation_Dash;
    };
    qsizetype first = 0, end = text.size();
    while (first < end && edge(text.at(first)))
        ++first;
    while (end > first && edge(text.at(end - 1)))
        --end;
    // A passage made only of edge characters is shown whole rather than empty.
    QString shown = first < end ? text.mid(first, end - first) : text;
    if (shown.size() <= ReadingOrderCheck::kShownLength)
        return shown;
    // Example: a 70-unit passage keeps 60 units, or 59 when the 60th is the first half of a
    // surrogate pair, then gains an ellipsis.
    qsizetype cut = ReadingOrderCheck::kShownLength;
    if (shown.at(cut - 1).isHighSurrogate())
        --cut;
    return shown.left(cut).trimmed() + QChar(0x2026);
}

} // namespace

bool ReadingOrderCheck::ReadBookLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : file.readAll().split('\n'))
        AddBookLine(QString::fromUtf8(line));
    return true;
}

void ReadingOrderCheck::AddBookLine(const QString& line)
{
    QString rest = line;
    for (const QString& text : Overrides(rest))
        expected.append({text, true});
    QStringList stretches;
    for (const QString& piece : rest.split(u'\n'))
        AddStretches(piece, stretches);
    for (const QString& stretch : stretches) {
        if (!expectedTexts.contains(stretch))
            expected.append({stretch, false});
        expectedTexts.insert(stretch);
    }
}

void ReadingOrderCheck::AddPage(const QString& page)
{
    // Only stretches outside overrides are ever looked up in `found`, and overridden passages are
    // named whatever the pages hold, so with no such stretch the pages need not be read.
    if (expectedTexts.isEmpty())
        return;
    // Matches <br>, <br/> and <br /> in any case, so a page stretch never spans two lines, just as
    // a book stretch stays within its line.
    static const QRegularExpression lineEnd(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    QStringList stretches;
    for (const QString& line : page.split(lineEnd))
        AddStretches(PlainLabel(line), stretches);
    for (const QString& stretch : stretches)
        found.insert(stretch);
}

QStringList ReadingOrderCheck::Lost() const
{
    QStringList lost;
    QSet<QString> named;
    for (const Passage& passage : expected) {
        // Overridden passages are always named; others only when no page gave back the same
        // composed, simplified text.
        if (!passage.overridden && found.contains(passage.text))
            continue;
        const QString shown = Shown(passage.text);
        // Two passages that shorten to the same shown text are named once.
        if (!named.contains(shown))
            lost.append(shown);
        named.insert(shown);
    }
    return lost;
}
