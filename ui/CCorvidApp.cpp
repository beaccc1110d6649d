#include "ui/CCorvidApp.h"

#include "ui/CCorvidDlg.h"
#include "ui/CDialogPrompts.h"

#include <QStyleFactory>

CCorvidApp::CCorvidApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Harrowgate"));
    setApplicationName(QStringLiteral("Tavistel"));
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QStringLiteral("tavistel"));
    // One look on every desktop: the art is drawn for it.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        setStyle(fusion);
    // The window's dialog font for its boxes and dialogs too.
    QFont dialogFont(QStringLiteral("Liberation Sans"));
    dialogFont.setPixelSize(11);
    setFont(dialogFont);
}

int CCorvidApp::Run()
{
    CDialogPrompts prompts;
    CCorvidDlg window(prompts);
    window.show();
    window.AddBooks(arguments().mid(1));
    return exec();
}
