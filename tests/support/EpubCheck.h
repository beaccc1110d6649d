#pragma once

#include <QString>
#include <QtGlobal>

// The validator the tests run, as `java -jar <this> book.epub`: the jar the
// EPUBCHECK environment variable names, or Debian's.
inline QString EpubCheckJar()
{
    const QString named = qEnvironmentVariable("EPUBCHECK");
    return named.isEmpty() ? QStringLiteral("/usr/share/java/epubcheck.jar") : named;
}
