/*
 * Builds the five windows through the application object and deletes them in reverse order of
 * creation.
 */
#include "player/windows/Forms.h"

#include "platform/Application.h"
#include "player/windows/UFormAbout.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFormSong.h"
#include "player/windows/UFormSplash.h"
#include "player/windows/UFrmListSong.h"

// Null before start-up and again after destroyForms, so TFrmAbout::showEvent tests FrmMain before
// using it.
TFrmSplash *FrmSplash = nullptr;
TFrmMain *FrmMain = nullptr;
TFrmSong *FrmSong = nullptr;
TFrmListSong *FrmListSong = nullptr;
TFrmAbout *FrmAbout = nullptr;

void createForms(const QStringList &playerOptions)
{
    Application()->createForm(FrmSplash);
    Application()->createForm(FrmMain, playerOptions);
    Application()->createForm(FrmSong);
    Application()->createForm(FrmListSong);
    Application()->createForm(FrmAbout);
}

namespace {

template<class T>
void destroy(T *&reference)
{
    // Deleting null does nothing, so windows never built are passed over; the reference still
    // holds the old address while the destructor runs.
    delete reference;
    reference = nullptr;
}

} // namespace

void destroyForms()
{
    destroy(FrmAbout);
    destroy(FrmListSong);
    destroy(FrmSong);
    destroy(FrmMain);
    destroy(FrmSplash);
}
