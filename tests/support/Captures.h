#pragma once

#include <QRegularExpression>
#include <QStringList>

// The first group of every match of `pattern` in `text`, in order.
inline QStringList Captures(const QString& text, const QString& pattern)
{
    QStringList out;
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}
