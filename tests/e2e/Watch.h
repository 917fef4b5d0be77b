#pragma once

#include "Desktop.h"
#include "DemoSongs.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

// What a person sees and hears while a song plays, read off the screen and
// the recording; every check answers nothing, or what shows instead.
namespace Watch {

// A solid colour after video coding and scaling.
constexpr int VideoTolerance = 18;

// Something that must show in an area of the screen: at least `pixels`
// pixels near the colour, or at least `share` of the area.
struct Seen
{
    QString what;
    QRect area;
    QColor colour;
    int tolerance = 0;
    int pixels = 0;
    double share = 0;
};

// Where a song's picture is looked for.
// Above the title box that every demo song has in its bottom quarter.
QRect aboveTheTitle(const Desktop &desktop);
// Below the notes' corner, across the whole width.
QRect belowTheNotes(const Desktop &desktop);
// The bottom half: clear of the notes and of the join card over a video.
QRect bottomHalf(const Desktop &desktop);

// A song's picture, by its name and colour.
struct Picture
{
    QString name;
    QColor colour;
};

// Waits until the colour fills the area (97% of it): nothing, or what shows
// instead. When one of notWanted fills it first, says so at once.
QString waitForFill(const Desktop &desktop, const QColor &colour, const QRect &area, int timeoutMs,
                    const QList<Picture> &notWanted = {}, QImage *shot = nullptr);
// The screen filled by one song's colour (above the title box).
QString waitForVideo(const Desktop &desktop, const QColor &colour, int timeoutMs, QImage *shot = nullptr);
// The window covers the whole screen and the window manager marks it full screen.
QString waitForFullScreen(const Desktop &desktop, WindowId window, int timeoutMs);
// Waits until one screenshot shows everything in seen.
QString waitToSee(const Desktop &desktop, const QList<Seen> &seen, QImage &shot);
// Listens until the recording's last second, all of it after the call,
// holds sound in only the channels asked for, each with its own tone of
// the song.
QString hearOnly(const Desktop &desktop, const DemoSong &song, bool left, bool right);

} // namespace Watch
