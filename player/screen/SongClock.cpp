#include "player/screen/SongClock.h"

#include <algorithm>
#include <cmath>

namespace {

// Farther than this from the song's expected place, a reading is a jump.
constexpr double JumpSeconds = 0.3;
// The share of a small difference taken up at each reading.
constexpr double Pull = 0.3;
// Without a new reading the song is not moved on further than this: a
// stalled player does not run the words away.
constexpr qint64 AheadMs = 400;

} // namespace

void SongClock::reset()
{
    *this = SongClock();
}

void SongClock::read(double songSeconds, double speed, qint64 wallMs)
{
    const bool moved = m_known && std::abs(songSeconds - m_lastReading) > 1e-6;
    const double expected = at(wallMs);
    if (!moved) {
        m_anchorSeconds = songSeconds;
        m_rate = 0;
    } else if (m_rate == 0 || std::abs(songSeconds - expected) > JumpSeconds) {
        m_anchorSeconds = songSeconds;
        m_rate = speed;
    } else {
        m_anchorSeconds = expected + (songSeconds - expected) * Pull;
        m_rate = speed;
    }
    m_anchorMs = wallMs;
    m_known = true;
    m_lastReading = songSeconds;
    m_lastReadingMs = wallMs;
}

double SongClock::at(qint64 wallMs) const
{
    if (!m_known)
        return 0;
    const qint64 until = std::min(wallMs, m_lastReadingMs + AheadMs);
    return m_anchorSeconds + m_rate * double(std::max<qint64>(until - m_anchorMs, 0)) / 1000;
}
