#pragma once

#include <QChar>
#include <QString>

// ASCII case folding: A-Z become a-z, every other character stays. Used where
// a comparison must ignore the case of ASCII letters only (extensions, tags,
// search patterns), never the case rules of other scripts.
constexpr char16_t FoldAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

inline QChar FoldAscii(QChar c)
{
    return QChar(FoldAscii(c.unicode()));
}

QString FoldAscii(QString text);
