// The karaoke additions on a real display, as a host uses them: a CD+G song
// found by either of its rows, its pictures and sound; the key moved with
// Alt+Up and Alt+Down and brought back with Alt+K, heard on the recorded
// channels and told by a note over the video, the song as loud in another
// key as in its own; Alt+T on one track and on two; a zipped pair played
// from the queue in its own key; no other on-screen text; and the queue
// going on after a song picked from it.

#include "CatalogueLines.h"
#include "KaraokeMedia.h"
#include "Notes.h"
#include "RealDisplayTest.h"
#include "Screen.h"
#include "SoundAnalysis.h"
#include "Verify.h"
#include "Watch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <array>
#include <cmath>

namespace {

// The songs' pictures, exact in CD+G's 4 bits a channel.
const QColor Magenta(0xFF, 0x00, 0xFF);
const QColor Orange(0xFF, 0x88, 0x00);
constexpr int NoteGoneMs = Notes::GoneMs;

constexpr int SongSeconds = 60;
constexpr double Audible = -60.0; // dBFS: a tone at volume 50 reads about -40
constexpr double Stands = 20.0;   // dB that the heard tone stands above the others
constexpr int SettleMs = 1800;    // a change reaches the speakers after the audio buffer
constexpr int HearWithinMs = 10000;

struct Song {
    QString name;
    QColor colour;
    int leftHz;
    int rightHz;
};
const Song MagentaPair{QStringLiteral("Magenta Pair"), Magenta, 440, 660};
const Song OrangePair{QStringLiteral("Orange Pair"), Orange, 330, 550};
// One video, two audio tracks: the song's two tunings of the same picture.
const Song TwinFirst{QStringLiteral("Twin Tracks"), QColor(0x00, 0x80, 0xFF), 392, 587};
const Song TwinSecond{TwinFirst.name, TwinFirst.colour, 523, 784};
// How far a song in another key may sound from its level in its own.
constexpr double LevelToleranceDb = 1.5;

// Short songs for the queue, each its own colour, so that a few seconds
// show which one plays and when the queue runs out.
constexpr int QueueSongSeconds = 10;
const QList<Song> QueueSongs{
    {QStringLiteral("Queue Alpha"), QColor(0xFF, 0x00, 0x00), 300, 450},
    {QStringLiteral("Queue Bravo"), QColor(0x00, 0xC0, 0x00), 320, 480},
    {QStringLiteral("Queue Charlie"), QColor(0x00, 0x00, 0xFF), 340, 510},
    {QStringLiteral("Queue Delta"), QColor(0xFF, 0xFF, 0x00), 360, 540},
    {QStringLiteral("Queue Echo"), QColor(0x00, 0xFF, 0xFF), 380, 570},
};

double moved(double hz, int semitones)
{
    return hz * std::exp2(semitones / 12.0);
}

} // namespace

class KaraokeAdditions final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void aSongInAnotherKey();
    void theOtherRowAndTheOtherTrack();
    void theQueueGoesOn();

private:
    bool addSongs(QString *error);
    // Nothing, or what shows instead of the song's colour over the screen
    // (less the corner where notes go).
    // When one of the colours not wanted fills the screen first, says so.
    QString waitForPicture(const QColor &colour, int timeoutMs, const QList<Song> &notWanted = {});
    // Nothing, or what is wrong: within the time, the colour no longer
    // fills the screen.
    QString waitForPictureGone(const QColor &colour, int timeoutMs);
    // Nothing, or what is wrong: within a moment, white letters show in the
    // top left corner over the song's colour.
    QString noteShows(const QColor &colour);
    // Nothing, or what is wrong: for a while after, no letters show at all.
    QString noTextShows(int forMs);
    // Nothing, or what is wrong: within the time, the letters shown are gone.
    QString lettersGone(int withinMs);
    // Listens to the current step's recording until its last second, all
    // of it at least notBeforeMs after the call, has each channel carry its
    // own tone moved by the key, standing above the same tone in the other
    // keys named: nothing, or what is wrong.
    QString hearKey(const Song &song, int key, const QList<int> &notKeys, int notBeforeMs = 0);
    // Alt and the key, typed at the player once the last note has gone:
    // nothing, or what is wrong, when a note shows over the song's colour
    // and the song is then heard in that key.
    QString pressForKey(const QString &keysym, const Song &song, int key, const QList<int> &notKeys);
    // The same for any tones: each channel carries its tone of heard,
    // standing above its tone in each of notHeard.
    using Tones = std::array<double, 2>;
    QString hear(const Tones &heard, const QList<Tones> &notHeard, int notBeforeMs = 0);
    // Each channel's level over the current step's next whole second, all
    // of it at least notBeforeMs after the call.
    QString levels(Tones *dB, int notBeforeMs);
    // Listens until each channel's level over a second is within the
    // tolerance of its level in the song's own key: nothing, or what is wrong.
    QString hearLevel(int key, const Tones &ownKey);
};

