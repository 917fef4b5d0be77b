#pragma once

#include "requests/RateLimit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <unordered_map>

namespace Requests {

// The phones that have visited, each known by the secret cookie it was
// given: "<number>.<secret>". The number finds the phone; the secret,
// compared in constant time, proves it. Each phone has its own limits.
class PhoneBook final
{
public:
    // Beyond this many the phone seen longest ago is forgotten.
    static constexpr int MostPhones = 4096;

    struct Phone {
        quint64 number = 0;
        QByteArray secret;
        // Song requests and removals: 2 a second, 3 at once.
        RateLimit changes{2, 3};
        // Searches, at typing speed.
        RateLimit searches{10, 10};
        // The page and the queue.
        RateLimit reads{10, 20};
        qint64 seenMs = 0;
    };

    // The phone that cookie names, or null.
    Phone *find(QByteArrayView cookie, qint64 nowMs);
    // A new phone for a visitor from that address; null when that address
    // has had too many new ones lately (a client that drops its cookies).
    Phone *add(const QByteArray &address, qint64 nowMs);
    static QByteArray cookie(const Phone &phone);

private:
    void forgetOldest();

    std::unordered_map<quint64, Phone> m_phones;
    quint64 m_lastNumber = 0;
    // New phones per address: 20 at once, then one every two seconds.
    QHash<QByteArray, RateLimit> m_newPerAddress;
};

} // namespace Requests
