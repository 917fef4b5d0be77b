#pragma once

#include "player/midi/LyricTimeline.h"

struct MidiFile;

// The words that a MIDI file carries in its own events: Soft Karaoke's text
// events (a .kar: "@" lines name the song, "\" starts a verse and "/" a
// line), or else lyric events, one syllable each. Empty for a file without
// words.
namespace KarLyrics {

LyricTimeline read(const MidiFile &file);

} // namespace KarLyrics
