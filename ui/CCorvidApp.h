#pragma once

#include <QApplication>

// The program: the settings' place, the look, and the main window for the
// life of the process. Books named on the command line start in its list.
class CCorvidApp : public QApplication {
    Q_OBJECT

public:
    CCorvidApp(int& argc, char** argv);

    // Shows the main window and runs until it has closed; the exit status.
    int Run();

    // What the advertisement panel's browser needs before the application
    // object exists: contexts shared with the page renderer and, when run as
    // root (where its sandbox refuses to start), the sandbox switched off.
    static void PrepareWebEngine();
};
