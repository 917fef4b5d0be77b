#pragma once

#include "player/midi/LyricTimeline.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QSize>

class QColor;
class QPainter;

// The words of a MIDI karaoke song as the room sees them at a moment of it:
// two lines along the bottom of the picture, the one being sung changing
// colour as it is sung, the next one already there to be read; the title
// and artist before the words begin. We draw it ourselves, as the notes
// are drawn.
//
// The colour moves by whole grapheme clusters, so a Thai vowel or tone mark
// above or below always takes its letter's colour: it reaches a cluster at
// the cluster's first letter's time and crosses it smoothly until the next
// cluster's time.
class LyricSweep final
{
public:
    void setTimeline(LyricTimeline timeline);
    void clear();
    bool isEmpty() const { return m_timeline.isEmpty(); }
    // Draws the words as they stand at that second of the song (at its own
    // tempo) on a picture of that size; the picture behind is the caller's.
    void paint(QPainter &painter, const QSize &size, double songSeconds) const;

private:
    // One line of the picture: a timeline line, or the part of one that fits.
    struct Row {
        QList<double> clusterTimes;
        // Where each cluster begins, from the row's left; one more for the end.
        QList<qreal> clusterX;
        double start = 0;
        // When the colour has crossed the whole row.
        double end = 0;
        qreal width = 0;
        // 0 for the upper place, 1 for the lower.
        int slot = 0;
        // The letters' outlines, from the left end of the row's baseline.
        QPainterPath letters;
    };
    // Letters drawn once with their edge, in one colour, and where the
    // picture's corner sits from the left end of the baseline.
    struct Drawn {
        QImage image;
        QPoint offset;
    };
    struct RowPictures {
        Drawn plain;
        Drawn sung;
    };

    static Drawn draw(const QPainterPath &letters, const QColor &fill, int pixels);
    void layOut(const QSize &size) const;
    const RowPictures &pictures(int row) const;
    void paintRow(QPainter &painter, int row, int baseline, double songSeconds) const;
    bool titleShows(double songSeconds) const;

    LyricTimeline m_timeline;
    // Laid out for one picture size at a time, as the first paint at that
    // size finds it.
    mutable QSize m_laidOutFor;
    mutable QList<Row> m_rows;
    // Only the rows on the picture keep their pictures.
    mutable QHash<int, RowPictures> m_pictures;
    mutable Drawn m_title;
    mutable Drawn m_artist;
    mutable int m_fontPixels = 0;
    mutable int m_baselines[2] = {};
    mutable int m_titleBaseline = 0;
    mutable int m_artistBaseline = 0;
};
