/*
 * Turns screenshots, window properties and the recording into one answer per check: an empty
 * string, or a description of what was found. Each check polls, through waitUntil() or the sound
 * server's listen(), and builds its message from the last thing it measured. The picture checks
 * pick an area and compare its colour by Screen::share() or Screen::count(). hearOnly() compares
 * levels and tones between the two channels.
 */
#include "Watch.h"

#include "Screen.h"
#include "SoundAnalysis.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace Watch {

namespace {

constexpr double Audible = -60.0;   // dBFS: a tone at volume 50 reads about -40
constexpr double Silenced = 40.0;   // dB below the other channel
constexpr double OwnTone = 3.0;     // a channel's level is its own tone, within this
constexpr double OtherTone = 20.0;  // the other channel's tone stays this far below
constexpr int HearWithinMs = 10000; // a change reaches the speakers after the audio buffers

} // namespace

QRect aboveTheTitle(const Desktop &d)
{
    // Multiplying before dividing keeps the whole-number result close: a height of 800 gives the
    // top 560 rows.
    return QRect(0, 0, d.screenSize().width(), d.screenSize().height() * 7 / 10);
}

QRect belowTheNotes(const Desktop &d)
{
    const QSize screen = d.screenSize();
    // On a height of 800 this is rows 200 to 799.
    return QRect(0, screen.height() / 4, screen.width(), screen.height() * 3 / 4);
}

QRect bottomHalf(const Desktop &d)
{
    const QSize screen = d.screenSize();
    return QRect(0, screen.height() / 2, screen.width(), screen.height() / 2);
}

QString waitForFill(const Desktop &d, const QColor &colour, const QRect &area, int timeoutMs,
                    const QList<Picture> &notWanted, QImage *shot)
{
    constexpr double Filled = 0.97;
    QImage last;
    QString instead;
    const bool seen = waitUntil(
        [&] {
            last = d.screenshot();
            if (last.isNull())
                return false;
            // The unwanted pictures are looked at first, and one that fills the area ends the wait
            // as a failure. Their colours must therefore differ from the wanted one by more than
            // VideoTolerance in some channel, or the right picture could be reported as the wrong
            // one.
            for (const Picture &other : notWanted) {
                if (Screen::share(last, area, other.colour, VideoTolerance) >= Filled)
                    instead = other.name;
            }
            return !instead.isEmpty() || Screen::share(last, area, colour, VideoTolerance) >= Filled;
        },
        timeoutMs, 100);
    // Handed out on failure too, so the caller can keep what was on the screen; it is null if the
    // last screenshot was.
    if (shot)
        *shot = last;
    // This comes before the test of seen, which is also true when an unwanted picture ended the
    // wait.
    if (!instead.isEmpty())
        return QStringLiteral("\"%1\" shows where %2 was expected").arg(instead, colour.name());
    if (seen)
        return {};
    // The message below reads a pixel, which needs an image.
    if (last.isNull())
        return QStringLiteral("no screenshot");
    return QStringLiteral("expected %1 over %2, but only %3% is; the centre shows %4")
        .arg(colour.name(), Screen::rectText(area))
        .arg(Screen::share(last, area, colour, VideoTolerance) * 100, 0, 'f', 1)
        .arg(QColor::fromRgb(last.pixel(area.center())).name());
}

QString waitForVideo(const Desktop &d, const QColor &colour, int timeoutMs, QImage *shot)
{
    return waitForFill(d, colour, aboveTheTitle(d), timeoutMs, {}, shot);
}

QString waitForFullScreen(const Desktop &d, WindowId window, int timeoutMs)
{
    const QRect screen(QPoint(0, 0), d.screenSize());
    const QString fullScreen = QStringLiteral("_NET_WM_STATE_FULLSCREEN");
    // Size and state are both required, since a window may cover the screen without being marked,
    // or be marked before it has its new size. A window without a geometry compares unequal and
    // keeps the wait going.
    if (waitUntil([&] { return d.geometry(window) == screen && d.netWmState(window).contains(fullScreen); },
                  timeoutMs))
        return {};
    const auto rect = d.geometry(window);
    return QStringLiteral("not full screen: the window is at %1, _NET_WM_STATE = %2")
        .arg(rect ? Screen::rectText(*rect) : QStringLiteral("nowhere"), d.netWmState(window).join(QLatin1Char(' ')));
}

