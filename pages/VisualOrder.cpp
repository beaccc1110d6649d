#include "pages/VisualOrder.h"

#include <QList>
#include <algorithm>

namespace {

// A character beyond the BMP is read whole, never as two halves.
char32_t CodePointAt(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

qsizetype CodeLength(const QString& text, qsizetype i)
{
    return CodePointAt(text, i) > 0xFFFF ? 2 : 1;
}

QChar::Direction DirectionAt(const QString& text, qsizetype i)
{
    return QChar::direction(CodePointAt(text, i));
}

bool IsRightToLeftLetter(const QString& text, qsizetype i)
{
    // No right-to-left letter comes before Hebrew: most text is done here.
    if (text.at(i).unicode() < 0x0590)
        return false;
    const QChar::Direction d = DirectionAt(text, i);
    return d == QChar::DirR || d == QChar::DirAL;
}

bool IsMark(QChar c)
{
    const QChar::Category cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

bool IsDigit(const QString& text, qsizetype i)
{
    const QChar::Direction d = DirectionAt(text, i);
    return d == QChar::DirEN || d == QChar::DirAN;
}

bool IsOpener(QChar c)
{
    return c == u'(' || c == u'[';
}

bool IsCloser(QChar c)
{
    return c == u')' || c == u']';
}

// A character reference ("&amp;"), or 0.
qsizetype ReferenceLength(const QString& text, qsizetype i, qsizetype end)
{
    if (text.at(i) != u'&')
        return 0;
    const qsizetype semi = text.indexOf(u';', i);
    return semi > i && semi < end && semi - i <= 12 ? semi - i + 1 : 0;
}

// Anything but markup and left-to-right letters may stand inside a run:
// blanks, punctuation, numbers, marks and character references.
qsizetype StandInLength(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c == u'<' || c == u'>')
        return 0;
    if (const qsizetype n = ReferenceLength(text, i, text.size()))
        return n;
    return DirectionAt(text, i) == QChar::DirL ? 0 : CodeLength(text, i);
}

// Where the characters from `i` on reach a right-to-left letter, or where
// something that ends a run stops them (`reached` false).
struct Reach {
    bool reached = false;
    qsizetype at = 0;
};

Reach ReachRightToLeft(const QString& text, qsizetype i)
{
    while (i < text.size()) {
        if (IsRightToLeftLetter(text, i))
            return {true, i};
        const qsizetype n = StandInLength(text, i);
        if (n == 0)
            break;
        i += n;
    }
    return {false, i};
}

// The end of a number in brackets at `i` ("(1886–1973)"), or 0.
qsizetype BracketedNumberEnd(const QString& text, qsizetype i)
{
    if (!IsOpener(text.at(i)))
        return 0;
    bool digits = false;
    for (qsizetype j = i + 1; j < text.size(); ++j) {
        const QChar c = text.at(j);
        if (IsCloser(c))
            return digits ? j + 1 : 0;
        if (IsOpener(c) || c == u'<' || c.isLetter())
            return 0;
        digits = digits || IsDigit(text, j);
    }
    return 0;
}

// Where a run starts. A right-to-left phrase ends at the left of the page:
// an Arabic-Indic number, or a number in brackets, that stands just left of
// right-to-left text is the phrase's last word ("(1973–1886) דוד" for
// "דוד (1886–1973)"). A bare European number there stays with the
// left-to-right text, as the bidirectional algorithm reads it after
// left-to-right letters ("In 1948 דוד"); the page route cannot tell it from
// one that ended the phrase. `barren` is where the last look ahead that found
// no right-to-left letter stopped: nothing before it finds one either.
bool StartsRun(const QString& text, qsizetype i, qsizetype& barren)
{
    if (IsRightToLeftLetter(text, i))
        return true;
    const QChar c = text.at(i);
    if (IsMark(c))
        return i + 1 < text.size() && IsRightToLeftLetter(text, i + 1);
    qsizetype from = -1;
    if (DirectionAt(text, i) == QChar::DirAN)
        from = i;
    else if (const qsizetype end = BracketedNumberEnd(text, i))
        from = end;
    if (from < 0 || i < barren)
        return false;
    const Reach reach = ReachRightToLeft(text, from);
    if (!reach.reached)
        barren = reach.at;
    return reach.reached;
}

// The end of the run that starts at `i`: its last right-to-left letter, and
// an Arabic-Indic number just right of it (the number opened the phrase).
qsizetype RunEnd(const QString& text, qsizetype i)
{
    qsizetype end = i + 1;
    for (qsizetype j = i; j < text.size();) {
        if (IsRightToLeftLetter(text, j))
            end = j + CodeLength(text, j);
        const qsizetype n = StandInLength(text, j);
        if (n == 0)
            break;
        j += n;
    }
    for (qsizetype j = end; j < text.size();) {
        const QChar::Direction d = DirectionAt(text, j);
        if (d == QChar::DirEN)
            break;
        const qsizetype n = StandInLength(text, j);
        if (n == 0)
            break;
        j += n;
        if (d == QChar::DirAN)
            end = j;
    }
    return end;
}

// For each character of the run: whether a number there reads as an Arabic
// one, since the nearest letter to its right (before it in reading order) is
// Arabic; a number with no letter there opened the phrase and is Arabic-Indic.
QList<bool> ArabicContext(const QString& text, qsizetype start, qsizetype end)
{
    QList<bool> arabic(end - start);
    bool last = true;
    for (qsizetype j = end - 1; j >= start; --j) {
        const QChar::Direction d = DirectionAt(text, j);
        if (d == QChar::DirR)
            last = false;
        else if (d == QChar::DirAL)
            last = true;
        arabic[j - start] = last;
    }
    return arabic;
}

// A number keeps its order: its digits, one separator between two digits
// (a comma, point, colon or slash; for a European number also a plus or
// minus, as in "1948-1973"), and the signs that stick to a European number
// ("50%", "$5"). `i` is its first digit or sign.
qsizetype NumberLength(const QString& text, qsizetype i, qsizetype end, bool arabic)
{
    const auto joins = [&](qsizetype j) {
        const QChar::Direction d = DirectionAt(text, j);
        return d == QChar::DirCS || (!arabic && d == QChar::DirES);
    };
    qsizetype j = i;
    while (j < end && !arabic && DirectionAt(text, j) == QChar::DirET)
        ++j;
    while (j < end) {
        if (IsDigit(text, j))
            ++j;
        else if (j + 1 < end && j > i && IsDigit(text, j - 1) && joins(j) && IsDigit(text, j + 1))
            ++j;
        else
            break;
    }
    while (j < end && !arabic && DirectionAt(text, j) == QChar::DirET)
        ++j;
    return j - i;
}

// Length of the unit that starts at `i` and keeps its inner order: a
// character reference, a number, or a character with its combining marks.
qsizetype UnitLength(const QString& text, qsizetype i, qsizetype end, bool arabic)
{
    if (const qsizetype n = ReferenceLength(text, i, end))
        return n;
    if (IsDigit(text, i))
        return NumberLength(text, i, end, arabic || DirectionAt(text, i) == QChar::DirAN);
    // The tool writes a mark before its letter once the run is turned round.
    if (IsMark(text.at(i))) {
        qsizetype j = i + 1;
        while (j < end && IsMark(text.at(j)))
            ++j;
        if (j < end && !IsMark(text.at(j)))
            j += CodeLength(text, j);
        return std::min(j, end) - i;
    }
    return std::min(CodeLength(text, i), end - i);
}

QString Reversed(const QString& text, qsizetype start, qsizetype end)
{
    const QList<bool> arabic = ArabicContext(text, start, end);
    QList<QStringView> units;
    for (qsizetype i = start; i < end;) {
        qsizetype n = UnitLength(text, i, end, arabic[i - start]);
        if (DirectionAt(text, i) == QChar::DirET) {
            // Signs before a European number belong to it; others stand alone.
            qsizetype j = i;
            while (j < end && DirectionAt(text, j) == QChar::DirET)
                ++j;
            if (j < end && DirectionAt(text, j) == QChar::DirEN && !arabic[j - start]) {
                n = NumberLength(text, i, end, false);
            } else {
                for (; i < j; ++i)
                    units.append(QStringView(text).mid(i, 1));
                continue;
            }
        }
        units.append(QStringView(text).mid(i, n));
        i += n;
    }
    std::reverse(units.begin(), units.end());
    QString out;
    out.reserve(end - start);
    for (QStringView unit : units) {
        if (unit.size() == 1) {
            // The page shows a bracket as drawn, mirrored inside the run.
            out += unit.at(0).mirroredChar();
        } else if (IsMark(unit.at(0))) {
            // Marks then their letter: the letter goes first, the marks keep
            // their order.
            qsizetype marks = 0;
            while (marks < unit.size() && IsMark(unit.at(marks)))
                ++marks;
            out += unit.mid(marks);
            out += unit.first(marks);
        } else {
            out += unit;
        }
    }
    return out;
}

} // namespace

QString LogicalOrder(const QString& segment)
{
    const QChar* const chars = segment.constData();
    qsizetype probe = 0;
    while (probe < segment.size() && (chars[probe].unicode() < 0x0590 || !IsRightToLeftLetter(segment, probe)))
        ++probe;
    if (probe == segment.size())
        return segment;
    QString out;
    out.reserve(segment.size());
    qsizetype i = 0, barren = 0;
    while (i < segment.size()) {
        const QChar c = segment.at(i);
        if (c == u'<') {
            const qsizetype close = segment.indexOf(u'>', i);
            const qsizetype end = close < 0 ? segment.size() : close + 1;
            out += QStringView(segment).mid(i, end - i);
            i = end;
            continue;
        }
        if (!StartsRun(segment, i, barren)) {
            const qsizetype n = CodeLength(segment, i);
            out += QStringView(segment).mid(i, n);
            i += n;
            continue;
        }
        qsizetype first = i;
        qsizetype end = RunEnd(segment, i);
        // A bracket pair around right-to-left text belongs to the run: an
        // opener just before it, a closer just after it.
        const QStringView run = QStringView(segment).mid(first, end - first);
        const qsizetype open = run.count(u'(') + run.count(u'['), close = run.count(u')') + run.count(u']');
        if (close > open && first > 0 && IsOpener(segment.at(first - 1))) {
            out.chop(1);
            --first;
        } else if (open > close && end < segment.size() && IsCloser(segment.at(end))) {
            ++end;
        }
        out += Reversed(segment, first, end);
        i = end;
    }
    return out;
}
