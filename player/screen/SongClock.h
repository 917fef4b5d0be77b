#pragma once

#include <QtGlobal>

// Where a playing song is, between mpv's readings of it. mpv is asked a
// few times a second, never waited for; in between, the song moves on at
// its playback speed, so the words move smoothly at every frame. A reading
// that stands still holds the song (paused, or not yet started); one far
// from where the song was thought to be is taken as it is (a seek); small
// differences are taken up gently, so that the words never jump back.
class SongClock final
{
public:
    // Nothing read yet: the song's start, standing still.
    void reset();
    // mpv's reading of the song's second, its speed, and the moment of the
    // reading in milliseconds of a steady clock.
    void read(double songSeconds, double speed, qint64 wallMs);
    // The song's second at that moment of the same clock.
    double at(qint64 wallMs) const;
    // Whether the song moves, as far as the readings tell.
    bool moving() const { return m_rate > 0; }

private:
    bool m_known = false;
    double m_anchorSeconds = 0;
    qint64 m_anchorMs = 0;
    // Song seconds a second.
    double m_rate = 0;
    double m_lastReading = 0;
    qint64 m_lastReadingMs = 0;
};
