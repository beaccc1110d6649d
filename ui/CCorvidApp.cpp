#include "ui/CCorvidApp.h"

#include "engine/AzwEpubEng.h"
#include "ui/CCorvidDlg.h"
#include "ui/DialogPrompts.h"
#include "ui/SessionEndSignals.h"
#include "ui/WebExplorer.h"

#include <QStyleFactory>

#include <unistd.h>

namespace {

int& PreparedFirst(int& argc)
{
    CCorvidApp::PrepareWebEngine();
    return argc;
}

} // namespace

void CCorvidApp::PrepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

CCorvidApp::CCorvidApp(int& argc, char** argv)
    : QApplication(PreparedFirst(argc), argv)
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
    AzwEpubEng engine;
    DialogPrompts prompts;
    CCorvidDlg window(engine, prompts, &WebExplorer::Make);
    // A log-out, a shut-down or a closed terminal ends the program without
    // the close question's refusal: the run stops cleanly first.
    SessionEndSignals endSignals;
    connect(&endSignals, &SessionEndSignals::ended, this, [&window] {
        window.EndSession();
        QCoreApplication::exit(0);
    });
    connect(this, &QGuiApplication::commitDataRequest, &window, &CCorvidDlg::EndSession);
    window.show();
    window.AddBooks(arguments().mid(1));
    return exec();
}
