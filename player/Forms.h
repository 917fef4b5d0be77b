#pragma once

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
