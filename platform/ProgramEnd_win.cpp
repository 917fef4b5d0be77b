// Ending the program on Windows: the C library's _Exit ends it through
// ExitProcess, which stops the other threads and then runs every DLL's
// detach code; TerminateProcess runs none.
#include "platform/ProgramEnd.h"

#include <windows.h>

#include <cstdlib>

void endProgramNow(int code)
{
    ::TerminateProcess(::GetCurrentProcess(), UINT(code));
    // Only when the system refused to end it.
    std::_Exit(code);
}
