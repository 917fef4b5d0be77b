/*
 * Defines the shared window pointers, each null until it is set.
 */
#include "Forms.h"

TFrmSplash *FrmSplash = nullptr;
TFrmMain *FrmMain = nullptr;
TFrmSong *FrmSong = nullptr;
TFrmListSong *FrmListSong = nullptr;
TFrmAbout *FrmAbout = nullptr;
