#pragma once

// Lowers the calling thread's scheduling priority below the others' (nice
// 10 on Linux), for work that may wait so that the video need not: Qt's
// thread priorities do nothing under Linux's normal scheduling.
void lowerThisThreadsPriority();
