#pragma once

#include "requests/RateLimit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>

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
    // An address may do as much as this many phones together, however many
    // phones it makes up.
    double phonesPerAddress = 4;
};

// The phones that have visited, each known by the secret cookie it was
// given: "<number>.<secret>". The number finds the phone; the secret,
// compared in constant time, proves it. Each phone has its own limits, and
// so has each guest's address, for all its phones together.
class PhoneBook final
{
public:
    explicit PhoneBook(const PhoneLimits &limits = PhoneLimits());

    // Beyond this many the phone seen longest ago is forgotten.
    static constexpr int MostPhones = 4096;
    // Beyond this many the address seen longest ago is forgotten; never
    // all of them, so that no address's limits start afresh for another's.
    static constexpr int MostAddresses = 1024;

    struct Limits {
        RateLimit changes;
        RateLimit searches;
        RateLimit reads;
    };
    struct Address {
        Limits limits;
        RateLimit newPhones;
        qint64 seenMs = 0;
    };
    struct Phone {
        quint64 number = 0;
        QByteArray secret;
        Limits limits;
        // The guest's address when the phone was made.
        QByteArray address;
        qint64 seenMs = 0;
    };

    // The address's record, made when it is new.
    Address &address(const QByteArray &address, qint64 nowMs);
    // The phone that cookie names, or null.
    Phone *find(QByteArrayView cookie, qint64 nowMs);
    // The phone of that number, or null.
    const Phone *phone(quint64 number) const;
    // A new phone for a visitor from that address; null when that address
    // has had too many new ones lately (a client that drops its cookies).
    Phone *add(const QByteArray &address, Address &from, qint64 nowMs);
    static QByteArray cookie(const Phone &phone);
    // A phone of the night before a restart, under its number and secret,
    // so that its cookie still finds it; new phones are numbered after it.
    void restore(quint64 number, const QByteArray &secret);

private:
    struct Hash {
        size_t operator()(const QByteArray &bytes) const { return qHash(bytes); }
    };

    Limits limits(double times) const;
    void forgetOldestPhone();
    void forgetOldestAddress();

    PhoneLimits m_limits;
    std::unordered_map<quint64, Phone> m_phones;
    quint64 m_lastNumber = 0;
    std::unordered_map<QByteArray, Address, Hash> m_addresses;
};

} // namespace Requests