void KaraokeAdditions::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .recordSteps = true}));
    desktop().step(QStringLiteral("make a library of CD+G songs, loose and zipped"));
    QVERIFY_NOTHING_WRONG(makeLibrary([this](Library &) {
        QString error;
        return addSongs(&error) ? QString() : error;
    }));
    QVERIFY_NOTHING_WRONG(installCantora());
}

bool KaraokeAdditions::addSongs(QString *error)
{
    auto soundOf = [&](const Song &song, QByteArray &bytes) {
        const QString mp3 = QDir(desktop().scratchDir()).filePath(song.name + QStringLiteral(".mp3"));
        const TestMedia media{.size = {32, 24}, .framesPerSecond = 1, .seconds = SongSeconds, .leftHz = song.leftHz,
                              .rightHz = song.rightHz, .sampleRate = 44100};
        if (!KaraokeMedia::makeSound(mp3, media, error))
            return false;
        bytes = KaraokeMedia::readFile(mp3);
        return !bytes.isEmpty();
    };
    QByteArray magentaSound, orangeSound;
    if (!soundOf(MagentaPair, magentaSound) || !soundOf(OrangePair, orangeSound))
        return false;
    const QString video = library().file(QStringLiteral("VIDEO/"));
    const QByteArray orangeName = OrangePair.name.toUtf8();
    const bool written =
        KaraokeMedia::writeFile(video + MagentaPair.name + QStringLiteral(".cdg"),
                                KaraokeMedia::graphics(MagentaPair.colour, SongSeconds)) &&
        KaraokeMedia::writeFile(video + MagentaPair.name + QStringLiteral(".mp3"), magentaSound) &&
        KaraokeMedia::writeFile(video + OrangePair.name + QStringLiteral(".zip"),
                                KaraokeMedia::zip({{orangeName + ".cdg",
                                                    KaraokeMedia::graphics(OrangePair.colour, SongSeconds)},
                                                   // The sound's suffix as old disc rips write it.
                                                   {orangeName + ".MP3", orangeSound}}));
    if (!written) {
        *error = QStringLiteral("cannot write the songs into %1").arg(video);
        return false;
    }
    auto media = [](const Song &song, int seconds) {
        return TestMedia{.colour = song.colour, .size = {32, 24}, .framesPerSecond = 5, .seconds = double(seconds),
                         .leftHz = song.leftHz, .rightHz = song.rightHz};
    };
    if (!KaraokeMedia::makeTwoTrackVideo(video + TwinFirst.name + QStringLiteral(".mkv"), media(TwinFirst, SongSeconds),
                                         media(TwinSecond, SongSeconds), QStringLiteral("Karaoke"), error))
        return false;
    for (const Song &song : QueueSongs) {
        if (!media(song, QueueSongSeconds).make(video + song.name + QStringLiteral(".avi"), error))
            return false;
    }
    // As Cuelist lists them: each file of a pair has a row of its own.
    QStringList lines;
    auto row = [&](const QString &file) { lines << CatalogueLines::line(file); };
    row(MagentaPair.name + QStringLiteral(".cdg"));
    row(MagentaPair.name + QStringLiteral(".mp3"));
    row(OrangePair.name + QStringLiteral(".zip"));
    row(TwinFirst.name + QStringLiteral(".mkv"));
    for (const Song &song : QueueSongs)
        row(song.name + QStringLiteral(".avi"));
    return library().writeCatalogue(lines);
}

