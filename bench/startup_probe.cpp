// Cantora's own start sequence, up to the moment all five windows exist.
// It then says so on stdout, with its processor time, lets the pending layout work run, reports its
// resident memory and leaves. The benchmark times it from the process start.
#include "platform/Application.h"
#include "player/windows/Forms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <sys/resource.h>

namespace {

// Resident memory in KiB, from the kernel's own count.
long residentKiB()
{
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kib;
}

} // namespace

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    try {
        createForms();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "start-up failed: %s\n", error.what());
        return 1;
    }
    // The processor time so far, which a busy machine disturbs less than
    // the wall-clock time that the benchmark takes from outside.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const long cpuMicroseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L
                                 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    std::printf("ready %ld\n", cpuMicroseconds);
    std::fflush(stdout);

    // The list view lays out its rows on the first pass of the event loop;
    // that memory belongs to the loaded catalogue too.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    std::printf("rss %ld\n", residentKiB());
    std::fflush(stdout);
    std::_Exit(0);
}
