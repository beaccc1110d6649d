/*
 * Lowers each ASCII capital in a string, one UTF-16 unit at a time.
 */
#include "base/AsciiCase.h"

QString FoldAscii(QString text)
{
    for (QChar& c : text)
        c = FoldAscii(c);
    return text;
}
