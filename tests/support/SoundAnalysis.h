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
    // The frequency within 5 % of nearHz that sounds loudest in one channel
    // over [from, to), to a thousandth of nearHz: a lone tone's pitch.
    double pitchHz(int channel, double nearHz, double from, double to) const;
    // The times within [from, to) at which one channel falls quiet (20 dB
    // under its level over that stretch) after sounding for 0.1 s, to 5 ms.
    std::vector<double> quietStarts(int channel, double from, double to) const;

private:
    StereoSound() = default;
    std::pair<std::size_t, std::size_t> frames(double from, double to) const;

    int m_rate = 0;
    std::vector<float> m_channel[2];
};
