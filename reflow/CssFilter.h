#pragma once

#include "reflow/CssTokenizer.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <vector>

// Keeps of a book's CSS what an EPUB reader may read, for style sheets and
// style attributes alike:
// - what a CSS parser cannot read goes: a garbled rule, a declaration without
//   its colon or with an unended string, stray text, a block that never closes;
// - nothing outside the book is named: @import goes whatever it names, and a
//   declaration goes when one of its references (url(), src(), the strings of
//   image-set() and its kin) is not a file of the book, or when it runs a
//   script or a binding (expression(), behavior, -moz-binding);
// - rules only Kindle readers use go (the amzn-mobi media block; the amzn-kf8
//   one gives up its rules).
// It judges the tokens a CSS parser reads, so an escape ("u\72 l(") or a
// comment hides nothing, and keeps the rest as written: a sheet with nothing
// to remove comes back byte for byte.
class CssFilter {
public:
    enum class Use { Picture, Font };
    // The name under which the book stores the file a reference names (for a
    // font, only a font file), or an empty text when the book has none.
    using FileFor = std::function<QString(const QString& reference, Use use)>;

    explicit CssFilter(FileFor fileFor);

    QString Sheet(QStringView css);
    // The declarations of a style attribute that are kept, each as written
    // (without its ';' and the white space around it).
    QStringList Declarations(QStringView style);
    // The files the kept CSS names, as stored.
    const QSet<QString>& Files() const { return files; }

private:
    using Token = CssTokenizer::Token;
    // A declaration (or what stands in its place) of a block or attribute.
    struct Piece {
        QString text; // as written, references to renamed files renamed
        QString core; // the same from its name to its value's end
        QString end;  // the ';' after it, if any
        QString name; // the property
        bool kept = false;
        bool declaration = false;
        bool renamed = false;
        QStringList references; // the files it names, as stored
    };

    void Load(QStringView css);
    QStringView Text(size_t from, size_t to) const;
    QString Rules(size_t from, size_t to, int depth);
    size_t Statement(size_t at, size_t to, int depth, QString& out);
    bool KeepAtStatement(size_t at, size_t to) const;
    bool KeepBlock(size_t at, size_t open, size_t close, int depth, QString& out);
    std::vector<Piece> DeclarationList(size_t from, size_t to, Use use);
    Piece JudgeDeclaration(size_t from, size_t to, Use use);
    bool Sound(size_t from, size_t to) const;
    bool NamesAnything(size_t from, size_t to) const;
    bool KnownNamespace(size_t from, size_t to) const;
    bool Glues(size_t comment, size_t from, size_t to) const;
    size_t ComponentEnd(size_t at, size_t to, bool& closed) const;
    size_t Significant(size_t at, size_t to) const;

    FileFor fileFor;
    QStringView text;
    std::vector<Token> tokens;
    QSet<QString> files;
};
