#include "UFormSong.h"
