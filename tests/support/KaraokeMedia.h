#pragma once

#include "TestMedia.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

// Karaoke files for the tests: CD+G graphics, the sound beside them, zip
// archives holding a pair, and a video with two audio tracks.
namespace KaraokeMedia {

// CD+G graphics of one solid colour (4 bits a channel, as the format keeps
// it), for the given time: 300 packets of 24 bytes a second.
QByteArray graphics(const QColor &colour, double seconds);
// The colour the graphics show, as a decoder widens 4 bits to 8.
QColor shownColour(const QColor &colour);

// An MP3 file holding the media maker's sound: its tones and length.
bool makeSound(const QString &mp3Path, const TestMedia &media, QString *error);

// An MP3 whose left channel is a sine of sineHz and whose right channel is
// a held chord (A major over a low A, each note with two octaves above it),
// both about -15 dBFS RMS: a lone tone and a music-like sound side by side.
bool makeToneAndChord(const QString &mp3Path, int sineHz, double seconds, QString *error);

// An MP3 at 48 kHz with a sine of hz on both channels, about -15 dBFS RMS,
// hushed for the first 50 ms of every second: the song's own time can be
// read off its sound, whatever its tempo.
bool makeTicking(const QString &mp3Path, int hz, double seconds, QString *error);

// A zip archive with these entries (name, bytes), stored uncompressed; the
// names are marked UTF-8 unless plainNames, which leaves them unmarked.
QByteArray zip(const QList<QPair<QByteArray, QByteArray>> &entries, bool plainNames = false);

// A file to put in an archive with zipFiles: its name there, and its bytes,
// or else a size for a file of zeros (written sparse: it costs no disk).
struct ZipSource {
    QString name;
    QByteArray bytes;
    qint64 zeros = 0;
};

// A zip archive made from these files by Info-ZIP's zip, as a library's
// archives come, each entry deflated; zip64 gives every entry zip64
// headers ("zip -fz"), as archives over 4 GiB carry them. A gigabyte of
// zeros takes zip several seconds.
bool zipFiles(const QString &zipPath, const QList<ZipSource> &files, bool zip64, QString *error);

// A Matroska video (.mkv) with two audio tracks: the first with first's
// tones, the second with second's, titled secondTitle.
bool makeTwoTrackVideo(const QString &path, const TestMedia &first, const TestMedia &second,
                       const QString &secondTitle, QString *error);

// Writes bytes to a new file, making its folder.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

} // namespace KaraokeMedia
