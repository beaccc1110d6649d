#include "html/VisualOrder.h"

#include <QList>
#include <algorithm>

namespace {

bool IsRightToLeftLetter(char16_t c)
{
    return (c >= 0x05D0 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x08FF && !(c >= 0x0660 && c <= 0x0669))
        || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool IsMark(QChar c)
{
    const QChar::Category cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

bool IsDigit(QChar c)
{
    return c.isDigit();
}

// What may stand between two right-to-left letters of one run: anything that
// is neither a letter of another script nor markup.
bool CanStandInRun(QChar c)
{
    if (c == u'<' || c == u'>')
        return false;
    if (IsRightToLeftLetter(c.unicode()) || IsMark(c) || IsDigit(c))
        return true;
    return !c.isLetter();
}

QChar Mirrored(QChar c)
{
    switch (c.unicode()) {
    case u'(': return u')';
    case u')': return u'(';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'\u00AB': return u'\u00BB';
    case u'\u00BB': return u'\u00AB';
    default: return c;
    }
}

// Length of the unit that starts at `i` and keeps its inner order: a
// character reference, a number, or a character with its combining marks.
qsizetype UnitLength(const QString& text, qsizetype i, qsizetype end)
{
    if (text.at(i) == u'&') {
        const qsizetype semi = text.indexOf(u';', i);
        if (semi > i && semi < end && semi - i <= 12)
            return semi - i + 1;
    }
    qsizetype j = i + 1;
    if (IsDigit(text.at(i))) {
        while (j < end
               && (IsDigit(text.at(j))
                   || ((text.at(j) == u'.' || text.at(j) == u',') && j + 1 < end && IsDigit(text.at(j + 1)))))
            ++j;
        return j - i;
    }
    // The tool writes a mark before its letter once the run is turned round.
    if (IsMark(text.at(i))) {
        while (j < end && IsMark(text.at(j)))
            ++j;
        if (j < end && !IsMark(text.at(j)))
            ++j;
        return j - i;
    }
    return 1;
}

QString Reversed(const QString& text, qsizetype start, qsizetype end)
{
    QList<QStringView> units;
    for (qsizetype i = start; i < end;) {
        const qsizetype n = UnitLength(text, i, end);
        units.append(QStringView(text).mid(i, n));
        i += n;
    }
    std::reverse(units.begin(), units.end());
    QString out;
    out.reserve(end - start);
    for (QStringView unit : units) {
        if (unit.size() == 1) {
            out += Mirrored(unit.at(0));
        } else if (IsMark(unit.at(0))) {
            // Marks then their letter: the letter goes first, the marks keep
            // their order.
            out += unit.last();
            out += unit.chopped(1);
        } else {
            out += unit;
        }
    }
    return out;
}

} // namespace

QString LogicalOrder(const QString& segment)
{
    const auto hasRightToLeft
        = std::any_of(segment.begin(), segment.end(), [](QChar c) { return IsRightToLeftLetter(c.unicode()); });
    if (!hasRightToLeft)
        return segment;
    QString out;
    out.reserve(segment.size());
    qsizetype i = 0;
    while (i < segment.size()) {
        const QChar c = segment.at(i);
        if (c == u'<') {
            const qsizetype close = segment.indexOf(u'>', i);
            const qsizetype end = close < 0 ? segment.size() : close + 1;
            out += QStringView(segment).mid(i, end - i);
            i = end;
            continue;
        }
        if (!IsRightToLeftLetter(c.unicode())
            && !(IsMark(c) && i + 1 < segment.size() && IsRightToLeftLetter(segment.at(i + 1).unicode()))) {
            out += c;
            ++i;
            continue;
        }
        // The run reaches the last right-to-left letter before a character
        // that cannot stand in it; a character reference counts as one mark.
        qsizetype last = i;
        for (qsizetype j = i; j < segment.size();) {
            if (segment.at(j) == u'&') {
                const qsizetype n = UnitLength(segment, j, segment.size());
                if (n > 1) {
                    j += n;
                    continue;
                }
            }
            if (!CanStandInRun(segment.at(j)))
                break;
            if (IsRightToLeftLetter(segment.at(j).unicode()))
                last = j;
            ++j;
        }
        // A bracket pair around right-to-left text belongs to the run: an
        // opener just before it, a closer just after it.
        qsizetype first = i;
        const QStringView run = QStringView(segment).mid(i, last + 1 - i);
        const qsizetype open = run.count(u'(') + run.count(u'['), close = run.count(u')') + run.count(u']');
        if (close > open && first > 0 && (segment.at(first - 1) == u'(' || segment.at(first - 1) == u'[')) {
            out.chop(1);
            --first;
        } else if (open > close && last + 1 < segment.size()
                   && (segment.at(last + 1) == u')' || segment.at(last + 1) == u']')) {
            ++last;
        }
        out += Reversed(segment, first, last + 1);
        i = last + 1;
    }
    return out;
}
