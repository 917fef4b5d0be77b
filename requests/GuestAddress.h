#pragma once

#include <QByteArray>

class QHostAddress;

namespace Requests {

// The form in which the server counts a guest's address for its limits:
// an IPv4 address as it stands (also when it came as IPv6's mapped form),
// and an IPv6 address by its /64, the network one device takes its many
// addresses from.
QByteArray guestAddress(const QHostAddress &address);

} // namespace Requests
