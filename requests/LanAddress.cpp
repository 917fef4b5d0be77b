/*
 * Picks one IPv4 address as text, trying the environment first and then the interfaces in the
 * order Qt lists them; the environment's value is returned unchecked.
 */
#include "requests/LanAddress.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace Requests {

QString lanAddress()
{
    const QString chosen = qEnvironmentVariable("CANTORA_LAN_ADDRESS");
    if (!chosen.isEmpty())
        return chosen;
    const auto wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // Comparing with the whole mask demands both flags; a plain non-zero test would accept an
        // interface with only one.
        if ((interface.flags() & wanted) != wanted || interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                return entry.ip().toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

} // namespace Requests
