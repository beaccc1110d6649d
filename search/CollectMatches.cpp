/*
 * Finds each distinct match of a regex in a text, scanning on from where the previous match ended.
 */
#include "search/CollectMatches.h"

#include "base/AsciiCase.h"
#include "search/Regex.h"

#include <QSet>

bool CollectMatches(const QString& expression, const QString& text, bool firstOnly, bool caseSensitive,
                    QStringList& texts, QList<int>& positions, QList<int>& lengths)
{
    texts.clear();
    if (expression.isEmpty() || text.isEmpty())
        return false;
    Regex regex;
    if (regex.Parse(expression, caseSensitive) != ErrNone)
        return false;

    RegexMatchContext context;
    QSet<QString> seen;
    const int length = int(text.size());
    // E.g. "ab" in "abxab": the match at 0 is kept, the one at 3 repeats its text and is skipped,
    // and the scan stops at 5, the text's length.
    int scan = 0;
    for (;;) {
        int end = 0;
        if (!regex.Match(text, scan, context, &end))
            break;
        const int start = context.matchStart;
        const QString matched = text.mid(start, end - start);
        // Without case sensitivity, "AB" and "ab" count as one text.
        const QString key = caseSensitive ? matched : FoldAscii(matched);
        if (!seen.contains(key)) {
            seen.insert(key);
            texts.append(matched);
            positions.append(start);
            lengths.append(end - start);
            if (firstOnly)
                break;
        }
        scan = end;
        if (scan >= length)
            break;
        if (end == start)
            ++scan; // always move on after an empty match
    }
    return true;
}
