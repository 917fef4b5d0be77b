#include "UFormMain.h"
