#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

// A media file made by ffmpeg's lavfi sources: a solid colour, a tone of its
// own on each stereo channel, and optionally a title drawn on the picture.
// Every test program and the demo library make their media through this.
struct TestMedia
{
    QColor colour = Qt::red;
    QSize size{32, 24};
    int framesPerSecond = 5;
    double seconds = 3;
    // 0 leaves that channel silent.
    int leftHz = 440;
    int rightHz = 660;
    int sampleRate = 44100;
    // Plain PCM sound is exact to measure and quick to write; otherwise the
    // sound is compressed as a library's files carry it: AAC in .mp4, MP3 in
    // .avi.
    bool pcmSound = true;
    // Drawn white on a dark box near the bottom, in a Thai font when it
    // holds Thai; nothing is drawn when empty.
    QString title = {};

    // Writes the file; its suffix (.avi or .mp4) picks the container. The
    // folder is made, and the file appears whole or not at all. On failure,
    // error says why (ffmpeg's own words).
    bool make(const QString &path, QString *error = nullptr) const;
};

// Runs ffmpeg quietly on args, never asking before it overwrites; on failure
// error says why (ffmpeg's own words).
bool runFfmpeg(const QStringList &args, QString *error);
