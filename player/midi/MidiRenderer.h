#pragma once

#include "player/midi/MidiFile.h"
#include "player/midi/SoundFont.h"

#include <QList>
#include <QtGlobal>

#include <map>
#include <utility>

// What the player changes in a MIDI song's sound as it plays.
struct MidiPlayback {
    // Semitones that every note but the drums moves by.
    int transpose = 0;
    // Whether the guide melody's channel sounds.
    bool melodyOn = true;
};

// A MIDI song as 16-bit stereo sound at the synthesiser's rate, rendered
// on demand from any point. A change of key or of the guide melody takes
// effect from the next seek, which starts the song's state afresh at that
// point: every controller and program as the song set them, and the notes
// that were held there sounding again.
class MidiRenderer final
{
public:
    MidiRenderer(const MidiFile &file, SoundFont::Lease synthesizer, int melodyChannel);

    // The song's whole length, its last notes' release included.
    qint64 frames() const { return m_frames; }
    qint64 position() const { return m_position; }
    int melodyChannel() const { return m_melodyChannel; }

    void seek(qint64 frame, const MidiPlayback &playback);
    // Up to count frames into out (two samples each); 0 at the end.
    qint64 render(qint16 *out, qint64 count);

    static constexpr int DrumChannel = 9;
    // The tail after the last event, for the notes' release and reverb.
    static constexpr double TailSeconds = 2.0;

private:
    struct Timed {
        qint64 frame;
        MidiEvent event;
    };
    void send(const MidiEvent &event);
    void sendNote(int channel, int key, int velocity);

    SoundFont::Lease m_synthesizer;
    QList<Timed> m_events;
    qint64 m_frames = 0;
    qint64 m_position = 0;
    qsizetype m_next = 0;
    int m_melodyChannel = -1;
    MidiPlayback m_playback;
};
