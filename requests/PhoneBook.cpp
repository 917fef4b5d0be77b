/*
 * Keeps the phones and the addresses in two bounded maps, each entry with its own token buckets
 * and the time it was last seen. A caller first gets the address's record from address(), because
 * add() takes from that record's newPhones budget; find() later turns the cookie back into the
 * phone. What they return points into the maps and holds until that entry is forgotten.
 */
#include "requests/PhoneBook.h"

#include "requests/Secrets.h"

#include <algorithm>

namespace Requests {

namespace {

// The entry seen longest ago; end() for none.
template<typename Map>
typename Map::iterator oldest(Map &map)
{
    auto found = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // An empty map never gets here, so end() is not dereferenced. On a tie the first one met
        // stays.
        if (it->second.seenMs < found->second.seenMs)
            found = it;
    }
    return found;
}

} // namespace

PhoneBook::PhoneBook(const PhoneLimits &limits)
    : m_limits(limits)
{
}

PhoneBook::Limits PhoneBook::limits(double times) const
{
    // Rates and bursts scale alike: with the defaults, 4 phones give an address 8 changes a second
    // and 12 at once.
    return Limits{RateLimit(m_limits.changesPerSecond * times, m_limits.changesBurst * times),
                  RateLimit(m_limits.searchesPerSecond * times, m_limits.searchesBurst * times),
                  RateLimit(m_limits.readsPerSecond * times, m_limits.readsBurst * times)};
}

PhoneBook::Address &PhoneBook::address(const QByteArray &address, qint64 nowMs)
{
    auto found = m_addresses.find(address);
    if (found == m_addresses.end()) {
        // Room is made before the insertion, so the new entry cannot be the one forgotten.
        if (int(m_addresses.size()) >= MostAddresses)
            forgetOldestAddress();
        found = m_addresses
                    .emplace(address, Address{limits(m_limits.phonesPerAddress),
                                              RateLimit(m_limits.newPhonesPerSecond, m_limits.newPhonesBurst), nowMs})
                    .first;
    }
    found->second.seenMs = nowMs;
    return found->second;
}

PhoneBook::Phone *PhoneBook::find(QByteArrayView cookie, qint64 nowMs)
{
    const qsizetype dot = cookie.indexOf('.');
    // No dot gives -1 and a leading dot 0. Nineteen digits always fit in a quint64.
    if (dot <= 0 || dot > 19)
        return nullptr;
    bool ok = false;
    const quint64 number = cookie.first(dot).toULongLong(&ok);
    if (!ok)
        return nullptr;
    const auto found = m_phones.find(number);
    if (found == m_phones.end() || !sameSecret(found->second.secret, cookie.sliced(dot + 1)))
        return nullptr;
    // Only a matching secret counts as a visit; a guessed number does not keep a phone from being
    // forgotten.
    found->second.seenMs = nowMs;
    return &found->second;
}

const PhoneBook::Phone *PhoneBook::phone(quint64 number) const
{
    const auto found = m_phones.find(number);
    return found == m_phones.end() ? nullptr : &found->second;
}

PhoneBook::Phone *PhoneBook::add(const QByteArray &address, Address &from, qint64 nowMs)
{
    // The token is taken first, so that a refused address pushes no other phone out.
    if (!from.newPhones.take(nowMs))
        return nullptr;
    if (int(m_phones.size()) >= MostPhones)
        forgetOldestPhone();
    // Numbers start at 1, which leaves 0 to mean no phone.
    const quint64 number = ++m_lastNumber;
    const auto added = m_phones.emplace(number, Phone{number, randomSecret(), limits(1), address, nowMs}).first;
    return &added->second;
}

void PhoneBook::restore(quint64 number, const QByteArray &secret)
{
    if (number == 0 || secret.isEmpty())
        return;
    // Seen at 0, a restored phone is among the first to be forgotten until its cookie comes back.
    m_phones.insert_or_assign(number, Phone{number, secret, limits(1), QByteArray(), 0});
    // Order does not matter: after 7 and then 3, the next new phone is 8.
    m_lastNumber = std::max(m_lastNumber, number);
}

QByteArray PhoneBook::cookie(const Phone &phone)
{
    return QByteArray::number(phone.number) + '.' + phone.secret;
}

void PhoneBook::forgetOldestPhone()
{
    if (!m_phones.empty())
        m_phones.erase(oldest(m_phones));
}

void PhoneBook::forgetOldestAddress()
{
    if (!m_addresses.empty())
        m_addresses.erase(oldest(m_addresses));
}

} // namespace Requests
