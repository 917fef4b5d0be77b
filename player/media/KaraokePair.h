#pragma once

#include "player/media/ZipListing.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// Karaoke songs: CD+G graphics (.cdg) that play with the sound of the same
// name (.mp3, .ogg, .m4a, .flac or .wav, in either case), loose beside each
// other or together in a .zip archive.
namespace KaraokePair {

// An entry beyond these sizes is no song's, whatever its archive says:
// mpv would spend hours on it (CD+G runs at 7,200 bytes a second, so 64 MiB
// is two and a half hours of pictures), or read it whole into its buffers.
// 256 MiB of sound holds 25 minutes of CD-quality WAV and hours of the
// compressed kinds. Such an archive is passed over like any bad media.
inline constexpr qint64 MaxGraphicsSize = qint64(64) << 20;
inline constexpr qint64 MaxSoundSize = qint64(256) << 20;

// What mpv opens for an address: the address itself, or for a karaoke pair
// its graphics, with the sound as an extra audio file.
struct Media {
    QString url;
    // The pair's sound; empty for none.
    QString soundUrl;
    // A zip archive without a pair to play. It is no media, and must not be
    // opened as any: probed for a sound format, a zip of zeros passes for
    // half an hour of AMR speech.
    bool archiveWithoutPair = false;
};

// A MIDI song's address (.mid, .kar, or an NCN song's .lyr or .cur) plays
// the synthesiser's stream of it. A .cdg address plays with its twin beside
// it, and the twin's address with the graphics; a .zip address plays the
// pair inside it. Any other address, or one without a pair, is itself.
Media media(const QString &address);

// The graphics and sound of the pair that an archive holds: the same name
// with both suffixes, or else its only graphics and its only sound. None
// when it holds no pair, or when either entry is beyond its bound or of
// unknown size.
struct ZipPair {
    QString graphics;
    QString sound;
};
ZipPair zipPair(const QList<ZipEntry> &entries);

} // namespace KaraokePair
