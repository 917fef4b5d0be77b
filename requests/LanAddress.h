#pragma once

#include <QString>

namespace Requests {

// The address the guests' phones reach us at: CANTORA_LAN_ADDRESS when it
// is set, else the first IPv4 address of an interface that is up, running
// and not the loopback, else 127.0.0.1.
QString lanAddress();

} // namespace Requests
