#include "UFrmListSong.h"
