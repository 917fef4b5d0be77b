#include "GapSound.h"

#include "GapSongs.h"
#include "SoundAnalysis.h"

namespace {

constexpr double Window = 0.020;
constexpr double Step = 0.010;
// Shorter runs of one tone are the blend where one song meets the next.
constexpr int MinWindows = 3;

// Whose tone leads over [from, from + Window), or -1 for silence.
int songAt(const StereoSound &sound, double from)
{
    if (sound.levelDb(0, from, from + Window) < GapSilenceDb)
        return -1;
    int best = 0;
    double bestDb = sound.toneDb(0, GapSongs[0].hz, from, from + Window);
    for (int i = 1; i < GapSongCount; ++i) {
        const double db = sound.toneDb(0, GapSongs[i].hz, from, from + Window);
        if (db > bestDb) {
            best = i;
            bestDb = db;
        }
    }
    return best;
}

struct Run {
    int song;
    double from, to;
    int windows;
};

double silenceMs(const StereoSound &sound, double from, double to)
{
    int ms = 0;
    for (double t = from; t + 0.001 <= to; t += 0.001)
        ms += sound.levelDb(0, t, t + 0.001) < GapSilenceDb ? 1 : 0;
    return ms;
}

} // namespace

std::vector<std::vector<double>> soundGaps(const StereoSound &sound)
{
    std::vector<Run> runs;
    for (double t = 0; t + Window <= sound.seconds(); t += Step) {
        const int song = songAt(sound, t);
        if (song < 0)
            continue;
        if (!runs.empty() && runs.back().song == song && t - runs.back().to < Step)
            ++runs.back().windows, runs.back().to = t + Window;
        else
            runs.push_back({song, t, t + Window, 1});
    }
    // Leave out the blends, then join what they split.
    std::vector<Run> tones;
    for (const Run &run : runs) {
        if (run.windows < MinWindows)
            continue;
        if (!tones.empty() && tones.back().song == run.song)
            tones.back().to = run.to;
        else
            tones.push_back(run);
    }
    std::vector<std::vector<double>> gaps;
    for (size_t i = 0; i < tones.size(); ++i) {
        if (tones[i].song == 0)
            gaps.emplace_back();
        if (i == 0 || gaps.empty() || tones[i].song != tones[i - 1].song + 1)
            continue;
        // From the last window of the one to the first of the next.
        gaps.back().push_back(silenceMs(sound, tones[i - 1].to - Window, tones[i].from + Window));
    }
    return gaps;
}
