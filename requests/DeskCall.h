#pragma once

#include "requests/GuestQueue.h"

#include <functional>

class QObject;

namespace Requests {

// Runs work on context's thread (the GUI's) and waits for its answer, for
// timeoutMs at most: 503 when it has not run by then, and then it never
// runs. 503 too when it raises, which the handler boundary reports.
DeskAnswer callDesk(QObject *context, std::function<DeskAnswer()> work, int timeoutMs);

} // namespace Requests
