#include "player/sound/BreakTracks.h"

#include <QDirIterator>
#include <QRandomGenerator>

#include <algorithm>

QStringList BreakTracks(const QString &folder)
{
    QStringList tracks;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext())
        tracks << it.next();
    // The listing's own order differs between file systems: sort first, so
    // that only the shuffle decides.
    tracks.sort();
    std::shuffle(tracks.begin(), tracks.end(), *QRandomGenerator::global());
    return tracks;
}