QString KaraokeAdditions::waitForPicture(const QColor &colour, int timeoutMs, const QList<Song> &notWanted)
{
    QList<Watch::Picture> others;
    for (const Song &song : notWanted)
        others << Watch::Picture{song.name, song.colour};
    return Watch::waitForFill(desktop(), colour, Watch::belowTheNotes(desktop()), timeoutMs, others);
}

QString KaraokeAdditions::waitForPictureGone(const QColor &colour, int timeoutMs)
{
    Desktop &d = desktop();
    const QRect area = Watch::belowTheNotes(d);
    QImage last;
    const bool gone = waitUntil(
        [&] {
            last = d.screenshot();
            return !last.isNull() && Screen::share(last, area, colour, Watch::VideoTolerance) < 0.5;
        },
        timeoutMs, 200);
    if (gone)
        return {};
    return QStringLiteral("%1 still fills the screen after %2 ms").arg(colour.name()).arg(timeoutMs);
}

QString KaraokeAdditions::noteShows(const QColor &colour)
{
    return Notes::showsOver(desktop(), colour, Watch::VideoTolerance, QStringLiteral("karaoke-"));
}

QString KaraokeAdditions::lettersGone(int withinMs)
{
    return Notes::gone(desktop(), withinMs);
}

QString KaraokeAdditions::noTextShows(int forMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < forMs) {
        const int white = Notes::whitePixels(desktop());
        if (white > 0)
            return QStringLiteral("%1 white pixels show %2 ms on").arg(white).arg(clock.elapsed());
        QTest::qWait(100);
    }
    return {};
}

QString KaraokeAdditions::hearKey(const Song &song, int key, const QList<int> &notKeys, int notBeforeMs)
{
    auto tones = [&](int semitones) {
        return Tones{moved(song.leftHz, semitones), moved(song.rightHz, semitones)};
    };
    QList<Tones> others;
    for (int other : notKeys)
        others << tones(other);
    return hear(tones(key), others, notBeforeMs);
}

QString KaraokeAdditions::pressForKey(const QString &keysym, const Song &song, int key, const QList<int> &notKeys)
{
    // Else the last key's note could pass for this key's.
    const QString shown = lettersGone(NoteGoneMs);
    if (!shown.isEmpty())
        return QStringLiteral("the last note stays: ") + shown;
    if (!desktop().altKey(keysym))
        return QStringLiteral("cannot type Alt+%1").arg(keysym);
    const QString wrong = noteShows(song.colour);
    return wrong.isEmpty() ? hearKey(song, key, notKeys) : wrong;
}

QString KaraokeAdditions::hear(const Tones &heard, const QList<Tones> &notHeard, int notBeforeMs)
{
    QStringList lines;
    auto judge = [&](const StereoSound &recording, double from, double to) {
        lines.clear();
        QStringList wrong;
        for (int c = 0; c < 2; ++c) {
            const double level = recording.levelDb(c, from, to);
            const double at = recording.toneDb(c, heard[c], from, to);
            QString line = QStringLiteral("%1: level %2 dB, %3 dB at %4 Hz")
                               .arg(c ? QStringLiteral("right") : QStringLiteral("left"))
                               .arg(level, 0, 'f', 1)
                               .arg(at, 0, 'f', 1)
                               .arg(heard[c], 0, 'f', 1);
            if (at <= Audible)
                wrong << QStringLiteral("channel %1 does not carry %2 Hz").arg(c).arg(heard[c], 0, 'f', 1);
            for (const Tones &other : notHeard) {
                const double there = recording.toneDb(c, other[c], from, to);
                line += QStringLiteral(", %1 dB at %2 Hz").arg(there, 0, 'f', 1).arg(other[c], 0, 'f', 1);
                if (there > at - Stands)
                    wrong << QStringLiteral("channel %1 also carries %2 Hz").arg(c).arg(other[c], 0, 'f', 1);
            }
            lines << line;
        }
        if (wrong.isEmpty())
            return QString();
        return wrong.join(QStringLiteral("; ")) + QStringLiteral(": ") + lines.join(QStringLiteral("; "));
    };
    const QString wrong = desktop().sound()->listen(judge, HearWithinMs, notBeforeMs);
    std::fprintf(stderr, "  heard: %s\n", qPrintable(lines.join(QStringLiteral("; "))));
    return wrong;
}

