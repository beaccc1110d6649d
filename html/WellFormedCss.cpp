#include "html/WellFormedCss.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Characters no style sheet holds outside a comment: controls other than
// white space, and '<' (HTML that slipped in).
bool IsForeign(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f') || u == 0x7f || u == u'<';
}

// Scans over the comment or string that starts at `at`: returns the index
// after it, or `at` when none starts there. A comment that never ends runs to
// the end; a string ends at a line end (a bad string, as CSS parsers read
// it); both make the text unsound.
qsizetype SkipCommentOrString(QStringView css, qsizetype at, bool& sound)
{
    const QChar c = css[at];
    if (c == u'/' && at + 1 < css.size() && css[at + 1] == u'*') {
        const qsizetype end = css.indexOf(u"*/", at + 2);
        if (end >= 0)
            return end + 2;
        sound = false;
        return css.size();
    }
    if (c != u'"' && c != u'\'')
        return at;
    for (qsizetype i = at + 1; i < css.size(); ++i) {
        if (css[i] == u'\\') {
            ++i;
        } else if (css[i] == c) {
            return i + 1;
        } else if (css[i] == u'\n' || css[i] == u'\r' || css[i] == u'\f') {
            sound = false;
            return i;
        }
    }
    sound = false;
    return css.size();
}

// Finds the first of `stops` at bracket depth 0, past comments and strings.
// Sets `sound` false when a string does not end, a bracket does not match or
// a foreign character is met on the way. Returns css.size() when none.
qsizetype FindTopLevel(QStringView css, qsizetype from, QStringView stops, bool& sound)
{
    int depth = 0;
    for (qsizetype i = from; i < css.size();) {
        const qsizetype after = SkipCommentOrString(css, i, sound);
        if (after > i) {
            i = after;
            continue;
        }
        const QChar c = css[i];
        if (depth == 0 && stops.contains(c))
            return i;
        if (c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u']') {
            if (--depth < 0)
                sound = false;
        } else if (IsForeign(c)) {
            sound = false;
        }
        ++i;
    }
    if (depth != 0)
        sound = false;
    return css.size();
}

// "name: value" with a name and a value, nothing foreign, every string and
// bracket closed.
bool SoundDeclaration(QStringView declaration)
{
    static const QRegularExpression name(
        QStringLiteral("^\\s*-{0,2}[_a-zA-Z\\x{80}-\\x{ffff}][-_a-zA-Z0-9\\x{80}-\\x{ffff}]*\\s*:"));
    const QRegularExpressionMatch m = name.match(declaration);
    if (!m.hasMatch())
        return false;
    const QStringView value = declaration.mid(m.capturedEnd());
    bool sound = true;
    return FindTopLevel(value, 0, u"{}", sound) == value.size() && sound && !value.trimmed().isEmpty();
}

// The inside of a block of declarations: the sound ones kept as written.
QString KeepSoundDeclarations(QStringView body, bool& changed)
{
    QStringList kept;
    qsizetype at = 0;
    while (at <= body.size()) {
        bool sound = true;
        const qsizetype end = FindTopLevel(body, at, u";", sound);
        const QStringView declaration = body.mid(at, end - at);
        if (declaration.trimmed().isEmpty() || (sound && SoundDeclaration(declaration)))
            kept << declaration.toString();
        else
            changed = true;
        at = end + 1;
    }
    return kept.join(QLatin1Char(';'));
}

// One rule from `at`: appended to `out` when sound. Returns where the next
// statement starts.
qsizetype KeepStatement(QStringView css, qsizetype at, QString& out)
{
    bool sound = true;
    const qsizetype stop = FindTopLevel(css, at, u"{};", sound);
    if (stop >= css.size())
        return css.size(); // text that never becomes a rule
    const QStringView prelude = css.mid(at, stop - at);
    if (css[stop] == u'}')
        return stop + 1; // a stray end of a block
    if (css[stop] == u';') {
        if (sound && prelude.trimmed().startsWith(u'@'))
            out += css.mid(at, stop + 1 - at); // @charset, @import, @namespace
        return stop + 1;
    }
    const qsizetype end = CssBlockEnd(css, stop);
    if (end < 0)
        return css.size(); // a block that never closes
    if (!sound || prelude.trimmed().isEmpty())
        return end;
    const QStringView body = css.mid(stop + 1, end - 1 - (stop + 1));
    static const QRegularExpression groups(QStringLiteral("^\\s*@(-[a-z]+-)?(media|supports|document|keyframes)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (groups.match(prelude).hasMatch()) {
        out += prelude.toString() + u'{' + KeepWellFormedCss(body) + u'}';
        return end;
    }
    bool changed = false;
    const QString declarations = KeepSoundDeclarations(body, changed);
    if (!changed)
        out += css.mid(at, end - at);
    else if (!declarations.trimmed().isEmpty())
        out += prelude.toString() + u'{' + declarations + u'}';
    return end;
}

} // namespace

QString KeepWellFormedCss(QStringView css)
{
    QString out;
    out.reserve(css.size());
    qsizetype at = 0;
    while (at < css.size()) {
        // White space and comments between rules stay as they are.
        const QChar c = css[at];
        if (c.isSpace()) {
            out += c;
            ++at;
            continue;
        }
        bool sound = true;
        const qsizetype after = SkipCommentOrString(css, at, sound);
        if (after > at && c == u'/') {
            if (sound)
                out += css.mid(at, after - at);
            at = after;
            continue;
        }
        at = KeepStatement(css, at, out);
    }
    return out;
}

qsizetype CssBlockEnd(QStringView css, qsizetype open)
{
    int depth = 0;
    bool sound = true; // a bad string inside is the declarations' affair
    for (qsizetype i = open; i < css.size();) {
        const qsizetype after = SkipCommentOrString(css, i, sound);
        if (after > i) {
            i = after;
            continue;
        }
        if (css[i] == u'{') {
            ++depth;
        } else if (css[i] == u'}' && --depth == 0) {
            return i + 1;
        }
        ++i;
    }
    return -1;
}
