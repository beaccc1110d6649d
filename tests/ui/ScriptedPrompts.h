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
    void InformList(QWidget* owner, const QString& text, const QStringList& items) override;
    bool AskYesNo(QWidget* owner, const QString& text) override;
    Answer AskYesNoAll(QWidget* owner, const QString& text) override;
    QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter, const QString& folder) override;
    QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) override;
    bool OpenUrl(const QUrl& url) override;

    // Scripted answers, taken in order; a Yes/No question takes YesToAll as
    // Yes and NoToAll as No.
    QList<Answer> answers;
    QList<QStringList> files;
    QList<QString> folders;
    bool desktopOpens = true; // what OpenUrl answers

    // What was shown or asked: "inform: <text>", "list: <text>" with a line
    // per item, "ask: <text>", "ask all: <text>", "files: <title> | <filter>",
    // "folder: <title>".
    QStringList log;
    QStringList dialogFolders; // where each file or folder dialog opened
    QList<QUrl> openedUrls;

    // Called while a question is open, as a real box runs its own event
    // loop until it is answered; `open` counts the questions open at once
    // and `mostOpen` the most there ever were.
    std::function<void()> whileAsking;
    int open = 0;
    int mostOpen = 0;

private:
    // The next scripted answer, taken once whileAsking has run.
    Answer Answered();
};
