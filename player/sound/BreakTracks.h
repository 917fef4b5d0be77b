#pragma once

#include <QString>
#include <QStringList>

// The files of a break-music folder, in and below it, in the night's
// order: shuffled once, afresh at each start. None without the folder.
QStringList BreakTracks(const QString &folder);
