#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// Levels in dBFS at or below this mean silence.
constexpr double SilenceDb = -200;

// The sound of a stereo WAV file, as a player writes it (ao=pcm, 32-bit
// float or 16-bit integer) or a recorder records it (16-bit integer). A
// writer that was cut off may leave the data size unset; then the rest of
// the file is taken as data.
class StereoSound final
{
public:
    static std::optional<StereoSound> read(const QString &wavPath);

    int rate() const { return m_rate; }
    double seconds() const;

    // Channel 0 is the left one, 1 the right one. Times are in seconds and
    // are cut to the sound's length; an empty stretch reads as silence.

    // The RMS level of one channel over [from, to), in dBFS.
    double levelDb(int channel, double from, double to) const;
    // The level of one frequency in one channel over [from, to), in dBFS:
    // a sine of that frequency alone reads as its RMS level, and other
    // frequencies fall away.
    double toneDb(int channel, double hz, double from, double to) const;

private:
    StereoSound() = default;
    std::pair<std::size_t, std::size_t> frames(double from, double to) const;

    int m_rate = 0;
    std::vector<float> m_channel[2];
};