QString waitToSee(const Desktop &d, const QList<Seen> &seen, QImage &shot)
{
    // A nonzero pixels chooses the count and share is then ignored; with pixels at 0 the share
    // decides. The lambda reads shot by reference, so it judges whichever screenshot was taken
    // last.
    auto holds = [&](const Seen &s) {
        return s.pixels ? Screen::count(shot, s.area, s.colour, s.tolerance) >= s.pixels
                        : Screen::share(shot, s.area, s.colour, s.tolerance) >= s.share;
    };
    const bool all = waitUntil(
        [&] {
            shot = d.screenshot();
            return std::all_of(seen.cbegin(), seen.cend(), holds);
        },
        10000, 100);
    if (all)
        return {};
    // The report lists every item, with NOT before those that failed, so that a reader can see
    // which part of the picture was there.
    QStringList shown;
    for (const Seen &s : seen) {
        const QString measured =
            s.pixels ? QStringLiteral("%1 pixels, expected at least %2")
                           .arg(Screen::count(shot, s.area, s.colour, s.tolerance))
                           .arg(s.pixels)
                     : QStringLiteral("%1%, expected at least %2%")
                           .arg(Screen::share(shot, s.area, s.colour, s.tolerance) * 100, 0, 'f', 1)
                           .arg(s.share * 100);
        shown << QStringLiteral("%1 (%2) in %3: %4")
                     .arg(s.what, s.colour.name(), Screen::rectText(s.area), measured)
                     .prepend(holds(s) ? QString() : QStringLiteral("NOT "));
    }
    return shown.join(QStringLiteral("; "));
}

QString hearOnly(const Desktop &desktop, const DemoSong &s, bool left, bool right)
{
    const char *names[2] = {"left", "right"};
    const bool sounds[2] = {left, right};
    const double tone[2] = {double(s.leftHz), double(s.rightHz)};
    QString heard;
    // Runs once for each try of listen(). heard is overwritten each time, so the line printed at
    // the end belongs to the last stretch judged.
    auto judge = [&](const StereoSound &recording, double from, double to) {
        double level[2], own[2], other[2];
        for (int c = 0; c < 2; ++c) {
            level[c] = recording.levelDb(c, from, to);
            own[c] = recording.toneDb(c, tone[c], from, to);
            // How much of the opposite channel's tone leaks into this one; 1 - c turns 0 into 1
            // and 1 into 0.
            other[c] = recording.toneDb(c, tone[1 - c], from, to);
        }
        heard = QStringLiteral("left %1 dB (own tone %2, other %3), right %4 dB (own tone %5, other %6)")
                    .arg(level[0], 0, 'f', 1)
                    .arg(own[0], 0, 'f', 1)
                    .arg(other[0], 0, 'f', 1)
                    .arg(level[1], 0, 'f', 1)
                    .arg(own[1], 0, 'f', 1)
                    .arg(other[1], 0, 'f', 1);
        QStringList wrong;
        for (int c = 0; c < 2; ++c) {
            const QString name = QString::fromLatin1(names[c]);
            if (!sounds[c]) {
                // Silence is relative to the other channel: with the right at -40 dB, the left
                // must be at -80 dB or lower.
                if (level[c] > level[1 - c] - Silenced)
                    wrong << QStringLiteral("the %1 channel should be at least %2 dB below the %3")
                                 .arg(name)
                                 .arg(Silenced)
                                 .arg(QString::fromLatin1(names[1 - c]));
            } else if (level[c] <= Audible) {
                // For a channel at -40 dB, its own tone must read at least -43 dB. If it reads -41
                // dB, the other tone may be no louder than -61 dB. Too quiet a channel is reported
                // as that alone, as its tones would say little.
                wrong << QStringLiteral("the %1 channel is too quiet").arg(name);
            } else if (own[c] < level[c] - OwnTone || other[c] > own[c] - OtherTone) {
                wrong << QStringLiteral("the %1 channel should carry its own %2 Hz tone, not the %3 Hz one")
                             .arg(name)
                             .arg(tone[c])
                             .arg(tone[1 - c]);
            }
        }
        return wrong.isEmpty() ? QString() : wrong.join(QStringLiteral("; ")) + QStringLiteral(": ") + heard;
    };
    // Needs a desktop with a sound server and a recording under way; without new sound the judge
    // never runs and heard stays empty.
    const QString wrong = desktop.sound()->listen(judge, HearWithinMs);
    std::fprintf(stderr, "  heard: %s\n", qPrintable(heard));
    return wrong;
}

} // namespace Watch
