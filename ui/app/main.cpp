// tavistel: the window of the converter.
#include "ui/CCorvidApp.h"

int main(int argc, char* argv[])
{
    CCorvidApp app(argc, argv);
    return app.Run();
}
