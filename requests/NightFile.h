#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace Requests {

// A song of the night's queue as it is saved.
struct NightSong {
    QString name;
    // As the catalogue gives it.
    QString path;
    // Empty for a song queued at the keyboard.
    QString singer;
    // The guest's request, 0 for a song queued at the keyboard.
    qint64 request = 0;
    // The phone that asked for it, 0 for none.
    quint64 phone = 0;
    // That phone's secret, kept while the song waits, so that the phone's
    // cookie still finds it after a restart.
    QByteArray secret;
    bool started = false;

    bool operator==(const NightSong &) const = default;
};

// What a night needs to go on after the program ends unexpectedly: the
// queue as the guests' side holds it, the key and the request counter.
struct Night {
    // Wall-clock time of the save, in milliseconds since 1970 (UTC).
    qint64 savedMs = 0;
    QByteArray key;
    qint64 lastRequest = 0;
    // Every row of the queue, in order, with its started mark.
    std::vector<NightSong> songs;
    // The row that started last, or -1, and whether it was still playing.
    int lastStarted = -1;
    bool playing = false;

    bool operator==(const Night &) const = default;
};

// The night's file, Night.json beside Songs.list: JSON, tagged with its
// format and version, replaced whole on each save and readable by the user
// alone. A file that is not a night of this version, or is older than
// KeptMs, is not restored from.
namespace NightFile {

inline constexpr char FileName[] = "Night.json";
inline constexpr char Format[] = "cantora-night";
constexpr int Version = 1;
// A night saved longer ago than this is over.
constexpr qint64 KeptMs = qint64(12) * 60 * 60 * 1000;
// Bounds far beyond any night, so that a damaged file cannot make the
// start-up slow or the queue huge.
constexpr int MostSongs = 10000;
constexpr qint64 MostBytes = 16 * 1024 * 1024;
constexpr int MostTextChars = 4096;

QByteArray toBytes(const Night &night);
// The night in bytes, or nothing when they are not a whole night of this
// format and version; why then says what is wrong.
std::optional<Night> fromBytes(QByteArrayView bytes, QString *why = nullptr);
// Whether a night saved then comes back at nowMs: within KeptMs, and not
// from a clock more than a minute ahead.
bool isRecent(const Night &night, qint64 nowMs);
// Whether the night's row comes back: the one playing, or one waiting.
bool comesBack(const Night &night, int row);
// The songs that come back, in the order they will play: the one that was
// playing first, then the songs that were waiting. None of them started.
std::vector<NightSong> comingBack(const Night &night);

// The file's night if it comes back at nowMs; nothing for a missing,
// unreadable, damaged, foreign, newer or old file, which is left as it is.
std::optional<Night> read(const QString &fileName, qint64 nowMs, QString *why = nullptr);
// Replaces the file with bytes in one step (a temporary file, then a
// rename), readable and writable by the user alone. False when it failed;
// the file is then as it was.
bool write(const QString &fileName, const QByteArray &bytes);

} // namespace NightFile

} // namespace Requests
