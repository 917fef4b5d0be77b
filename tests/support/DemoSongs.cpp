/*
 * Turns a text table of demo songs into media files. readDemoSongs parses the table into DemoSong
 * values; makeDemoSongs then has each song describe itself through media() and has that
 * description made into a file below the video folder. Both stop at the first failure.
 */
#include "DemoSongs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

TestMedia DemoSong::media(double seconds, int framesPerSecond) const
{
    return TestMedia{.colour = colour,
                     .size = {320, 240},
                     .framesPerSecond = framesPerSecond,
                     .seconds = seconds,
                     .leftHz = leftHz,
                     .rightHz = rightHz,
                     .sampleRate = 44100,
                     .pcmSound = false,
                     .title = title};
}

QString demoSongTable()
{
    return QStringLiteral(CANTORA_DEMO_SONG_TABLE);
}

std::optional<QList<DemoSong>> readDemoSongs(const QString &tablePath, QString *error)
{
    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(tablePath, file.errorString()));
        return std::nullopt;
    }
    QList<DemoSong> songs;
    int number = 0;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Blank and comment lines count too, so an error message gives the line as an editor shows
        // it.
        ++number;
        // A comment needs its '#' in the first column; an indented one is parsed as a song.
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList fields = line.split(u'|');
        bool leftOk = false, rightOk = false;
        DemoSong song;
        // Since the count must be exactly five, a title cannot contain '|'. Fields are not
        // trimmed.
        if (fields.size() == 5) {
            song.path = fields[0];
            song.colour = QColor::fromString(fields[1]);
            song.leftHz = fields[2].toInt(&leftOk);
            song.rightHz = fields[3].toInt(&rightOk);
            song.title = fields[4];
        }
        if (fields.size() != 5 || song.path.isEmpty() || !song.colour.isValid() || !leftOk || !rightOk
            || song.leftHz <= 0 || song.rightHz <= 0) {
            // The line is filled in last, so a %1 or %2 in its text is not replaced.
            fail(error, QStringLiteral("%1:%2: expected path|#RRGGBB|left Hz|right Hz|title, not \"%3\"")
                            .arg(tablePath)
                            .arg(number)
                            .arg(line));
            return std::nullopt;
        }
        songs << song;
    }
    return songs;
}

bool makeDemoSongs(const QList<DemoSong> &songs, const QString &videoDir, double seconds, int framesPerSecond,
                   QString *error, QStringList *made)
{
    for (const DemoSong &song : songs) {
        const QString target = QDir(videoDir).filePath(song.path);
        // Existence alone decides: a file made earlier with another colour or length stays, and is
        // not added to made.
        if (QFileInfo::exists(target))
            continue;
        // Songs made before a failure stay on disk and in made, so a later run continues after
        // them.
        if (!song.media(seconds, framesPerSecond).make(target, error))
            return false;
        if (made)
            *made << target;
    }
    return true;
}
