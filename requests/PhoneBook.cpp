#include "requests/PhoneBook.h"

#include "requests/Secrets.h"

namespace Requests {

namespace {

constexpr int MostAddresses = 1024;

} // namespace

PhoneBook::PhoneBook(const PhoneLimits &limits)
    : m_limits(limits)
{
}

PhoneBook::Phone *PhoneBook::find(QByteArrayView cookie, qint64 nowMs)
{
    const qsizetype dot = cookie.indexOf('.');
    if (dot <= 0 || dot > 19)
        return nullptr;
    bool ok = false;
    const quint64 number = cookie.first(dot).toULongLong(&ok);
    if (!ok)
        return nullptr;
    const auto found = m_phones.find(number);
    if (found == m_phones.end() || !sameSecret(found->second.secret, cookie.sliced(dot + 1)))
        return nullptr;
    found->second.seenMs = nowMs;
    return &found->second;
}

PhoneBook::Phone *PhoneBook::add(const QByteArray &address, qint64 nowMs)
{
    if (m_newPerAddress.size() >= MostAddresses && !m_newPerAddress.contains(address))
        m_newPerAddress.clear();
    auto limit = m_newPerAddress.find(address);
    if (limit == m_newPerAddress.end())
        limit = m_newPerAddress.insert(address, RateLimit(m_limits.newPhonesPerSecond, m_limits.newPhonesBurst));
    if (!limit->take(nowMs))
        return nullptr;
    if (int(m_phones.size()) >= MostPhones)
        forgetOldest();
    const quint64 number = ++m_lastNumber;
    const auto [added, _] = m_phones.emplace(
        number, Phone{number, randomSecret(), RateLimit(m_limits.changesPerSecond, m_limits.changesBurst),
                      RateLimit(m_limits.searchesPerSecond, m_limits.searchesBurst),
                      RateLimit(m_limits.readsPerSecond, m_limits.readsBurst), nowMs});
    return &added->second;
}

QByteArray PhoneBook::cookie(const Phone &phone)
{
    return QByteArray::number(phone.number) + '.' + phone.secret;
}

void PhoneBook::forgetOldest()
{
    auto oldest = m_phones.begin();
    for (auto it = m_phones.begin(); it != m_phones.end(); ++it) {
        if (it->second.seenMs < oldest->second.seenMs)
            oldest = it;
    }
    if (oldest != m_phones.end())
        m_phones.erase(oldest);
}

} // namespace Requests
