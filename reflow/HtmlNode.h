#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

// One node of a parsed HTML document: an element with its attributes and
// children, or a run of text (entities decoded). The tree owns its nodes.
struct HtmlNode {
    enum class Kind { Element, Text };

    Kind kind = Kind::Element;
    QString name; // lower-case element name; empty for text
    QList<QPair<QString, QString>> attributes;
    QString text; // text nodes only
    HtmlNode* parent = nullptr;
    std::vector<std::unique_ptr<HtmlNode>> children;

    bool IsElement(QStringView n) const { return kind == Kind::Element && name == n; }
    bool IsText() const { return kind == Kind::Text; }
    // "h1" to "h6".
    static bool IsHeadingName(QStringView n) { return n.size() == 2 && n[0] == u'h' && n[1] >= u'1' && n[1] <= u'6'; }
    bool IsHeading() const { return kind == Kind::Element && IsHeadingName(name); }
    QString Attribute(QStringView n) const
    {
        for (const auto& a : attributes)
            if (a.first == n)
                return a.second;
        return {};
    }
    bool HasAttribute(QStringView n) const
    {
        for (const auto& a : attributes)
            if (a.first == n)
                return true;
        return false;
    }
    void SetAttribute(const QString& n, const QString& value)
    {
        for (auto& a : attributes)
            if (a.first == n) {
                a.second = value;
                return;
            }
        attributes.append({n, value});
    }
    void RemoveAttribute(QStringView n)
    {
        attributes.removeIf([n](const QPair<QString, QString>& a) { return a.first == n; });
    }
    void AddClass(const QString& cls)
    {
        const QString now = Attribute(u"class");
        SetAttribute(QStringLiteral("class"), now.isEmpty() ? cls : now + u' ' + cls);
    }
    HtmlNode* Append(std::unique_ptr<HtmlNode> child)
    {
        child->parent = this;
        children.push_back(std::move(child));
        return children.back().get();
    }
    // Puts the children of child `i` in its place; returns how many there were.
    size_t ReplaceWithChildren(size_t i)
    {
        std::unique_ptr<HtmlNode> taken = std::move(children[i]);
        children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        size_t at = i;
        for (auto& grandchild : taken->children) {
            grandchild->parent = this;
            children.insert(children.begin() + static_cast<std::ptrdiff_t>(at++), std::move(grandchild));
        }
        return at - i;
    }
    // Something a reader sees: text or a picture (or a rule).
    bool HasContent() const
    {
        if (IsText())
            return !text.trimmed().isEmpty();
        if (name == u"img" || name == u"hr")
            return true;
        for (const auto& child : children)
            if (child->HasContent())
                return true;
        return false;
    }
    // Every text below this node, in order.
    QString InnerText() const
    {
        if (IsText())
            return text;
        QString out;
        for (const auto& c : children)
            out += c->InnerText();
        return out;
    }
    static std::unique_ptr<HtmlNode> Element(const QString& n)
    {
        auto node = std::make_unique<HtmlNode>();
        node->name = n;
        return node;
    }
    static std::unique_ptr<HtmlNode> Text(const QString& t)
    {
        auto node = std::make_unique<HtmlNode>();
        node->kind = Kind::Text;
        node->text = t;
        return node;
    }
};
