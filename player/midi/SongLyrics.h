#pragma once

#include "player/midi/LyricTimeline.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The words of the MIDI song that a stream address names: an NCN song's
// lyrics and cursor where it has them, or else its MIDI file's own words.
namespace SongLyrics {

// Empty for a song without words, an address of another kind, or files
// that cannot be read; it never throws.
LyricTimeline forUrl(const QString &url);
LyricTimeline forPath(const QString &path);

// A file's first bytes, up to bound; empty when it cannot be read.
QByteArray readFile(const QString &path, qint64 bound);

} // namespace SongLyrics
