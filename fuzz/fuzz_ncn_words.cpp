// An NCN song's lyrics and cursor of arbitrary bytes (the first byte says
// how many of the rest are the lyrics), timed by a small MIDI file: nothing
// crashes or hangs, and every letter has a time, in order.
#include "Require.h"
#include "player/midi/MidiFile.h"
#include "player/midi/NcnSong.h"
#include "platform/ThaiText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Two tempos, so that the cursor's times cross a change.
const QByteArray Midi("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0"
                      "MTrk\x00\x00\x00\x13"
                      "\x00\xFF\x51\x03\x07\xA1\x20"
                      "\x83\x60\xFF\x51\x03\x0F\x42\x40"
                      "\x00\xFF\x2F\x00",
                      41);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype split = std::min<qsizetype>(rest.size(), qsizetype(data[0]) * 4);
    const QByteArray lyrics = rest.left(split);
    const QByteArray cursor = rest.mid(split);
    static const MidiFile midi = MidiFile::parse(Midi);
    require(ThaiText::decodeTis620(lyrics).size() == lyrics.size());
    const LyricTimeline timeline = NcnSong::read(lyrics, cursor, midi);
    double last = 0;
    for (const LyricLine &line : timeline.lines) {
        require(line.times.size() == line.text.size());
        for (double at : line.times) {
            require(at >= last);
            last = at;
        }
    }
    return 0;
}
