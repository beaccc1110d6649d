#pragma once

#include <QString>

// The settings the window holds while it lives: the output folder and a page
// size that no command uses (read at start, written back unchanged at exit).
// Stored with QSettings under "Harrowgate"/"Tavistel", every value at the top
// level of the file.
class COptions {
public:
    virtual ~COptions() = default;

    QString m_outputPath;
    int m_pageWidth = 210;                      // millimetres
    int m_pageHeight = 297;                     // millimetres
    QString m_layout = QStringLiteral("pages"); // "pages" or "reflow": how the EPUB lays the book out
    QString m_adsAddress;   // the advertisement page's address when not the maker's; read, never written
    QString m_sourceFolder; // where Add File(s) or Add Folder last took books from; empty at first
};

// The one record, created and deleted by the main window.
extern COptions* g_options;

// "OutputPath" (default: the user's home folder), "PageWidth" (210),
// "PageHeight" (297), "Layout" ("pages"; a value neither "pages" nor
// "reflow" reads as "pages") and "SourceFolder" (empty) into and out of
// g_options; "AdsAddress" (empty) is only read: it is set by hand, and the
// program leaves it as it is.
void LoadOptions();
void SaveOptions();
