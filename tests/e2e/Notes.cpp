#include "Notes.h"

#include "Desktop.h"
#include "Screen.h"

namespace Notes {

namespace {

const QColor White(0xFF, 0xFF, 0xFF);
constexpr int WhiteTolerance = 40;
constexpr int LetterPixels = 150;

// Where notes are drawn. The rest of the screen may hold white that is no
// note: the join card on the black screen.
QRect noteCorner(const Desktop &desktop)
{
    return QRect(0, 0, desktop.screenSize().width() / 2, desktop.screenSize().height() / 4);
}

} // namespace

QString showsOver(Desktop &desktop, const QColor &colour, int colourTolerance, const QString &shotPrefix)
{
    const QRect corner = noteCorner(desktop);
    QImage shot;
    // A note lasts two seconds: look while it is there.
    const bool seen = waitUntil(
        [&] {
            shot = desktop.screenshot();
            return !shot.isNull() && Screen::count(shot, corner, White, WhiteTolerance) >= LetterPixels &&
                   Screen::share(shot, corner, colour, colourTolerance) >= 0.5;
        },
        3000, 50);
    if (seen) {
        Screen::keepShot(shot, shotPrefix + safeName(desktop.currentStep()));
        return {};
    }
    if (shot.isNull())
        return QStringLiteral("no screenshot");
    return QStringLiteral("no note over %1: %2 white pixels in %3 (expected at least %4), %5% of it %1")
        .arg(colour.name())
        .arg(Screen::count(shot, corner, White, WhiteTolerance))
        .arg(Screen::rectText(corner))
        .arg(LetterPixels)
        .arg(Screen::share(shot, corner, colour, colourTolerance) * 100, 0, 'f', 1);
}

int whitePixels(Desktop &desktop)
{
    const QImage shot = desktop.screenshot();
    return shot.isNull() ? -1 : Screen::count(shot, noteCorner(desktop), White, WhiteTolerance);
}

QString gone(Desktop &desktop, int withinMs)
{
    int white = 0;
    const bool isGone = waitUntil([&] { return (white = whitePixels(desktop)) == 0; }, withinMs, 100);
    return isGone ? QString() : QStringLiteral("%1 white pixels still show after %2 ms").arg(white).arg(withinMs);
}

} // namespace Notes
