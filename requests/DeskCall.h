#pragma once

#include "requests/GuestQueue.h"

#include <functional>

class QObject;

namespace Requests {

// Runs work on desk's thread (the GUI's) without waiting for it, and gives
// its answer to done on replyTo's thread; the server goes on serving other
// phones meanwhile. 503 when the work has not started within timeoutMs (it
// then never runs), or when it raises, which the handler boundary reports.
void askDesk(QObject *desk, QObject *replyTo, std::function<DeskAnswer()> work, int timeoutMs,
             std::function<void(const DeskAnswer &)> done);

} // namespace Requests
