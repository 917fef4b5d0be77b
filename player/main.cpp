#include "platform/Application.h"
#include "player/Forms.h"
#include "player/UFormSplash.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    app.setProgramIcon(QStringLiteral(":/icons/cantora"));

    try {
        createForms();
    } catch (const std::exception &error) {
        return showApplicationError(error);
    }

    FrmSplash->startupComplete();
    const int code = app.exec();
    // Reached only when the splash is closed: end normally, player first.
    destroyForms();
    return code;
}
