#pragma once

#include <QStringList>

class TFrmSplash;
class TFrmMain;
class TFrmSong;
class TFrmListSong;
class TFrmAbout;

// The program's five windows, created once each at start-up in this order
// and never replaced. Windows reach each other through these.
extern TFrmSplash *FrmSplash;
extern TFrmMain *FrmMain;
extern TFrmSong *FrmSong;
extern TFrmListSong *FrmListSong;
extern TFrmAbout *FrmAbout;

// The start sequence: the five windows, in order. An error while a window
// is built goes to the caller; an error in a create handler is shown in the
// error box and start-up goes on. playerOptions go to the player component:
// the program passes none, tests ask for no video or sound output.
void createForms(const QStringList &playerOptions = {});

// Destroys the windows that exist, player first, and clears the references.
void destroyForms();
