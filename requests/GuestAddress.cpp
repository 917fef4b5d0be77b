/*
 * Reduces an address to the text that stands for one guest.
 */
#include "requests/GuestAddress.h"

#include <QHostAddress>

namespace Requests {

QByteArray guestAddress(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString().toLatin1();
    Q_IPV6ADDR network = address.toIPv6Address();
    // Bytes 8 to 15 are the lower 64 bits; cleared, they make one network's addresses equal.
    for (int i = 8; i < 16; ++i)
        network[i] = 0;
    return QHostAddress(network).toString().toLatin1() + "/64";
}

} // namespace Requests
