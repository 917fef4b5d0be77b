#pragma once

#include <vector>

class StereoSound;

// Levels below this are silence.
inline constexpr double GapSilenceDb = -50;

// The silences between the songs' tones in a recording, in ms: one list per
// run of songs played in order (a run starts again wherever the first song
// comes back), one figure per change from song i to song i+1. The figure is
// the silence, in 1 ms steps, from the last stretch where song i's tone
// leads to the first where song i+1's does.
std::vector<std::vector<double>> soundGaps(const StereoSound &sound);
