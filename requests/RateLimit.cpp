/*
 * Refills the bucket inside take(), from the time passed, without a timer.
 */
#include "requests/RateLimit.h"

#include <algorithm>

namespace Requests {

RateLimit::RateLimit(double perSecond, double burst)
    : m_perMs(perSecond / 1000.0)
    , m_burst(burst)
    , m_tokens(burst)
{
}

bool RateLimit::take(qint64 nowMs)
{
    // At 2 a second, 250 ms add half a token; a clock that went back adds none.
    if (m_lastMs >= 0 && nowMs > m_lastMs)
        m_tokens = std::min(m_burst, m_tokens + double(nowMs - m_lastMs) * m_perMs);
    m_lastMs = std::max(m_lastMs, nowMs);
    if (m_tokens < 1.0)
        return false;
    m_tokens -= 1.0;
    return true;
}

} // namespace Requests
