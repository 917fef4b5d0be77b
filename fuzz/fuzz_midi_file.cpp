// A MIDI or .kar file of arbitrary bytes: nothing crashes or hangs; what is
// read is in time order and within its bounds, its words are timed in
// order, and its sound renders from any point, as far as the song goes.
#include "Require.h"
#include "player/midi/GuideMelody.h"
#include "player/midi/KarLyrics.h"
#include "player/midi/MidiFile.h"
#include "player/midi/MidiRenderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool ok = false;
    const MidiFile midi = MidiFile::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &ok);
    if (!ok)
        return 0;
    require(midi.events.size() <= MidiFile::MaxEvents);
    const MidiClock clock(midi);
    for (qsizetype i = 1; i < midi.events.size(); ++i)
        require(midi.events[i - 1].tick <= midi.events[i].tick);
    if (!midi.events.isEmpty())
        require(clock.seconds(midi.events.constLast().tick) <= MidiFile::MaxSeconds + 1);

    const LyricTimeline words = KarLyrics::read(midi);
    for (const LyricLine &line : words.lines) {
        require(line.times.size() == line.text.size());
        for (qsizetype i = 1; i < line.times.size(); ++i)
            require(line.times[i - 1] <= line.times[i]);
    }
    const int melody = GuideMelody::channel(midi, words);
    require(melody >= -1 && melody < 16 && melody != MidiRenderer::DrumChannel);

    SoundFont::Lease synthesizer = SoundFont::shared().take();
    require(synthesizer != nullptr);
    MidiRenderer renderer(midi, std::move(synthesizer), melody);
    std::vector<qint16> samples(2 * 512);
    for (qint64 at : {qint64(0), renderer.frames() / 2, renderer.frames() - 100}) {
        renderer.seek(at, {size % 13 == 0 ? -3 : 2, size % 2 == 0});
        const qint64 done = renderer.render(samples.data(), 512);
        require(done >= 0 && done <= 512 && renderer.position() <= renderer.frames());
    }
    return 0;
}
