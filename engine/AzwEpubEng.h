#pragma once

#include "engine/MobiEpubCore.h"

#include <QStringList>

// Kindle books to ".epub": one MOBI container under every extension the
// stores and devices gave it (".azw", ".azw3", ".azw4" (a print replica), ".mobi", ".prc").
class AzwEpubEng : public MobiEpubCore {
public:
    AzwEpubEng();
    ~AzwEpubEng() override;

    // The extensions of the books taken, lower case, without dots, ".azw"
    // first: the one list the engine, the window and the command line use.
    static QStringList BookExtensions();
    // ".azw, .azw3, .azw4, .mobi, .prc", for the messages that name them.
    static QString BookKinds();

    QString SourceExtensions() const override; // "azw", the first kind
    QString AcceptedExtensions() const override;
    QString TargetExtension() const override;
    // Filter list of the add-files dialog (Qt's ";;" form): every Kindle
    // book, the first and so the one chosen, then "Files (*.azw)".
    QString OpenFileFilter() const;
};
