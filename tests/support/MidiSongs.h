#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// MIDI karaoke songs made for the tests and the demo, with known notes and
// known words at known times.
namespace MidiSongs {

struct Note {
    double start = 0;
    double length = 0;
    int channel = 0;
    int key = 60;
    int velocity = 100;
};
// A text or lyric event (meta type 1 or 5) at its second.
struct Text {
    double at = 0;
    int type = 1;
    QByteArray bytes;
    int track = 1;
};
// A controller's value from the song's start (10: the pan, 0 left, 127 right).
struct Controller {
    int channel = 0;
    int number = 10;
    int value = 64;
};
struct Song {
    // Ticks per quarter note; at 120 beats a minute a second is 2 * division.
    int division = 480;
    int beatsPerMinute = 120;
    // One program per channel that plays; channel 9 is the drums.
    QList<QPair<int, int>> programs;
    QList<Note> notes;
    QList<Text> texts;
    QList<Controller> controllers;
    // Names of the tracks after the first (the tempo track): track 1 holds
    // channel 0, track 2 the other channels and the texts.
    QString melodyTrackName = QStringLiteral("Track 1");
};
QByteArray midiFile(const Song &song);

// The test song. From 0 to 4 s channel 1 holds A3 (220 Hz) alone, for the
// pitch; then channel 0, the guide melody, sings twelve syllables of half a
// second each over channel 1's low D (146.8 Hz), with a hi-hat on the beat.
// The syllables make three lines of four.
inline constexpr double ToneHz = 220.0;
inline constexpr double ToneEnd = 4.0;
inline constexpr double WordsStart = 4.0;
inline constexpr double SyllableSeconds = 0.5;
inline constexpr double LowHz = 146.83;
// The melody's first note, A4; the others climb a major scale from it.
inline constexpr double MelodyHz = 440.0;
QString title();
QString artist();
// The syllables of each line.
QList<QStringList> lines();
Song testSong();

// The same song in its files: an NCN song's three (lyrics in TIS-620), and
// a .kar with the words in its text events.
QByteArray ncnMidi();
QByteArray ncnLyrics();
QByteArray ncnCursor();
QByteArray kar();
// A cursor value for a second of the test song (120 beats a minute).
quint16 cursorAt(double seconds);

// Writes the test song into the VIDEO folder as an NCN song in sibling
// folders (NCN/Song/TEST0001.mid, NCN/Lyrics/..., NCN/Cursor/...) and as
// "Thai MIDI.kar". Returns the paths written, below video.
QStringList writeSongs(const QString &video);

} // namespace MidiSongs