QString KaraokeAdditions::levels(Tones *dB, int notBeforeMs)
{
    auto judge = [&](const StereoSound &recording, double from, double to) {
        for (int c = 0; c < 2; ++c)
            (*dB)[size_t(c)] = recording.levelDb(c, from, to);
        return QString();
    };
    return desktop().sound()->listen(judge, HearWithinMs, notBeforeMs);
}

QString KaraokeAdditions::hearLevel(int key, const Tones &ownKey)
{
    QString line;
    auto judge = [&](const StereoSound &recording, double from, double to) {
        QStringList wrong, heard;
        for (int c = 0; c < 2; ++c) {
            const double change = recording.levelDb(c, from, to) - ownKey[size_t(c)];
            heard << QStringLiteral("%1 %2 dB").arg(c ? QStringLiteral("right") : QStringLiteral("left"))
                         .arg(change, 0, 'f', 1);
            if (std::abs(change) > LevelToleranceDb)
                wrong << heard.last();
        }
        line = QStringLiteral("key %1: level against its own key: %2").arg(key).arg(heard.join(QStringLiteral(", ")));
        return wrong.isEmpty() ? QString() : line;
    };
    const QString wrong = desktop().sound()->listen(judge, HearWithinMs);
    std::fprintf(stderr, "  heard: %s\n", qPrintable(line));
    return wrong;
}

