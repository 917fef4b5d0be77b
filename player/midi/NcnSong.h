#pragma once

#include "player/midi/LyricTimeline.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class MidiClock;
struct MidiFile;

// An NCN song: its music (NAME.mid), its words (NAME.lyr: title, artist,
// key and a separator line, then the lyrics) and its cursor (NAME.cur: one
// 16-bit little-endian time for each letter of the lyrics). Libraries keep
// them in sibling folders (Song/, Lyrics/, Cursor/) at the same place below
// them, or side by side in one folder.
namespace NcnSong {

struct Files {
    QString midi;
    QString lyrics;
    QString cursor;
};
// The song's three files as found from any one of them; a file not found
// is empty.
Files find(const QString &path);

// The cursor's unit: a 24th of a quarter note, in the MIDI file's ticks.
qint64 cursorTick(quint16 value, int division);

// The timeline of the lyrics' bytes and the cursor's bytes, timed by the
// MIDI file; empty cursor bytes leave the words without times.
LyricTimeline read(const QByteArray &lyrics, const QByteArray &cursor, const MidiFile &midi);

// Bounds that no song's words come near.
inline constexpr qint64 MaxLyricsSize = qint64(1) << 20;
inline constexpr qint64 MaxCursorSize = qint64(2) << 20;

} // namespace NcnSong
