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
    // The answers a question may have; Yes and No to All answer the same
    // question for the rest of what asked it.
    enum class Answer { Yes, No, YesToAll, NoToAll };

    virtual ~Prompts() = default;

    // A notice with an OK button.
    virtual void Inform(QWidget* owner, const QString& text) = 0;
    // A notice with OK that names many things: `text`, then `items`, one a
    // line, which scroll when they are too many for the box.
    virtual void InformList(QWidget* owner, const QString& text, const QStringList& items) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* owner, const QString& text) = 0;
    // A question with Yes, Yes to All, No and No to All.
    virtual Answer AskYesNoAll(QWidget* owner, const QString& text) = 0;
    // Existing files chosen in an open-file dialog that opens in `folder`;
    // empty when cancelled.
    virtual QStringList OpenFiles(QWidget* owner, const QString& title, const QString& filter, const QString& folder)
        = 0;
    // A folder chosen in a folder dialog that opens in `folder`; empty when
    // cancelled.
    virtual QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) = 0;
    // Hands an address to the desktop (browser, file manager); false when
    // the desktop could not open it.
    virtual bool OpenUrl(const QUrl& url) = 0;
};