// Proves the karaoke keys and files as a host meets them: the sound's row
// of a CD+G pair plays the pictures with the sound; each Alt+Up and
// Alt+Down, typed with the focus on the video, moves the key by exactly one
// semitone, each with a note, and the song sounds as loud in the key moved
// to while it plays as in its own, within 1.5 dB; Alt+K brings it back; no
// other text ever shows; a zipped pair from the queue plays in its own key.
void KaraokeAdditions::aSongInAnotherKey()
{
    Desktop &d = desktop();
    QVERIFY(hasLibrary());

    d.step(QStringLiteral("start Cantora; the player covers the screen"));
    const ProbeLog log = probeLog(QStringLiteral("karaoke"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));
    QProcess *cantora = person().cantora();

    d.step(QStringLiteral("Alt+S, type \"pair.mp3\", Enter, Enter: the sound's row of a pair"));
    QVERIFY_NOTHING_WRONG(
        person().findAndQueue(log, QStringLiteral("pair.mp3"), MagentaPair.name + QStringLiteral(".mp3")));
    d.step(QStringLiteral("Alt+S, Tab, type \"orange\", Enter, Enter: a zipped pair"));
    QVERIFY_NOTHING_WRONG(
        person().findAndQueue(log, QStringLiteral("orange"), OrangePair.name + QStringLiteral(".zip")));

    d.step(QStringLiteral("Alt+P: the pair's pictures and its sound"));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(waitForPicture(MagentaPair.colour, 15000));
    QVERIFY_NOTHING_WRONG(hearKey(MagentaPair, 0, {1, 2}));

    d.step(QStringLiteral("F9: the volume moves, and mpv's own display says nothing"));
    QVERIFY(d.key(QStringLiteral("F9")));
    QVERIFY_NOTHING_WRONG2(noTextShows(1500), QStringLiteral("after F9, %1"));
    // Its level in its own key at the new volume, for the keys below to keep.
    Tones ownKey{};
    QVERIFY_NOTHING_WRONG(levels(&ownKey, SettleMs));
    std::fprintf(stderr, "  heard: in its own key: left %.1f dB, right %.1f dB\n", ownKey[0], ownKey[1]);

    d.step(QStringLiteral("Alt+Up: a note, and the song a semitone higher"));
    // Typed at the video, as a person has it: the key goes down the window's
    // route and comes up the player's, and must act once.
    QJsonObject main;
    QVERIFY2(waitUntil(
                 [&] {
                     main = log.last(QStringLiteral("FrmMain"));
                     return main.value(QStringLiteral("focus")).toString() == QLatin1String("TWindowsMediaPlayer");
                 },
                 5000),
             qPrintable(QStringLiteral("the video should hold the focus: %1").arg(Probe::describe(main))));
    QVERIFY_NOTHING_WRONG(pressForKey(QStringLiteral("Up"), MagentaPair, 1, {0, 2}));

    d.step(QStringLiteral("Alt+Up again: two semitones higher, as loud as in its own key"));
    QVERIFY_NOTHING_WRONG(pressForKey(QStringLiteral("Up"), MagentaPair, 2, {0, 1, 3, 4}));
    QVERIFY_NOTHING_WRONG(hearLevel(2, ownKey));

    d.step(QStringLiteral("the note goes, the picture stays"));
    QVERIFY_NOTHING_WRONG2(lettersGone(NoteGoneMs), QStringLiteral("a note stays on: %1"));
    QVERIFY_NOTHING_WRONG2(noTextShows(1000), QStringLiteral("a note stays on: %1"));
    QVERIFY_NOTHING_WRONG(waitForPicture(MagentaPair.colour, 1000));

    d.step(QStringLiteral("Alt+K: a note, and the song in its own key"));
    QVERIFY_NOTHING_WRONG(pressForKey(QStringLiteral("k"), MagentaPair, 0, {1, 2}));

    d.step(QStringLiteral("Alt+T: a note naming the one audio track; the sound goes on"));
    QVERIFY_NOTHING_WRONG2(lettersGone(NoteGoneMs), QStringLiteral("Alt+K's note stays: %1"));
    QVERIFY(d.altKey(QStringLiteral("t")));
    QVERIFY_NOTHING_WRONG(noteShows(MagentaPair.colour));
    // Unchanged is what is wanted: listen past the time a change would take.
    QVERIFY_NOTHING_WRONG(hearKey(MagentaPair, 0, {1}, SettleMs));

    d.step(QStringLiteral("Alt+Down: a note, and the song a semitone lower, as loud as in its own key"));
    QVERIFY_NOTHING_WRONG(pressForKey(QStringLiteral("Down"), MagentaPair, -1, {0, -2}));
    QVERIFY_NOTHING_WRONG(hearLevel(-1, ownKey));

    d.step(QStringLiteral("Alt+D, the second row, Enter: the zipped pair, in its own key"));
    QVERIFY_NOTHING_WRONG(person().playFromQueue(log, 1));
    QVERIFY_NOTHING_WRONG(waitForPicture(OrangePair.colour, 15000));
    QVERIFY_NOTHING_WRONG(hearKey(OrangePair, 0, {-1, 1}));

    d.step(QStringLiteral("Alt+F4 ends Cantora with exit code 0"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(waitForExit(cantora, 10000), "Cantora still runs 10 s after Alt+F4");
    QCOMPARE(cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cantora->exitCode(), 0);
}

// Proves that the graphics' own row of a loose pair plays the pictures with
// the sound beside them, and that Alt+T on a song with two audio tracks
// moves the speakers to the second track's tones, with a note, and back.
void KaraokeAdditions::theOtherRowAndTheOtherTrack()
{
    Desktop &d = desktop();
    QVERIFY(hasLibrary());

    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log = probeLog(QStringLiteral("tracks"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));

    d.step(QStringLiteral("queue the graphics' row of a pair, then a song with two audio tracks"));
    QVERIFY_NOTHING_WRONG(
        person().findAndQueue(log, QStringLiteral("pair.cdg"), MagentaPair.name + QStringLiteral(".cdg")));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("twin"), TwinFirst.name + QStringLiteral(".mkv")));

    d.step(QStringLiteral("Alt+P: the graphics' row shows its pictures and plays the sound beside them"));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(waitForPicture(MagentaPair.colour, 15000));
    QVERIFY_NOTHING_WRONG(hearKey(MagentaPair, 0, {}));

    d.step(QStringLiteral("the song with two tracks, from the queue: its first track"));
    QVERIFY_NOTHING_WRONG(person().playFromQueue(log, 1));
    QVERIFY_NOTHING_WRONG(waitForPicture(TwinFirst.colour, 15000));
    auto tones = [](const Song &song) { return Tones{double(song.leftHz), double(song.rightHz)}; };
    QVERIFY_NOTHING_WRONG(hear(tones(TwinFirst), {tones(TwinSecond)}));

    d.step(QStringLiteral("Alt+T: a note, and the second track's tones"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    QVERIFY(d.altKey(QStringLiteral("t")));
    QVERIFY_NOTHING_WRONG(noteShows(TwinFirst.colour));
    QVERIFY_NOTHING_WRONG(hear(tones(TwinSecond), {tones(TwinFirst)}));

    d.step(QStringLiteral("Alt+T again: round to the first track"));
    QVERIFY(d.altKey(QStringLiteral("t")));
    QVERIFY_NOTHING_WRONG(hear(tones(TwinFirst), {tones(TwinSecond)}));
}

// Proves the queue as a host relies on it: a song picked in the queue window
// plays and the songs after it follow; once the queue has run out, a song
// queued late plays on Alt+P, not the night's first song again; a stopped
// song leaves the screen and comes back on Alt+P.
void KaraokeAdditions::theQueueGoesOn()
{
    Desktop &d = desktop();
    QVERIFY(hasLibrary());
    const Song &alpha = QueueSongs[0], &bravo = QueueSongs[1], &charlie = QueueSongs[2], &delta = QueueSongs[3],
               &echo = QueueSongs[4];

    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log = probeLog(QStringLiteral("queue"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));

    d.step(QStringLiteral("queue four short songs"));
    for (const Song &song : {alpha, bravo, charlie, delta})
        QVERIFY_NOTHING_WRONG(
            person().findAndQueue(log, song.name.section(u' ', 1), song.name + QStringLiteral(".avi")));

    d.step(QStringLiteral("Alt+P: the first song plays"));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(waitForPicture(alpha.colour, 15000));

    d.step(QStringLiteral("Alt+D, the third row, Enter: the third song plays"));
    QVERIFY_NOTHING_WRONG(person().playFromQueue(log, 2));
    QVERIFY_NOTHING_WRONG(waitForPicture(charlie.colour, 5000, {bravo}));

    d.step(QStringLiteral("the third song ends: the fourth follows"));
    QVERIFY_NOTHING_WRONG(waitForPicture(delta.colour, (QueueSongSeconds + 5) * 1000, {alpha, bravo}));

    d.step(QStringLiteral("the fourth song ends: the queue has run out"));
    QVERIFY_NOTHING_WRONG(waitForPictureGone(delta.colour, (QueueSongSeconds + 5) * 1000));
    for (const Song &song : {alpha, bravo, charlie}) {
        QVERIFY2(!waitForPicture(song.colour, 1500).isEmpty(),
                 qPrintable(QStringLiteral("\"%1\" plays after the queue ran out").arg(song.name)));
    }

    d.step(QStringLiteral("queue one more song, Alt+P: that song plays, not the first"));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("echo"), echo.name + QStringLiteral(".avi")));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(waitForPicture(echo.colour, 8000, {alpha, bravo, charlie, delta}));

    d.step(QStringLiteral("Ctrl+S: the screen leaves the picture; Alt+P: the same song again"));
    QVERIFY(d.key(QStringLiteral("ctrl+s")));
    QVERIFY_NOTHING_WRONG(waitForPictureGone(echo.colour, 5000));
    QVERIFY(d.altKey(QStringLiteral("p")));
    QVERIFY_NOTHING_WRONG(waitForPicture(echo.colour, 8000, {alpha, bravo, charlie, delta}));
}

QTEST_MAIN(KaraokeAdditions)
#include "e2e_karaoke.moc"
