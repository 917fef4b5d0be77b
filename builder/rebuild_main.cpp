// Builds Songs.list in the current directory with Cuelist's own rebuild,
// without a window or the finished message: for scripts that set up a song
// library.
#include "builder/RebuildCatalogue.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    // No window and no display: the core application is all Qt needs here.
    QCoreApplication app(argc, argv);
    try {
        // Files left out are no failure: the catalogue holds all the others.
        // The person still has to hear which ones to rename.
        const QString leftOut = RebuildCatalogue();
        if (!leftOut.isEmpty())
            std::fprintf(stderr, "cuelist-rebuild: %s\n", leftOut.toLocal8Bit().constData());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cuelist-rebuild: %s\n", error.what());
        return 1;
    }
    return 0;
}
