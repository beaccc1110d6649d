/*
 * Declares the Prompts implementation that shows real modal boxes and dialogs. Each method
 * overrides Prompts, so code holding a Prompts can be handed this one or another.
 */
#pragma once

#include "ui/Prompts.h"

// The real boxes and dialogs.
class DialogPrompts : public Prompts {
public:
    void Inform(QWidget* owner, const QString& text) override;
    void InformList(QWidget* owner, const QString& text, const QStringList& items) override;
    bool AskYesNo(QWidget* owner, const QString& text) override;
    Answer AskYesNoAll(QWidget* owner, const QString& text) override;
    QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter, const QString& folder) override;
    QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) override;
    bool OpenUrl(const QUrl& url) override;
};
