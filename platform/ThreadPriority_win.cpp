// A thread's priority on Windows.
#include "platform/ThreadPriority.h"

#include <windows.h>

void lowerThisThreadsPriority()
{
    // A failure leaves the thread as it was: slower answers, nothing worse.
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
