/*
 * Loads a stereo WAV file into one float vector per channel and measures stretches of it. The
 * reader walks the file's chunks and gives nothing unless it ends up with a format it can decode.
 * Each measurement turns its times into a range of samples through frames(), and levels go through
 * toDb(), so silence has the same floor throughout. The pitch search repeats the tone measurement,
 * and the search for quiet repeats the level measurement over short steps.
 */
#include "SoundAnalysis.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double toDb(double meanSquare)
{
    // Zero has no logarithm, hence the floor. A full-scale sine has a mean square of 0.5 and so
    // reads about -3 dB.
    return meanSquare > 0 ? std::max(10.0 * std::log10(meanSquare), SilenceDb) : SilenceDb;
}

} // namespace

std::optional<StereoSound> StereoSound::read(const QString &wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };

    int tag = 0, channels = 0, bits = 0;
    qint64 rate = 0;
    qsizetype dataAt = -1, dataSize = 0;
    // Each chunk opens with a four-byte name and a four-byte size. The walk ends at the data
    // chunk, so a format chunk counts only if it comes first.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = u32(at + 4);
        if (id == "fmt " && at + 8 + 16 <= bytes.size()) {
            tag = u16(at + 8);
            channels = u16(at + 10);
            rate = u32(at + 12);
            bits = u16(at + 22);
            if (tag == 0xFFFE && at + 8 + 26 <= bytes.size()) // extensible: the sub-format opens with the real tag
                tag = u16(at + 8 + 24);
        } else if (id == "data") {
            dataAt = at + 8;
            // A size that runs past the end of the file is treated like an unset one: the data is
            // whatever is there.
            const bool unset = size == 0 || size == 0xFFFFFFFFu || dataAt + qsizetype(size) > bytes.size();
            dataSize = unset ? bytes.size() - dataAt : qsizetype(size);
            break;
        }
        // Chunks are padded to an even length: one of 5 bytes moves the walk on by 8 + 5 + 1 = 14.
        at += 8 + qsizetype(size) + (size & 1);
    }
    const bool float32 = tag == 3 && bits == 32;
    const bool int16 = tag == 1 && bits == 16;
    if (dataAt < 0 || channels != 2 || rate <= 0 || !(float32 || int16))
        return std::nullopt;

    StereoSound sound;
    sound.m_rate = int(rate);
    const int sampleBytes = bits / 8;
    // The division drops an incomplete last frame: 4098 bytes of 16-bit sound, at 4 bytes a frame,
    // give 1024 frames.
    const qsizetype frames = dataSize / (2 * sampleBytes);
    for (auto &channel : sound.m_channel)
        channel.reserve(std::size_t(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            const char *p = bytes.constData() + dataAt + (i * 2 + c) * sampleBytes;
            sound.m_channel[c].push_back(float32 ? qFromLittleEndian<float>(p)
                                                 : float(qFromLittleEndian<qint16>(p) / 32768.0));
        }
    }
    return sound;
}

double StereoSound::seconds() const
{
    return double(m_channel[0].size()) / m_rate;
}

std::pair<std::size_t, std::size_t> StereoSound::frames(double from, double to) const
{
    // Clamping keeps both ends inside the sound, and a stretch whose end lies before its start
    // comes out empty instead of reversed. At 44100 Hz, 0.5 to 1.0 s gives samples 22050 up to,
    // but not including, 44100.
    const double count = double(m_channel[0].size());
    const auto at = [&](double time) { return std::size_t(std::clamp(std::floor(time * m_rate), 0.0, count)); };
    const std::size_t first = at(from);
    return {first, std::max(first, at(to))};
}

double StereoSound::levelDb(int channel, double from, double to) const
{
    const auto [first, last] = frames(from, to);
    if (last == first)
        return SilenceDb;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += double(m_channel[channel][i]) * m_channel[channel][i];
    return toDb(sum / double(last - first));
}

double StereoSound::toneDb(int channel, double hz, double from, double to) const
{
    const auto [first, last] = frames(from, to);
    const std::size_t n = last - first;
    // Too few samples tell frequencies apart poorly; the bound also keeps n - 1 below from being
    // zero.
    if (n < 64)
        return SilenceDb;
    // Goertzel over a Hann window, which keeps a neighbouring tone from
    // leaking in; the window halves a sine's amplitude, which the factor 4
    // (instead of 2) restores.
    const double w = 2.0 * std::numbers::pi * hz / m_rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        const double s0 = m_channel[channel][first + i] * hann + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The last two states alone give the squared magnitude, whatever the tone's phase. Rounding
    // can take it slightly below zero, hence the max before the root.
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // For a full-scale sine the root is about n / 4, so the amplitude is 1 and the mean square
    // below 0.5.
    const double amplitude = 4.0 * std::sqrt(std::max(power, 0.0)) / double(n);
    return toDb(amplitude * amplitude / 2.0);
}

double StereoSound::pitchHz(int channel, double nearHz, double from, double to) const
{
    double best = nearHz, bestDb = SilenceDb;
    // Around 440 Hz this tries 418 to 462 Hz in steps of 0.44 Hz. If no try rises above SilenceDb,
    // nearHz itself is returned.
    for (int step = -50; step <= 50; ++step) {
        const double hz = nearHz * (1.0 + step / 1000.0);
        const double db = toneDb(channel, hz, from, to);
        if (db > bestDb) {
            best = hz;
            bestDb = db;
        }
    }
    return best;
}

std::vector<double> StereoSound::quietStarts(int channel, double from, double to) const
{
    // The threshold follows the stretch's own level, so loudness does not matter. A wholly silent
    // stretch gives -220, which no step can fall below, and so no starts.
    const double quietDb = levelDb(channel, from, to) - 20;
    constexpr double Step = 0.005;
    // A time-stretcher may leave a short blip inside a quiet stretch: only
    // after this much sound does the next quiet count as a new one.
    constexpr double Sounding = 0.1;
    std::vector<double> starts;
    double soundSince = -1; // a stretch that opens quiet has not fallen quiet
    for (double at = from; at + Step <= to; at += Step) {
        const bool quiet = levelDb(channel, at, at + Step) < quietDb;
        if (quiet && soundSince >= 0 && at - soundSince >= Sounding)
            starts.push_back(at);
        if (quiet)
            soundSince = -1;
        else if (soundSince < 0)
            soundSince = at;
    }
    return starts;
}
