#pragma once

#include <QString>
#include <QStringList>

class QUrl;
class QWidget;

// Every message box, file dialog and shell request of the window goes
// through here, so tests answer them with a script instead of a modal box.
// Boxes carry the caption "Tavistel".
class Prompts {
public:
    virtual ~Prompts() = default;

    // A notice with an OK button.
    virtual void Inform(QWidget* owner, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& text) = 0;
    // Existing files chosen in an open-file dialog; empty when cancelled.
    virtual QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter) = 0;
    // A folder chosen in a folder dialog; empty when cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& title) = 0;
    // Hands an address to the desktop (browser, file manager).
    virtual void OpenUrl(const QUrl& url) = 0;
};
