// Prints the title that the application object gives this program file, for
// the platform test, which runs copies of it under the names of its table.
#include "platform/Application.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    std::fputs(TApplication::title().toUtf8().constData(), stdout);
    return 0;
}
