/*
 * Builds an NCX table of contents in the XML document the object holds. The constructor makes the
 * ncx root and then, in order, head with its meta elements, docTitle, docAuthor and an empty
 * navMap. AddNavPoint appends one navPoint per call, nests it under the last point one level up,
 * numbers ids in call order and gives a repeated target its first playOrder. dtb:depth is
 * rewritten whenever a deeper level appears, and Save writes the document and then closes it.
 */
#include "epub/NcxCreator.h"

#include "epub/MetaValues.h"

#include <QDomElement>
#include <QUuid>

#include <algorithm>

const QString NcxCreator::kNamespace = QStringLiteral("http://www.daisy.org/z3986/2005/ncx/");

NcxCreator::NcxCreator(QString title, QString author, QString identifier)
    : identifier(XmlCharacters(identifier))
    , title(XmlCharacters(title))
{
    // An empty identifier, including one left empty after XmlCharacters, is replaced by a fresh
    // upper-case UUID in braces.
    if (this->identifier.isEmpty())
        this->identifier = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    // When the root cannot be made, the constructor stops here. AddNavPoint returns on an empty
    // root, and Save returns false when the document is not open.
    if (!document.CreateNew(QStringLiteral("ncx"), kNamespace))
        return;
    document.GetRoot()->SetAttribute(QStringLiteral("version"), QStringLiteral("2005-1"));
    AddHead();
    SetDocTitle(this->title);
    SetDocAuthor(XmlCharacters(author));
    AddNavMap();
}

void NcxCreator::AddHead()
{
    document.GetRoot()->AppendChild(document.CreateElement(QStringLiteral("head")));
    AddMeta(QStringLiteral("dtb:uid"), identifier);
    AddMeta(QStringLiteral("epub-creator"), QStringLiteral("Pellinore (Version 0.0.1)"));
    AddMeta(QStringLiteral("dtb:depth"), QStringLiteral("1"));
    AddMeta(QStringLiteral("dtb:totalPageCount"), QStringLiteral("0"));
    AddMeta(QStringLiteral("dtb:maxPageNumber"), QStringLiteral("0"));
}

void NcxCreator::AddMeta(const QString& name, const QString& content)
{
    CXmlNodePtr meta = document.CreateElement(QStringLiteral("meta"));
    meta->SetAttribute(QStringLiteral("name"), name);
    meta->SetAttribute(QStringLiteral("content"), content);
    document.GetRoot()->GetChild(QStringLiteral("head"), true)->AppendChild(meta);
}

void NcxCreator::SetDepth()
{
    QDomElement head = document.GetRoot()->GetChild(QStringLiteral("head"))->DomNode().toElement();
    for (QDomElement meta = head.firstChildElement(); !meta.isNull(); meta = meta.nextSiblingElement()) {
        // Rewrites every head meta named dtb:depth to the deepest level seen so far.
        if (meta.attribute(QStringLiteral("name")) == QLatin1String("dtb:depth"))
            meta.setAttribute(QStringLiteral("content"), QString::number(depth));
    }
}

void NcxCreator::SetDocTitle(const QString& title)
{
    document.GetRoot()
        ->GetChild(QStringLiteral("docTitle"), true)
        ->GetChild(QStringLiteral("text"), true)
        ->SetText(title);
}

void NcxCreator::SetDocAuthor(const QString& author)
{
    document.GetRoot()
        ->GetChild(QStringLiteral("docAuthor"), true)
        ->GetChild(QStringLiteral("text"), true)
        ->SetText(author);
}

void NcxCreator::AddNavMap()
{
    document.GetRoot()->AppendChild(document.CreateElement(QStringLiteral("navMap")));
}

void NcxCreator::AddNavPoint(QString label, QString target, int level)
{
    CXmlNodePtr root = document.GetRoot();
    if (root->IsEmpty())
        return;
    label = XmlCharacters(label);
    target = XmlCharacters(target);
    const int n = navCounter;
    auto known = playOrders.constFind(target);
    // A target already seen keeps its playOrder, and a new target takes the next count. With
    // playCounter at 0, targets a, b, a get 1, 2, 1.
    const int playOrder = known != playOrders.constEnd() ? *known : ++playCounter;
    playOrders.insert(target, playOrder);

    CXmlNodePtr navPoint = document.CreateElement(QStringLiteral("navPoint"));
    // openPoints holds the last navPoint at each open level, so cutting it to level - 1 keeps only
    // the new point's ancestors. With [A at 1, B at 2] open, a level-2 point becomes a child of A,
    // while a level 5 is clamped to 3 and becomes a child of B.
    level = std::clamp(level, 1, int(openPoints.size()) + 1);
    openPoints.resize(level - 1);
    CXmlNodePtr parent = level == 1 ? root->GetChild(QStringLiteral("navMap"), true) : openPoints.last();
    parent->AppendChild(navPoint);
    openPoints.append(navPoint);
    if (level > depth) {
        depth = level;
        SetDepth();
    }
    navPoint->SetAttribute(QStringLiteral("id"), QStringLiteral("NavPoint-%1").arg(n));
    navPoint->SetAttribute(QStringLiteral("playOrder"), playOrder);
    navPoint->GetChild(QStringLiteral("navLabel"), true)->GetChild(QStringLiteral("text"), true)->SetText(label);
    navPoint->GetChild(QStringLiteral("content"), true)->SetAttribute(QStringLiteral("src"), target);
    ++navCounter;
}

void NcxCreator::AddStartWhenEmpty(const QString& target)
{
    // This runs only when no point was added yet: it adds one point to target, labelled with the
    // title, or "Start" when the title is blank.
    if (NavPointCount() == 0)
        AddNavPoint(title.trimmed().isEmpty() ? QStringLiteral("Start") : title, target);
}

bool NcxCreator::Save(const QString& path)
{
    if (!document.IsOpen())
        return false;
    const bool saved = document.Save(path);
    // The document is closed whether or not the save succeeded.
    document.Close();
    return saved;
}

void NcxCreator::AddNavPoints(const QList<NavEntry>& entries)
{
    for (const NavEntry& entry : entries)
        AddNavPoint(entry.label, entry.href, entry.level);
}
