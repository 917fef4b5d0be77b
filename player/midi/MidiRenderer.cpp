/*
 * Plays a song's MIDI events into a FluidSynth synthesiser and takes its sound out as interleaved
 * 16-bit samples. The constructor turns each event's tick into a frame number; seek then rebuilds
 * the synthesiser's state at a frame, and render goes on from there, sending events as their
 * frames come up. Both move m_position and m_next together, so that m_next is the first event not
 * yet dealt with. Changed playback settings come in through seek.
 */
#include "player/midi/MidiRenderer.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>

MidiRenderer::MidiRenderer(const MidiFile &file, SoundFont::Lease synthesizer, int melodyChannel)
    : m_synthesizer(std::move(synthesizer))
    , m_melodyChannel(melodyChannel)
{
    const MidiClock clock(file);
    double last = 0;
    for (const MidiEvent &event : file.events) {
        const double at = clock.seconds(event.tick);
        last = std::max(last, at);
        // Only what the synthesiser hears; tempo and words are the clock's.
        if (event.isMeta())
            continue;
        m_events.append({qint64(std::llround(at * Synthesizer::SampleRate)), event});
    }
    m_frames = qint64(std::llround((last + TailSeconds) * Synthesizer::SampleRate));
}

void MidiRenderer::sendNote(int channel, int key, int velocity)
{
    fluid_synth_t *synth = m_synthesizer->synth();
    if (channel != DrumChannel)
        key += m_playback.transpose;
    if (key < 0 || key > 127)
        return;
    // A note-on with velocity 0 is a note-off in MIDI. Releases go out before the melody test
    // below, so they pass even when the melody is off.
    if (velocity == 0) {
        fluid_synth_noteoff(synth, channel, key);
        return;
    }
    if (channel == m_melodyChannel && !m_playback.melodyOn)
        return;
    fluid_synth_noteon(synth, channel, key, velocity);
}

void MidiRenderer::send(const MidiEvent &event)
{
    fluid_synth_t *synth = m_synthesizer->synth();
    const int channel = event.channel();
    switch (event.kind()) {
    case 0x80:
        sendNote(channel, event.data1, 0);
        break;
    case 0x90:
        sendNote(channel, event.data1, event.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, event.data1, event.data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, event.data1, event.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, event.data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, event.data1);
        break;
    case 0xE0:
        // Two 7-bit halves, low first: 0 and 64 give 64 << 7 = 8192, the centre.
        fluid_synth_pitch_bend(synth, channel, event.data1 | event.data2 << 7);
        break;
    default:
        // System exclusive: the resets and settings of GM, GS and XG songs.
        if (event.status == 0xF0 && !event.data.isEmpty()) {
            // fluid_synth_sysex takes the message without its 0xF0 and 0xF7; the 0xF0 is in
            // status, not in data.
            QByteArray body = event.data;
            if (body.endsWith('\xF7'))
                body.chop(1);
            fluid_synth_sysex(synth, body.constData(), int(body.size()), nullptr, nullptr, nullptr, 0);
        }
        break;
    }
}

void MidiRenderer::seek(qint64 frame, const MidiPlayback &playback)
{
    fluid_synth_t *synth = m_synthesizer->synth();
    fluid_synth_system_reset(synth);
    m_playback = playback;
    m_position = std::clamp<qint64>(frame, 0, m_frames);
    // Everything before the point but the notes; the notes held there
    // sound again from it.
    std::map<std::pair<int, int>, int> held;
    m_next = 0;
    // Events at the very frame are left for render, which sends those up to and including its
    // position.
    for (; m_next < m_events.size() && m_events[m_next].frame < m_position; ++m_next) {
        const MidiEvent &event = m_events[m_next].event;
        // Notes are held under their keys as the file has them; sendNote transposes them when they
        // are struck again.
        const auto note = std::make_pair(event.channel(), int(event.data1));
        if (event.kind() == 0x90 && event.data2 > 0)
            held[note] = event.data2;
        else if (event.kind() == 0x80 || event.kind() == 0x90)
            held.erase(note);
        else
            send(event);
    }
    for (const auto &[note, velocity] : held)
        sendNote(note.first, note.second, velocity);
}

qint64 MidiRenderer::render(qint16 *out, qint64 count)
{
    fluid_synth_t *synth = m_synthesizer->synth();
    count = std::min(count, m_frames - m_position);
    qint64 done = 0;
    while (done < count) {
        while (m_next < m_events.size() && m_events[m_next].frame <= m_position)
            send(m_events[m_next++].event);
        // Sound is made up to the next event and no further, so each event takes effect at its own
        // frame. The events due are already sent, so a chunk is never empty and the loop moves on.
        const qint64 until = m_next < m_events.size() ? m_events[m_next].frame : m_frames;
        const int chunk = int(std::min<qint64>({count - done, until - m_position, 4096}));
        fluid_synth_write_s16(synth, chunk, out + 2 * done, 0, 2, out + 2 * done, 1, 2);
        done += chunk;
        m_position += chunk;
    }
    return done;
}
