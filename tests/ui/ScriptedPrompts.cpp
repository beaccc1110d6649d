#include "ScriptedPrompts.h"

#include <algorithm>

void ScriptedPrompts::Inform(QWidget*, const QString& text)
{
    log << QStringLiteral("inform: ") + text;
}

bool ScriptedPrompts::AskYesNo(QWidget*, const QString& text)
{
    log << QStringLiteral("ask: ") + text;
    mostOpen = std::max(mostOpen, ++open);
    if (whileAsking)
        whileAsking();
    --open;
    return yesNo.isEmpty() ? false : yesNo.takeFirst();
}

QStringList ScriptedPrompts::OpenFiles(QWidget*, const QString& title, const QString& filter)
{
    log << QStringLiteral("files: %1 | %2").arg(title, filter);
    return files.isEmpty() ? QStringList() : files.takeFirst();
}

QString ScriptedPrompts::ChooseFolder(QWidget*, const QString& title)
{
    log << QStringLiteral("folder: ") + title;
    return folders.isEmpty() ? QString() : folders.takeFirst();
}

void ScriptedPrompts::OpenUrl(const QUrl& url)
{
    openedUrls << url;
}
