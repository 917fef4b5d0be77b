#pragma once

#include <QList>
#include <QString>

// The words of a MIDI karaoke song and when each letter is sung, in seconds
// of the song at its own tempo, whatever file they came from (a .kar's text
// events, or an NCN song's lyrics and cursor).
struct LyricLine {
    QString text;
    // One per UTF-16 unit of text: when it is sung. Never decreasing.
    QList<double> times;
    // The line begins a new verse.
    bool verseStart = false;
};

struct LyricTimeline {
    QString title;
    QString artist;
    QList<LyricLine> lines;

    bool isEmpty() const { return lines.isEmpty() && title.isEmpty() && artist.isEmpty(); }
};
