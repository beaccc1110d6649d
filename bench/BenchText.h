#pragma once

#include <QByteArray>

// The n-th sentence of a made-up book: English words, a non-ASCII letter and
// an entity, as the benchmarks' books hold them.
inline QByteArray Sentence(int n)
{
    static const char* const words[] = {"harbour", "lantern",    "the", "meadow", "of",      "whisper", "and",
                                        "orchard", "lighthouse", "a",   "saddle", "thimble", "quarrel", "cathedral"};
    QByteArray s;
    for (int i = 0; i < 12; ++i) {
        s += words[(n * 7 + i * 3) % 14];
        s += ' ';
    }
    return s + "caf\xC3\xA9 &amp; more.";
}
