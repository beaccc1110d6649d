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
};
