/*
 * Moves the settings record between g_options and QSettings, one key per field; both functions
 * return at once if the record has not been created.
 */
#include "ui/COptions.h"

#include "base/BookLayout.h"

#include <QDir>
#include <QSettings>

COptions* g_options = nullptr;

void LoadOptions()
{
    if (!g_options)
        return;
    QSettings settings;
    // Keys that are absent take the defaults given here: the home folder and a page of 210 by 297.
    g_options->m_outputPath = settings.value(QStringLiteral("OutputPath"), QDir::homePath()).toString();
    g_options->m_pageWidth = settings.value(QStringLiteral("PageWidth"), 210).toInt();
    g_options->m_pageHeight = settings.value(QStringLiteral("PageHeight"), 297).toInt();
    const auto layout = LayoutFromName(settings.value(QStringLiteral("Layout")).toString());
    // A missing or unknown layout name falls back to pages, so m_layout only ever holds a name the
    // mapping recognises.
    g_options->m_layout = LayoutName(layout.value_or(BookLayout::Pages));
    g_options->m_adsAddress = settings.value(QStringLiteral("AdsAddress")).toString();
    g_options->m_sourceFolder = settings.value(QStringLiteral("SourceFolder")).toString();
}

void SaveOptions()
{
    if (!g_options)
        return;
    QSettings settings;
    settings.setValue(QStringLiteral("OutputPath"), g_options->m_outputPath);
    settings.setValue(QStringLiteral("PageWidth"), g_options->m_pageWidth);
    settings.setValue(QStringLiteral("PageHeight"), g_options->m_pageHeight);
    settings.setValue(QStringLiteral("Layout"), g_options->m_layout);
    // AdsAddress is never written, so a value set by hand survives every save.
    settings.setValue(QStringLiteral("SourceFolder"), g_options->m_sourceFolder);
}
