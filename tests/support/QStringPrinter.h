#pragma once

// Included into every test program (tests/CMakeLists.txt): a failing
// comparison of QStrings shows their text, not their bytes.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
