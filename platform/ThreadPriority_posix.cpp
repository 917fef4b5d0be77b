// A thread's priority on POSIX systems: on Linux each thread has a nice
// value of its own, set through its thread id.
#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

void lowerThisThreadsPriority()
{
#ifdef __linux__
    // A failure leaves the thread as it was: slower answers, nothing worse.
    (void)setpriority(PRIO_PROCESS, id_t(gettid()), 10);
#endif
}
