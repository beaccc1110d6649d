/*
 * Holds the one list of Kindle book extensions and derives from it the message text, dialog filter
 * and extension strings that the base engine and front ends ask for.
 */
#include "engine/AzwEpubEng.h"

AzwEpubEng::AzwEpubEng() = default;

AzwEpubEng::~AzwEpubEng()
{
    StopAndWait();
}

QStringList AzwEpubEng::BookExtensions()
{
    return {QStringLiteral("azw"), QStringLiteral("azw3"), QStringLiteral("azw4"), QStringLiteral("mobi"),
            QStringLiteral("prc")};
}

QString AzwEpubEng::BookKinds()
{
    // The join puts ", ." only between items, so the first dot is added here: ".azw, .azw3, .azw4,
    // .mobi, .prc".
    return QLatin1Char('.') + BookExtensions().join(QStringLiteral(", ."));
}

QString AzwEpubEng::SourceExtensions() const
{
    return BookExtensions().first();
}

QString AzwEpubEng::AcceptedExtensions() const
{
    return BookExtensions().join(QLatin1Char(' '));
}

QString AzwEpubEng::TargetExtension() const
{
    return QStringLiteral("epub");
}

QString AzwEpubEng::OpenFileFilter() const
{
    // The same trick with " *." gives "*.azw *.azw3 *.azw4 *.mobi *.prc".
    const QString every = QStringLiteral("*.") + BookExtensions().join(QStringLiteral(" *."));
    return QStringLiteral("Kindle books (%1);;Files (*.azw)").arg(every);
}
