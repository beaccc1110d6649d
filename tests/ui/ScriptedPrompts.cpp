/*
 * A Prompts implementation for tests. Every call appends a prefixed line to log, and questions,
 * file lists and folders are served from their queues front first; an empty queue gives No, an
 * empty list or an empty folder.
 */
#include "ScriptedPrompts.h"

#include <algorithm>

void ScriptedPrompts::Inform(QWidget*, const QString& text)
{
    log << QStringLiteral("inform: ") + text;
}

void ScriptedPrompts::InformList(QWidget*, const QString& text, const QStringList& items)
{
    log << QStringLiteral("list: ") + text + QLatin1Char('\n') + items.join(QLatin1Char('\n'));
}

bool ScriptedPrompts::AskYesNo(QWidget*, const QString& text)
{
    log << QStringLiteral("ask: ") + text;
    const Answer answer = Answered();
    // Only Yes or YesToAll is true, so an unscripted question answers false.
    return answer == Answer::Yes || answer == Answer::YesToAll;
}

Prompts::Answer ScriptedPrompts::AskYesNoAll(QWidget*, const QString& text)
{
    log << QStringLiteral("ask all: ") + text;
    return Answered();
}

Prompts::Answer ScriptedPrompts::Answered()
{
    // Open until answered, as a real box runs its own event loop.
    mostOpen = std::max(mostOpen, ++open);
    // whileAsking runs before this question takes its answer. A question it opens therefore raises
    // open to 2 and takes the earlier answer in the queue.
    if (whileAsking)
        whileAsking();
    --open;
    return answers.isEmpty() ? Answer::No : answers.takeFirst();
}

QStringList ScriptedPrompts::OpenFiles(QWidget*, const QString& title, const QString& filter, const QString& folder)
{
    log << QStringLiteral("files: %1 | %2").arg(title, filter);
    dialogFolders << folder;
    return files.isEmpty() ? QStringList() : files.takeFirst();
}

QString ScriptedPrompts::ChooseFolder(QWidget*, const QString& title, const QString& folder)
{
    log << QStringLiteral("folder: ") + title;
    dialogFolders << folder;
    return folders.isEmpty() ? QString() : folders.takeFirst();
}

bool ScriptedPrompts::OpenUrl(const QUrl& url)
{
    openedUrls << url;
    return desktopOpens;
}
