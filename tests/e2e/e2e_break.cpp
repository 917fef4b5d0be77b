// Break music on a real display with the real sound server, as a host
// meets it: heard once the player shows; made way for at once when a song
// starts; back after the song from where it paused; Alt+B off and on, its
// note on the screen; F9 and F8 on the music between songs, the next song
// as loud as before.

#include "CatalogueLines.h"
#include "Notes.h"
#include "RealDisplayTest.h"
#include "SoundAnalysis.h"
#include "TestMedia.h"
#include "Verify.h"

#include <QDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr double Audible = -60.0; // dBFS
constexpr double Window = 0.3;    // seconds of sound that one judgement reads
constexpr double Step = 0.1;      // seconds between judgements over a recording
constexpr int SongSeconds = 8;
// How far the black behind a note may read from black.
constexpr int BlackTolerance = 18;

// The break music: a tone that rises steadily through its track, so that
// its pitch tells the place in the track.
constexpr double BreakSeconds = 90;
constexpr double BreakStartHz = 500;
constexpr double BreakHzPerSecond = 12;
// The songs' tones lie below the break music's lowest.
constexpr int SongLeftHz = 300;
constexpr int SongRightHz = 350;

struct Song {
    QString name;
    QColor colour;
};
const Song First{QStringLiteral("Break Song Amber.avi"), QColor(0xFF, 0x88, 0x00)};
const Song Second{QStringLiteral("Break Song Teal.avi"), QColor(0x00, 0x80, 0x80)};

// The break music in a stretch: its loudest pitch, as a place in its track,
// and how loud it is there.
struct Heard {
    double place = 0;
    double db = SilenceDb;
};

Heard breakMusic(const StereoSound &sound, double to)
{
    Heard best;
    for (double hz = BreakStartHz - 8; hz <= BreakStartHz + BreakHzPerSecond * BreakSeconds; hz += 4) {
        const double db = sound.toneDb(0, hz, to - Window, to);
        if (db > best.db)
            best = {(hz - BreakStartHz) / BreakHzPerSecond, db};
    }
    return best;
}

double song(const StereoSound &sound, double to)
{
    return sound.toneDb(0, SongLeftHz, to - Window, to);
}

QString describe(const StereoSound &sound, double to)
{
    const Heard music = breakMusic(sound, to);
    return QStringLiteral("at %1 s: break music %2 dB at %3 s into its track, song %4 dB")
        .arg(to, 0, 'f', 1)
        .arg(music.db, 0, 'f', 1)
        .arg(music.place, 0, 'f', 1)
        .arg(song(sound, to), 0, 'f', 1);
}

} // namespace

class BreakMusicNight final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void betweenTheSongs();

private:
    bool addMedia(QString *error);
    // Listens until the last stretch of the step's recording is as wanted:
    // nothing, or the last thing heard.
    using Wanted = std::function<bool(const StereoSound &sound, double to)>;
    QString listenFor(const Wanted &wanted, int timeoutMs);
    // The recording of the step so far.
    std::optional<StereoSound> recorded() const { return desktop().sound()->recorded(); }
    double recordedSeconds() const;
};

void BreakMusicNight::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .recordSteps = true}));
    QVERIFY_NOTHING_WRONG(makeLibrary([this](Library &) {
        QString error;
        return addMedia(&error) ? QString() : error;
    }));
    QVERIFY_NOTHING_WRONG(installCantora());
}

bool BreakMusicNight::addMedia(QString *error)
{
    const QString video = library().file(QStringLiteral("VIDEO/"));
    for (const Song &s : {First, Second}) {
        const TestMedia media{.colour = s.colour, .seconds = SongSeconds, .leftHz = SongLeftHz,
                              .rightHz = SongRightHz};
        if (!media.make(video + s.name, error))
            return false;
    }
    if (!library().writeCatalogue({CatalogueLines::line(First.name), CatalogueLines::line(Second.name)}))
        return false;

    QDir().mkpath(library().file(QStringLiteral("BREAK")));
    // Phase 2π(f0·t + k·t²/2): the pitch f0 + k·t at each moment.
    const QString tone = QStringLiteral("0.5*sin(2*PI*(%1*t+%2*t*t))").arg(BreakStartHz).arg(BreakHzPerSecond / 2);
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("aevalsrc=%1|%1:s=44100:d=%2").arg(tone).arg(BreakSeconds),
                      QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                      QStringLiteral("192k"), library().file(QStringLiteral("BREAK/rising.mp3"))},
                     error);
}

