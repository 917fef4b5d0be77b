#pragma once

#include <QColor>
#include <QString>

class Desktop;

// The short notes over the player's picture, as a person sees them: white
// letters edged in black in the top left corner, for about two seconds.
namespace Notes {

// A note shows for about two seconds; it is gone well within this.
constexpr int GoneMs = 5000;

// Nothing, or what is wrong: within a moment, white letters show in the top
// left corner over the colour (a song's picture, or black). The moment is
// kept as a picture named shotPrefix and the step.
QString showsOver(Desktop &desktop, const QColor &colour, int colourTolerance, const QString &shotPrefix);

// Nothing, or what is wrong: within the time, no white letters show.
QString gone(Desktop &desktop, int withinMs);

// How many white pixels of letters the notes' corner shows now (-1: no
// screenshot).
int whitePixels(Desktop &desktop);

} // namespace Notes
