#pragma once

#include "ui/Prompts.h"

// The real boxes and dialogs.
class DialogPrompts : public Prompts {
public:
    void Inform(QWidget* owner, const QString& text) override;
    bool AskYesNo(QWidget* owner, const QString& text) override;
    QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString ChooseFolder(QWidget* owner, const QString& title) override;
    void OpenUrl(const QUrl& url) override;
};
