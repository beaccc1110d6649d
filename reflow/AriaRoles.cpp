/*
 * Maps the space-separated epub:type names of an element to one DPUB-ARIA role, then checks that
 * role against the element. AriaRoleFor normalizes the type list and looks up each name in turn,
 * first in the renamed table and then in the same-named set. The first name that has a role
 * decides the result. If Allowed rejects that role for the element, the result is empty and later
 * names are not tried. All three tables are function-local statics, built on first use and shared
 * by every call.
 */
#include "reflow/AriaRoles.h"

#include "reflow/HtmlNode.h"

#include <QHash>
#include <QSet>

namespace {

// epub:type -> role, where the two names differ only by "doc-" save these.
const QHash<QString, QString>& RenamedTypes()
{
    // A name absent here comes back from value() as an empty text, which AriaRoleFor reads as
    // "look in the same-named set".
    static const QHash<QString, QString> renamed = {
        {QStringLiteral("page-list"), QStringLiteral("doc-pagelist")},
        {QStringLiteral("referrer"), QStringLiteral("doc-backlink")},
        {QStringLiteral("help"), QStringLiteral("doc-tip")},
        {QStringLiteral("cover"), QStringLiteral("doc-cover")},
    };
    return renamed;
}

// Types whose role is the same word after "doc-"; biblioentry and endnote
// are left out, their roles being deprecated.
const QSet<QString>& SameNamedTypes()
{
    static const QSet<QString> same = {
        u"abstract"_qs,   u"acknowledgments"_qs, u"afterword"_qs,
        u"appendix"_qs,   u"backlink"_qs,        u"bibliography"_qs,
        u"biblioref"_qs,  u"chapter"_qs,         u"colophon"_qs,
        u"conclusion"_qs, u"credit"_qs,          u"credits"_qs,
        u"dedication"_qs, u"endnotes"_qs,        u"epigraph"_qs,
        u"epilogue"_qs,   u"errata"_qs,          u"footnote"_qs,
        u"foreword"_qs,   u"glossary"_qs,        u"glossref"_qs,
        u"index"_qs,      u"introduction"_qs,    u"noteref"_qs,
        u"notice"_qs,     u"pagebreak"_qs,       u"part"_qs,
        u"preface"_qs,    u"prologue"_qs,        u"pullquote"_qs,
        u"qna"_qs,        u"subtitle"_qs,        u"tip"_qs,
        u"toc"_qs,
    };
    return same;
}

// The roles HTML allows on an element (ARIA in HTML); the elements that take
// any role are handled apart.
bool Allowed(QStringView role, QStringView element, bool link)
{
    // The roles HTML allows on <section>; <aside> and <nav> get the smaller sets below.
    static const QSet<QString> section = {
        u"doc-abstract"_qs,     u"doc-acknowledgments"_qs,
        u"doc-afterword"_qs,    u"doc-appendix"_qs,
        u"doc-bibliography"_qs, u"doc-chapter"_qs,
        u"doc-colophon"_qs,     u"doc-conclusion"_qs,
        u"doc-credit"_qs,       u"doc-credits"_qs,
        u"doc-dedication"_qs,   u"doc-endnotes"_qs,
        u"doc-epigraph"_qs,     u"doc-epilogue"_qs,
        u"doc-errata"_qs,       u"doc-foreword"_qs,
        u"doc-glossary"_qs,     u"doc-index"_qs,
        u"doc-introduction"_qs, u"doc-notice"_qs,
        u"doc-pagelist"_qs,     u"doc-part"_qs,
        u"doc-preface"_qs,      u"doc-prologue"_qs,
        u"doc-pullquote"_qs,    u"doc-qna"_qs,
        u"doc-toc"_qs,
    };
    static const QSet<QString> aside
        = {u"doc-dedication"_qs, u"doc-footnote"_qs, u"doc-glossary"_qs, u"doc-pullquote"_qs, u"doc-tip"_qs};
    static const QSet<QString> nav = {u"doc-index"_qs, u"doc-pagelist"_qs, u"doc-toc"_qs};
    static const QSet<QString> links = {u"doc-backlink"_qs, u"doc-biblioref"_qs, u"doc-glossref"_qs, u"doc-noteref"_qs};
    // Converted once because the sets hold QString keys.
    const QString name = role.toString();
    // The link roles belong on links alone, the cover on a picture.
    if (links.contains(name))
        return element == u"a" && link;
    // Checked before the any-role elements below, so a cover on a <div> or a link role on a <span>
    // is still refused.
    if (name == u"doc-cover")
        return element == u"img";
    if (element == u"div" || element == u"p" || element == u"span" || element == u"blockquote")
        return true;
    if (element == u"section")
        return section.contains(name);
    if (element == u"aside")
        return aside.contains(name);
    if (element == u"nav")
        return nav.contains(name);
    if (element == u"header" || element == u"footer")
        return name == u"doc-footnote";
    if (element == u"hr")
        return name == u"doc-pagebreak";
    // A heading may take only the subtitle role, by whatever names HtmlNode::IsHeadingName
    // accepts.
    if (HtmlNode::IsHeadingName(element))
        return name == u"doc-subtitle";
    return false;
}

} // namespace

QString AriaRoleFor(QStringView epubTypes, QStringView element, bool link)
{
    // simplified() collapses tabs, line ends and runs of spaces into single spaces, so splitting
    // on one space finds every name.
    const QString types = epubTypes.toString().simplified();
    for (const QString& name : types.split(u' ', Qt::SkipEmptyParts)) {
        QString role = RenamedTypes().value(name);
        if (role.isEmpty() && SameNamedTypes().contains(name))
            role = QStringLiteral("doc-") + name;
        // The first name with a role decides, even when it is refused: "chapter footnote" on
        // <section> gives "doc-chapter", but "footnote chapter" gives empty, because
        // "doc-footnote" is not in the section set and "chapter" is never reached.
        if (!role.isEmpty())
            return Allowed(role, element, link) ? role : QString();
    }
    // Empty input, or no name had a role.
    return {};
}
