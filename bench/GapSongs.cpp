/*
 * Makes the test songs one after another, blocking on an ffmpeg process for each. Every run draws
 * a plain background, a white bar and a sine tone, and joins them into one file at the path from
 * gapSongPath(). The first failure ends the work with an error text, and files already made stay
 * in the folder.
 */
#include "GapSongs.h"

#include <QDir>
#include <QProcess>

QString gapSongPath(const QString &folder, int index)
{
    // File names count from 1: index 0 is song-1.mp4.
    return QDir(folder).filePath(QStringLiteral("song-%1.mp4").arg(index + 1));
}

QString makeGapSongs(const QString &folder)
{
    const QString seconds = QString::number(GapSongSeconds);
    // 1920 / 60 is exactly 32 pixels, so the places fill the width with nothing left over.
    const int barWidth = 1920 / GapBarPlaces;
    for (int i = 0; i < GapSongCount; ++i) {
        const GapSong &song = GapSongs[i];
        // The order of the inputs matters, as the filter and the maps name them by number: 0
        // background, 1 bar, 2 tone. Frame n puts the bar at mod(n,60)*32, so frame 59 is at 1888
        // and frame 60 back at 0.
        const QStringList args{
            QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=%1:s=1920x1080:r=%2:d=%3").arg(QLatin1String(song.colour)).arg(GapFramesPerSecond).arg(seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=c=white:s=%1x1080:r=%2:d=%3").arg(barWidth).arg(GapFramesPerSecond).arg(seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(song.hz).arg(seconds),
            QStringLiteral("-filter_complex"),
            QStringLiteral("[0:v][1:v]overlay=x='mod(n,%1)*%2':y=0[v]").arg(GapBarPlaces).arg(barWidth),
            QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("2:a"),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
            QStringLiteral("-shortest"), gapSongPath(folder, i)};
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        if (!ffmpeg.waitForStarted(30000))
            return QStringLiteral("cannot run ffmpeg: %1").arg(ffmpeg.errorString());
        // Waits up to five minutes; on a timeout the return destroys the QProcess, which kills
        // ffmpeg.
        if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
            return QStringLiteral("ffmpeg could not make song %1: %2")
                .arg(i + 1)
                .arg(QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed());
    }
    return {};
}
