#include "TWindowsMediaPlayer.h"
