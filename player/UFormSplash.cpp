#include "UFormSplash.h"
