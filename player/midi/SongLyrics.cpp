/*
 * Reads a song's files, each up to a size bound, and passes their bytes to NcnSong when a lyrics
 * file was found, otherwise to KarLyrics for the MIDI file's own words.
 */
#include "player/midi/SongLyrics.h"

#include "player/midi/KarLyrics.h"
#include "player/midi/MidiAddress.h"
#include "player/midi/MidiFile.h"
#include "player/midi/NcnSong.h"

#include <QFile>

namespace SongLyrics {

QByteArray readFile(const QString &path, qint64 bound)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(bound);
}

LyricTimeline forPath(const QString &path)
{
    const NcnSong::Files files = NcnSong::find(path);
    const MidiFile midi = MidiFile::parse(readFile(files.midi, MidiFile::MaxFileSize));
    // The lyrics file alone decides: without a cursor file, readFile() gives empty bytes and the
    // words come without times.
    if (!files.lyrics.isEmpty()) {
        return NcnSong::read(readFile(files.lyrics, NcnSong::MaxLyricsSize),
                             readFile(files.cursor, NcnSong::MaxCursorSize), midi);
    }
    return KarLyrics::read(midi);
}

LyricTimeline forUrl(const QString &url)
{
    if (!MidiAddress::isMidi(url))
        return {};
    return forPath(MidiAddress::pathOf(url));
}

} // namespace SongLyrics
