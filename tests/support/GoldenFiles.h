#pragma once

// Reading golden outputs (tests/data/golden/, rewritten by
// scripts/regen-golden.sh) and naming where an output parts from one.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <string>

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Where two texts first differ, as "line N, column C" with both lines shown around that point.
inline std::string FirstDifference(const QByteArray& expected, const QByteArray& actual)
{
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    const qsizetype lineStart = expected.lastIndexOf('\n', at - 1) + 1;
    const qsizetype line = expected.left(lineStart).count('\n') + 1;
    const qsizetype column = at - lineStart + 1;
    // At most 60 bytes either side of the difference, cut at the line ends.
    auto around = [&](const QByteArray& text) {
        const qsizetype from = std::max(lineStart, at - 60);
        qsizetype to = text.indexOf('\n', at);
        to = std::min(to < 0 ? text.size() : to, at + 60);
        return (from > lineStart ? "..." : "") + text.mid(from, to - from).toStdString();
    };
    std::string out = "first difference at line " + std::to_string(line) + ", column " + std::to_string(column);
    if (at >= expected.size())
        out += " (the output is longer than the golden)";
    else if (at >= actual.size())
        out += " (the output ends early)";
    return out + "\n  golden: " + around(expected) + "\n  output: " + around(actual)
        + "\n(if the change is meant, run scripts/regen-golden.sh and review the diff)";
}
