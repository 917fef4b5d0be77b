/*
 * On POSIX systems the C library's _Exit alone ends the process.
 */
#include "platform/ProgramEnd.h"

#include <cstdlib>

void endProgramNow(int code)
{
    std::_Exit(code);
}
