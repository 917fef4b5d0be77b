#include "player/midi/GuideMelody.h"

#include "player/midi/MidiFile.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>

namespace GuideMelody {

namespace {

constexpr int DrumChannel = 9;
// A note starts "when a letter is sung" within this.
constexpr double LineUpSeconds = 0.08;
// The channel must start a note at this share of the sung moments at least.
constexpr double LeastShareLinedUp = 0.5;

bool namesTheMelody(const QString &name)
{
    static const QStringList words = {QStringLiteral("melody"), QStringLiteral("vocal"), QStringLiteral("voice"),
                                      QStringLiteral("guide"), QStringLiteral("lead"), QStringLiteral("ทำนอง"),
                                      QStringLiteral("เมโลดี้"), QStringLiteral("ร้อง")};
    return std::any_of(words.cbegin(), words.cend(),
                       [&name](const QString &word) { return name.contains(word, Qt::CaseInsensitive); });
}

bool isNoteOn(const MidiEvent &event)
{
    return event.kind() == 0x90 && event.data2 > 0;
}

// The moments a new letter group is sung, each at least LineUpSeconds apart.
QList<double> sungMoments(const LyricTimeline &words)
{
    QList<double> moments;
    for (const LyricLine &line : words.lines) {
        for (qsizetype i = 0; i < line.times.size(); ++i) {
            if (line.text[i].isSpace())
                continue;
            if (moments.isEmpty() || line.times[i] - moments.constLast() >= LineUpSeconds)
                moments.append(line.times[i]);
        }
    }
    return moments;
}

} // namespace

int channel(const MidiFile &file, const LyricTimeline &words)
{
    for (const MidiEvent &event : file.events) {
        if (isNoteOn(event) && event.channel() != DrumChannel && namesTheMelody(file.trackNames.value(event.track)))
            return event.channel();
    }

    const QList<double> moments = sungMoments(words);
    if (moments.isEmpty())
        return -1;
    const MidiClock clock(file);
    std::array<QList<double>, 16> starts;
    for (const MidiEvent &event : file.events) {
        if (isNoteOn(event) && event.channel() != DrumChannel)
            starts[event.channel()].append(clock.seconds(event.tick));
    }
    // Most of the sung moments start one of its notes, and most of its notes
    // start at a sung moment: an accompaniment that plays all the time lines
    // up with every word, but most of its notes with none.
    auto near = [](const QList<double> &sorted, double at) {
        const auto it = std::lower_bound(sorted.cbegin(), sorted.cend(), at - LineUpSeconds);
        return it != sorted.cend() && *it <= at + LineUpSeconds;
    };
    int best = -1;
    double bestScore = 0;
    for (int channel = 0; channel < 16; ++channel) {
        const QList<double> &notes = starts[channel];
        if (notes.isEmpty())
            continue;
        const double found = double(std::count_if(moments.cbegin(), moments.cend(),
                                                   [&](double moment) { return near(notes, moment); })) /
                             double(moments.size());
        const double sung = double(std::count_if(notes.cbegin(), notes.cend(),
                                                  [&](double note) { return near(moments, note); })) /
                            double(notes.size());
        const double score = 2 * found * sung / (found + sung + 1e-9);
        if (found >= LeastShareLinedUp && score > bestScore) {
            best = channel;
            bestScore = score;
        }
    }
    return best;
}

} // namespace GuideMelody
