#pragma once

#include "player/midi/LyricTimeline.h"

struct MidiFile;

// The channel that carries the sung line, which Alt+T turns off and on:
// the channel of a track named for it ("melody", "vocal", "ทำนอง", ...), or
// else the channel whose notes start when the words are sung. -1 for none.
namespace GuideMelody {

int channel(const MidiFile &file, const LyricTimeline &words);

} // namespace GuideMelody
