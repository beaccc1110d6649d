#pragma once

#include "ui/Prompts.h"

#include <QList>
#include <QUrl>

#include <functional>

// Answers the window's boxes and dialogs from a script and records what was
// asked; an unscripted question is answered No / cancelled.
class ScriptedPrompts : public Prompts {
public:
    void Inform(QWidget* owner, const QString& text) override;
    bool AskYesNo(QWidget* owner, const QString& text) override;
    QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString ChooseFolder(QWidget* owner, const QString& title) override;
    void OpenUrl(const QUrl& url) override;

    // Scripted answers, taken in order.
    QList<bool> yesNo;
    QList<QStringList> files;
    QList<QString> folders;

    // What was shown or asked: "inform: <text>", "ask: <text>",
    // "files: <title> | <filter>", "folder: <title>".
    QStringList log;
    QList<QUrl> openedUrls;

    // Called while a question is open, as a real box runs its own event
    // loop until it is answered; `open` counts the questions open at once
    // and `mostOpen` the most there ever were.
    std::function<void()> whileAsking;
    int open = 0;
    int mostOpen = 0;
};
