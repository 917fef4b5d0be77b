#pragma once

#include <QtGlobal>

namespace Requests {

// A token bucket: burst tokens at most, refilled at perSecond; each
// allowed event takes one. Time is the caller's, in milliseconds.
class RateLimit final
{
public:
    RateLimit(double perSecond, double burst);

    // Whether an event now is within the limit; if so, it is counted.
    bool take(qint64 nowMs);

private:
    double m_perMs;
    double m_burst;
    double m_tokens;
    qint64 m_lastMs = -1;
};

} // namespace Requests
