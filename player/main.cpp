#include "Application.h"
#include "Forms.h"
#include "UFormAbout.h"
#include "UFormMain.h"
#include "UFormSong.h"
#include "UFormSplash.h"
#include "UFrmListSong.h"

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);

    try {
        Application()->createForm(FrmSplash);
        Application()->createForm(FrmMain);
        Application()->createForm(FrmSong);
        Application()->createForm(FrmListSong);
        Application()->createForm(FrmAbout);
    } catch (const std::exception &error) {
        return showApplicationError(error);
    }

    FrmSplash->startupComplete();
    const int code = app.exec();
    // Reached only when the splash is closed: end normally, player first.
    delete FrmAbout;
    delete FrmListSong;
    delete FrmSong;
    delete FrmMain;
    delete FrmSplash;
    return code;
}
