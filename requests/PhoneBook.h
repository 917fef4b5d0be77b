#pragma once

#include "requests/RateLimit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <unordered_map>

namespace Requests {

// Each phone's limits: so many a second, so many at once.
struct PhoneLimits {
    // Song requests and removals.
    double changesPerSecond = 2;
    double changesBurst = 3;
    // Searches, at typing speed.
    double searchesPerSecond = 10;
    double searchesBurst = 10;
    // The page and the queue.
    double readsPerSecond = 10;
    double readsBurst = 20;
    // New phones from one address: a client that drops its cookies.
    double newPhonesPerSecond = 0.5;
    double newPhonesBurst = 30;
};

// The phones that have visited, each known by the secret cookie it was
// given: "<number>.<secret>". The number finds the phone; the secret,
// compared in constant time, proves it. Each phone has its own limits.
class PhoneBook final
{
public:
    explicit PhoneBook(const PhoneLimits &limits = PhoneLimits());

    // Beyond this many the phone seen longest ago is forgotten.
    static constexpr int MostPhones = 4096;

    struct Phone {
        quint64 number = 0;
        QByteArray secret;
        RateLimit changes;
        RateLimit searches;
        RateLimit reads;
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

    PhoneLimits m_limits;
    std::unordered_map<quint64, Phone> m_phones;
    quint64 m_lastNumber = 0;
    QHash<QByteArray, RateLimit> m_newPerAddress;
};

} // namespace Requests
