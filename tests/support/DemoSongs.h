#pragma once

#include "TestMedia.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One song of the demo library (tests/support/demo-songs.txt): a solid colour with
// its title drawn on it and a tone of its own on each stereo channel.
struct DemoSong
{
    QString path; // below VIDEO, with "/"
    QColor colour;
    int leftHz = 0;
    int rightHz = 0;
    QString title;

    QString name() const { return path.section(u'/', -1); }
    // The media file, as a library's files are: 320 x 240, compressed sound.
    TestMedia media(double seconds, int framesPerSecond) const;
};

// The path of the table in the source tree, as built in.
QString demoSongTable();

// Reads a table of songs; nothing, with error set, when a line is malformed.
std::optional<QList<DemoSong>> readDemoSongs(const QString &tablePath, QString *error = nullptr);

// Makes each song below videoDir that is not there yet, and adds its path
// to made; files already there are kept, so running it again costs nothing.
bool makeDemoSongs(const QList<DemoSong> &songs, const QString &videoDir, double seconds, int framesPerSecond,
                   QString *error = nullptr, QStringList *made = nullptr);
