// tavistel: the window of the converter.
#include "ui/CCorvidApp.h"

#include <QHashSeed>

int main(int argc, char* argv[])
{
    // The XML writer puts attributes in hash order: one seed, so one book
    // gives the same EPUB on every run.
    QHashSeed::setDeterministicGlobalSeed();
    CCorvidApp app(argc, argv);
    return app.Run();
}
