#include "UFormAbout.h"