double BreakMusicNight::recordedSeconds() const
{
    const auto sound = recorded();
    return sound ? sound->seconds() : 0;
}

QString BreakMusicNight::listenFor(const Wanted &wanted, int timeoutMs)
{
    QString last = QStringLiteral("nothing recorded");
    const double start = recordedSeconds();
    const bool heard = waitUntil(
        [&] {
            const auto sound = recorded();
            // Less the final moment, which may not be written whole yet.
            const double to = sound ? sound->seconds() - 0.05 : 0;
            if (to - Window < start)
                return false;
            last = describe(*sound, to);
            return wanted(*sound, to);
        },
        timeoutMs, 100);
    std::fprintf(stderr, "  heard %s\n", qPrintable(last));
    return heard ? QString() : last;
}

// Proves the break music through a night: heard once the player shows;
// when a song starts, the song is heard while the music is still fading
// (it started at once) and the music is 30 dB below it within 1.5 s; when
// the song ends the music is back within 3 s, at a later place in its track
// than where it paused, not from its start; Alt+B silences it and brings it
// back, each time with its note over the black between songs; F9 and F8
// between songs raise and lower the music, and the next song plays exactly
// as loud as the first.
void BreakMusicNight::betweenTheSongs()
{
    Desktop &d = desktop();
    auto breakAudible = [](const StereoSound &sound, double to) { return breakMusic(sound, to).db > Audible; };

    d.step(QStringLiteral("start Cantora: the break music is heard once the player shows"));
    const ProbeLog log = probeLog(QStringLiteral("break"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));
    QVERIFY_NOTHING_WRONG2(listenFor(breakAudible, 10000), QStringLiteral("no break music: %1"));

    d.step(QStringLiteral("queue the first song; the music plays on, a few seconds into its track"));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("amber"), First.name));
    QVERIFY_NOTHING_WRONG(
        listenFor([](const StereoSound &sound, double to) { return breakMusic(sound, to).place >= 5; }, 15000));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));

    // The music's place and level as the song starts (each step records
    // afresh).
    Heard before;
    if (const auto sound = recorded())
        before = breakMusic(*sound, sound->seconds() - 0.05);
    QVERIFY2(before.db > Audible, "the music should play before Alt+P");

    d.step(QStringLiteral("Alt+P: the song at once, the music 30 dB below it within 1.5 s"));
    QVERIFY(d.sound()->waitForSound(3000));
    const double pressedAt = recordedSeconds();
    QVERIFY(person().altLetter('p'));
    QVERIFY_NOTHING_WRONG(listenFor(
        [](const StereoSound &sound, double to) {
            const double tone = song(sound, to);
            return tone > Audible && breakMusic(sound, to).db <= tone - 30;
        },
        1500));
    QTest::qWait(1000);
    double songDb = SilenceDb;
    {
        const auto sound = recorded();
        QVERIFY(sound);
        songDb = song(*sound, sound->seconds() - 0.05);
        // The first moment the song is heard, the music is still fading:
        // the song did not wait for the fade.
        double t = pressedAt;
        while (t < sound->seconds() && song(*sound, t) <= Audible)
            t += Step;
        QVERIFY2(t < sound->seconds(), "the song was never heard");
        QVERIFY2(breakMusic(*sound, t).db > Audible,
                 qPrintable(QStringLiteral("the song came only after the fade: ") + describe(*sound, t)));
    }

    d.step(QStringLiteral("the song ends: the music is back within 3 s, later in its track"));
    QVERIFY_NOTHING_WRONG2(listenFor([](const StereoSound &sound, double to) { return song(sound, to) <= Audible; },
                                     (SongSeconds + 5) * 1000),
                           QStringLiteral("the song never ended: %1"));
    QVERIFY_NOTHING_WRONG2(
        listenFor([&](const StereoSound &sound, double to) { return breakMusic(sound, to).db >= before.db - 3; }, 6000),
        QStringLiteral("the music did not come back: %1"));
    {
        const auto sound = recorded();
        QVERIFY(sound);
        // From the song's last moment to the music at its level again.
        double ended = sound->seconds() - 0.05;
        while (ended > Window && song(*sound, ended) <= Audible)
            ended -= Step;
        double back = ended;
        while (back < sound->seconds() && breakMusic(*sound, back).db < before.db - 3)
            back += Step;
        const Heard resumed = breakMusic(*sound, back);
        std::fprintf(stderr, "  song ended at %.1f s, music back at %.1f s, %.1f s into its track (paused after %.1f s)\n",
                     ended, back, resumed.place, before.place);
        QVERIFY2(back - ended <= 3.0,
                 qPrintable(QStringLiteral("the music took %1 s to come back").arg(back - ended, 0, 'f', 1)));
        QVERIFY2(resumed.place > before.place && resumed.place < before.place + 5,
                 qPrintable(QStringLiteral("the music came back %1 s into its track; it paused after %2 s")
                                .arg(resumed.place, 0, 'f', 1)
                                .arg(before.place, 0, 'f', 1)));
    }

    d.step(QStringLiteral("Alt+B: the music stops"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    QVERIFY(person().altLetter('b'));
    QVERIFY_NOTHING_WRONG2(Notes::showsOver(d, Qt::black, BlackTolerance, QStringLiteral("break-")),
                           QStringLiteral("Alt+B showed no note: %1"));
    QVERIFY_NOTHING_WRONG2(
        listenFor([](const StereoSound &sound, double to) { return breakMusic(sound, to).db <= Audible; }, 3000),
        QStringLiteral("Alt+B left the music on: %1"));

    d.step(QStringLiteral("Alt+B again: the music is back"));
    QVERIFY_NOTHING_WRONG2(Notes::gone(d, Notes::GoneMs), QStringLiteral("the first note stays: %1"));
    QVERIFY(person().altLetter('b'));
    QVERIFY_NOTHING_WRONG2(Notes::showsOver(d, Qt::black, BlackTolerance, QStringLiteral("break-")),
                           QStringLiteral("the second Alt+B showed no note: %1"));
    QVERIFY_NOTHING_WRONG2(
        listenFor([&](const StereoSound &sound, double to) { return breakMusic(sound, to).db >= before.db - 3; }, 4000),
        QStringLiteral("a second Alt+B left it off: %1"));

    d.step(QStringLiteral("F9 between songs: the music louder"));
    QTest::qWait(1000);
    Heard level;
    if (const auto sound = recorded())
        level = breakMusic(*sound, sound->seconds() - 0.05);
    QVERIFY(d.key(QStringLiteral("F9")));
    // Volume 50 to 60 on mpv's cubic scale: about 4.7 dB.
    QVERIFY_NOTHING_WRONG2(
        listenFor([&](const StereoSound &sound, double to) { return breakMusic(sound, to).db >= level.db + 3; }, 3000),
        QStringLiteral("F9 did not raise the music: %1"));

    d.step(QStringLiteral("F8 twice between songs: the music quieter than before F9"));
    QVERIFY(d.key(QStringLiteral("F8")));
    QVERIFY(d.key(QStringLiteral("F8")));
    // Volume 60 to 40: about 5.8 dB below where it was at 50.
    QVERIFY_NOTHING_WRONG2(
        listenFor([&](const StereoSound &sound, double to) { return breakMusic(sound, to).db <= level.db - 3; }, 3000),
        QStringLiteral("F8 did not lower the music: %1"));

    d.step(QStringLiteral("the next song plays exactly as loud as the first"));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("teal"), Second.name));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(listenFor(
        [&](const StereoSound &sound, double to) {
            const double tone = song(sound, to);
            return tone > Audible && breakMusic(sound, to).db <= tone - 30;
        },
        5000));
    QTest::qWait(1000);
    const auto sound = recorded();
    QVERIFY(sound);
    const double secondDb = song(*sound, sound->seconds() - 0.05);
    QVERIFY2(std::abs(secondDb - songDb) <= 1.0,
             qPrintable(QStringLiteral("the first song read %1 dB, the next %2 dB").arg(songDb).arg(secondDb)));
}

QTEST_MAIN(BreakMusicNight)
#include "e2e_break.moc"
