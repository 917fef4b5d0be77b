// Builds Songs.list in the current directory with Cuelist's own rebuild,
// without a display or the finished message: for scripts that set up a
// song library.
#include "Application.h"
#include "Unit1.h"

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    try {
        app.createForm(Form1);
        RebuildCatalogue(*Form1);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cuelist-rebuild: %s\n", error.what());
        return 1;
    }
    return 0;
}
