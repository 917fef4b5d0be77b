#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// One event of a Standard MIDI File, at its place in the song.
struct MidiEvent {
    qint64 tick = 0;
    int track = 0;
    // The status byte: 0x80..0xEF a channel message, 0xFF a meta event,
    // 0xF0/0xF7 a system exclusive message.
    quint8 status = 0;
    quint8 data1 = 0;
    quint8 data2 = 0;
    // A meta event's type; its text or data in data.
    quint8 metaType = 0;
    QByteArray data;

    int channel() const { return status & 0x0F; }
    int kind() const { return status & 0xF0; }
    bool isMeta() const { return status == 0xFF; }
};

// A Standard MIDI File (format 0, 1 or 2), read whole. The reader takes
// what it can: a track cut short keeps the events before the cut, and an
// event that would need more bytes than the file holds ends its track.
struct MidiFile {
    // Ticks per quarter note; for SMPTE timing, ticks per second as negative.
    int division = 480;
    // Every track's events, merged in time; at the same tick, in track order.
    QList<MidiEvent> events;
    int trackCount = 0;
    QList<QString> trackNames;

    // Bounds that no song comes near: beyond them the file plays what came
    // before (a runaway track, or a delta time that jumps hours ahead).
    static constexpr qint64 MaxFileSize = qint64(16) << 20;
    static constexpr int MaxEvents = 1'000'000;
    static constexpr double MaxSeconds = 30 * 60;

    // Empty with ok false when the bytes are not a MIDI file at all.
    static MidiFile parse(const QByteArray &bytes, bool *ok = nullptr);
};

// When each tick sounds, from the file's tempo changes.
class MidiClock
{
public:
    explicit MidiClock(const MidiFile &file);

    double seconds(qint64 tick) const;
    qint64 tick(double seconds) const;

private:
    struct Change {
        qint64 tick;
        double seconds;
        // Seconds per tick from this change on.
        double secondsPerTick;
    };
    QList<Change> m_changes;
};
