#include "platform/Application.h"
#include "player/windows/Forms.h"
#include "player/windows/GuestRequests.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFormSplash.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char *argv[])
{
#ifdef __GLIBC__
    // Each song's decoder threads would otherwise leave their frames' freed
    // memory in arenas of their own: a night of songs grew by some 250 MB
    // that no one used. Two arenas keep it near the idle size, at no cost.
    mallopt(M_ARENA_MAX, 2);
#endif
    TApplication app(argc, argv);
    app.setProgramIcon(QStringLiteral(":/icons/cantora"));

    try {
        createForms();
    } catch (const std::exception &error) {
        return showApplicationError(error);
    }

    // The guests' phones reach the queue from now on. Without a free port
    // the night goes on from the keyboard alone. The last night comes back
    // unless the host asks for a new one (docs/user-guide.md).
    const bool newNight = app.arguments().contains(QStringLiteral("--new-night"));
    FrmMain->Guests->startServer(QStringLiteral("./Songs.list"),
                                 newNight ? GuestRequests::NightStart::New : GuestRequests::NightStart::Resume);
    FrmSplash->startupComplete();
    const int code = app.exec();
    // Reached only when the splash is closed: end normally, player first.
    destroyForms();
    return code;
}
