// The karaoke additions on a real display, as a host uses them: a CD+G song
// found by either of its rows, its pictures and sound; the key moved with
// Alt+Up and Alt+Down and brought back with Alt+K, heard on the recorded
// channels and told by a note over the video; the song as loud in other
// keys as in its own; Alt+T on one track and on two; a zipped pair played
// from the queue in its own key; no other
// on-screen text; the queue going on after a song picked from it; and a zip
// too large for any song passed over.

#include "CatalogueLines.h"
#include "Desktop.h"
#include "KaraokeMedia.h"
#include "Library.h"
#include "Notes.h"
#include "Person.h"
#include "ProbeLog.h"
#include "Screen.h"
#include "SoundAnalysis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <array>
#include <cmath>

namespace {

const QColor Desk(0xB0, 0xC4, 0xDE);
// The songs' pictures, exact in CD+G's 4 bits a channel.
const QColor Magenta(0xFF, 0x00, 0xFF);
const QColor Orange(0xFF, 0x88, 0x00);
constexpr int NoteGoneMs = Notes::GoneMs;
constexpr int VideoTolerance = 18;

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
// A lone tone on the left, a held chord on the right (its A at rightHz),
// long enough for a dozen key changes.
const Song LevelPair{QStringLiteral("Tone And Chord"), QColor(0x00, 0x88, 0x00), 440, 220};
constexpr int LevelSongSeconds = 150;
constexpr double LevelToleranceDb = 1.5;
// A zip whose graphics unpack to a gigabyte: its colour, then zeros.
const Song HugePair{QStringLiteral("Huge Pair"), QColor(0x88, 0x00, 0xFF), 350, 525};
constexpr qint64 HugeGraphicsBytes = qint64(1) << 30;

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

class KaraokeAdditions final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void aSongInAnotherKey();
    void otherKeysKeepTheLevel();
    void theOtherRowAndTheOtherTrack();
    void theQueueGoesOn();
    void aHugeArchiveIsPassedOver();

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
    // Each channel's level over the current step's next whole second.
    QString levels(Tones *dB);
    // Listens until each channel's level over a second is within the
    // tolerance of its level in the song's own key: nothing, or what is wrong.
    QString hearLevel(int key, const Tones &ownKey);

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Person> m_person;
};

void KaraokeAdditions::initTestCase()
{
    QVERIFY2(!Library::binDir().isEmpty(), "CANTORA_BIN_DIR is not set; run through ctest");
    m_desktop = std::make_unique<Desktop>(Desktop::Options{.audio = true, .recordSteps = true});
    QVERIFY2(m_desktop->isReady(), qPrintable(m_desktop->failure()));
    QVERIFY(m_desktop->setKeyboardLayout(QStringLiteral("us")));
    QVERIFY(m_desktop->setBackground(Desk));

    m_desktop->step(QStringLiteral("make a library of CD+G songs, loose and zipped"));
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->isValid());
    QString error;
    QVERIFY2(addSongs(&error), qPrintable(error));
    const QString cantora = m_library->installProgram(QStringLiteral("Cantora"));
    QVERIFY2(!cantora.isEmpty(), "cannot copy Cantora into the library");
    m_person = std::make_unique<Person>(*m_desktop, m_library->path(), cantora);
}

bool KaraokeAdditions::addSongs(QString *error)
{
    auto soundOf = [&](const Song &song, QByteArray &bytes) {
        const QString mp3 = QDir(m_desktop->scratchDir()).filePath(song.name + QStringLiteral(".mp3"));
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
    const QString levelSound = QDir(m_desktop->scratchDir()).filePath(LevelPair.name + QStringLiteral(".mp3"));
    if (!KaraokeMedia::makeToneAndChord(levelSound, LevelPair.leftHz, LevelSongSeconds, error))
        return false;
    const QString video = m_library->file(QStringLiteral("VIDEO/"));
    const QByteArray orangeName = OrangePair.name.toUtf8();
    const bool written =
        KaraokeMedia::writeFile(video + MagentaPair.name + QStringLiteral(".cdg"),
                                KaraokeMedia::graphics(MagentaPair.colour, SongSeconds)) &&
        KaraokeMedia::writeFile(video + MagentaPair.name + QStringLiteral(".mp3"), magentaSound) &&
        KaraokeMedia::writeFile(video + LevelPair.name + QStringLiteral(".cdg"),
                                KaraokeMedia::graphics(LevelPair.colour, LevelSongSeconds)) &&
        KaraokeMedia::writeFile(video + LevelPair.name + QStringLiteral(".mp3"), KaraokeMedia::readFile(levelSound)) &&
        KaraokeMedia::writeFile(video + OrangePair.name + QStringLiteral(".zip"),
                                KaraokeMedia::zip({{orangeName + ".cdg",
                                                    KaraokeMedia::graphics(OrangePair.colour, SongSeconds)},
                                                   // The sound's suffix as old disc rips write it.
                                                   {orangeName + ".MP3", orangeSound}}));
    if (!written) {
        *error = QStringLiteral("cannot write the songs into %1").arg(video);
        return false;
    }
    if (!KaraokeMedia::zipFiles(video + HugePair.name + QStringLiteral(".zip"),
                                {{HugePair.name + QStringLiteral(".cdg"),
                                  KaraokeMedia::graphics(HugePair.colour, QueueSongSeconds), HugeGraphicsBytes},
                                 {HugePair.name + QStringLiteral(".mp3"), orangeSound, 0}},
                                false, error))
        return false;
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
    row(LevelPair.name + QStringLiteral(".cdg"));
    row(OrangePair.name + QStringLiteral(".zip"));
    row(TwinFirst.name + QStringLiteral(".mkv"));
    row(HugePair.name + QStringLiteral(".zip"));
    for (const Song &song : QueueSongs)
        row(song.name + QStringLiteral(".avi"));
    return m_library->writeCatalogue(lines);
}

void KaraokeAdditions::cleanup()
{
    if (QTest::currentTestFailed())
        m_desktop->saveFailure(QString::fromLatin1(QTest::currentTestFunction()));
    m_desktop->stopAll();
}

void KaraokeAdditions::cleanupTestCase()
{
    m_person.reset();
    m_desktop.reset();
    m_library.reset();
}

namespace {

// Below the notes' corner, across the whole width.
QRect pictureArea(const QSize &screen)
{
    return QRect(0, screen.height() / 4, screen.width(), screen.height() * 3 / 4);
}

} // namespace

QString KaraokeAdditions::waitForPicture(const QColor &colour, int timeoutMs, const QList<Song> &notWanted)
{
    Desktop &d = *m_desktop;
    const QRect area = pictureArea(d.screenSize());
    QImage last;
    QString instead;
    const bool seen = waitUntil(
        [&] {
            last = d.screenshot();
            if (last.isNull())
                return false;
            for (const Song &song : notWanted) {
                if (Screen::share(last, area, song.colour, VideoTolerance) >= 0.97)
                    instead = song.name;
            }
            return !instead.isEmpty() || Screen::share(last, area, colour, VideoTolerance) >= 0.97;
        },
        timeoutMs, 100);
    if (!instead.isEmpty())
        return QStringLiteral("\"%1\" shows where %2 was expected").arg(instead, colour.name());
    if (seen)
        return {};
    if (last.isNull())
        return QStringLiteral("no screenshot");
    return QStringLiteral("expected %1 over %2, but only %3% is; the centre shows %4")
        .arg(colour.name(), Screen::rectText(area))
        .arg(Screen::share(last, area, colour, VideoTolerance) * 100, 0, 'f', 1)
        .arg(QColor::fromRgb(last.pixel(area.center())).name());
}

QString KaraokeAdditions::waitForPictureGone(const QColor &colour, int timeoutMs)
{
    Desktop &d = *m_desktop;
    const QRect area = pictureArea(d.screenSize());
    QImage last;
    const bool gone = waitUntil(
        [&] {
            last = d.screenshot();
            return !last.isNull() && Screen::share(last, area, colour, VideoTolerance) < 0.5;
        },
        timeoutMs, 200);
    if (gone)
        return {};
    return QStringLiteral("%1 still fills the screen after %2 ms").arg(colour.name()).arg(timeoutMs);
}

QString KaraokeAdditions::noteShows(const QColor &colour)
{
    return Notes::showsOver(*m_desktop, colour, VideoTolerance, QStringLiteral("karaoke-"));
}

QString KaraokeAdditions::lettersGone(int withinMs)
{
    return Notes::gone(*m_desktop, withinMs);
}

QString KaraokeAdditions::noTextShows(int forMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < forMs) {
        const int white = Notes::whitePixels(*m_desktop);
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
    if (!m_desktop->altKey(keysym))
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
    const QString wrong = m_desktop->sound()->listen(judge, HearWithinMs, notBeforeMs);
    std::fprintf(stderr, "  heard: %s\n", qPrintable(lines.join(QStringLiteral("; "))));
    return wrong;
}

QString KaraokeAdditions::levels(Tones *dB)
{
    auto judge = [&](const StereoSound &recording, double from, double to) {
        for (int c = 0; c < 2; ++c)
            (*dB)[size_t(c)] = recording.levelDb(c, from, to);
        return QString();
    };
    return m_desktop->sound()->listen(judge, HearWithinMs);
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
    const QString wrong = m_desktop->sound()->listen(judge, HearWithinMs);
    std::fprintf(stderr, "  heard: %s\n", qPrintable(line));
    return wrong;
}

// Proves the karaoke keys and files as a host meets them: the sound's row
// of a CD+G pair plays the pictures with the sound; each Alt+Up and
// Alt+Down, typed with the focus on the video, moves the key by exactly one
// semitone, each with a note, and Alt+K brings it back; no other text ever
// shows; a zipped pair from the queue plays in its own key.
void KaraokeAdditions::aSongInAnotherKey()
{
    Desktop &d = *m_desktop;
    QVERIFY(m_library);

    d.step(QStringLiteral("start Cantora; the player covers the screen"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("karaoke.probe.jsonl")));
    QProcess *cantora = m_person->startCantora(log.environment());
    WindowId player = 0;
    QString wrong = m_person->waitForPlayer(&player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+S, type \"pair.mp3\", Enter, Enter: the sound's row of a pair"));
    wrong = m_person->findAndQueue(log, QStringLiteral("pair.mp3"), MagentaPair.name + QStringLiteral(".mp3"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    d.step(QStringLiteral("Alt+S, Tab, type \"orange\", Enter, Enter: a zipped pair"));
    wrong = m_person->findAndQueue(log, QStringLiteral("orange"), OrangePair.name + QStringLiteral(".zip"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+P: the pair's pictures and its sound"));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(MagentaPair.colour, 15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(MagentaPair, 0, {1, 2});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("F9: the volume moves, and mpv's own display says nothing"));
    QVERIFY(d.key(QStringLiteral("F9")));
    wrong = noTextShows(1500);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("after F9, %1").arg(wrong)));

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
    wrong = pressForKey(QStringLiteral("Up"), MagentaPair, 1, {0, 2});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+Up again: two semitones higher"));
    wrong = pressForKey(QStringLiteral("Up"), MagentaPair, 2, {0, 1, 3, 4});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("the note goes, the picture stays"));
    wrong = lettersGone(NoteGoneMs);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("a note stays on: %1").arg(wrong)));
    wrong = noTextShows(1000);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("a note stays on: %1").arg(wrong)));
    wrong = waitForPicture(MagentaPair.colour, 1000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+K: a note, and the song in its own key"));
    wrong = pressForKey(QStringLiteral("k"), MagentaPair, 0, {1, 2});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+T: a note naming the one audio track; the sound goes on"));
    wrong = lettersGone(NoteGoneMs);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("Alt+K's note stays: %1").arg(wrong)));
    QVERIFY(d.altKey(QStringLiteral("t")));
    wrong = noteShows(MagentaPair.colour);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // Unchanged is what is wanted: listen past the time a change would take.
    wrong = hearKey(MagentaPair, 0, {1}, SettleMs);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+Down: a note, and the song a semitone lower"));
    wrong = pressForKey(QStringLiteral("Down"), MagentaPair, -1, {0, -2});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+D, the second row, Enter: the zipped pair, in its own key"));
    wrong = m_person->playFromQueue(log, 1);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(OrangePair.colour, 15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(OrangePair, 0, {-1, 1});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+F4 ends Cantora with exit code 0"));
    wrong = m_person->focusBackOn(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(waitForExit(cantora, 10000), "Cantora still runs 10 s after Alt+F4");
    QCOMPARE(cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cantora->exitCode(), 0);
}

// Proves that a song moved by Alt+Up and Alt+Down, typed as a person types
// them, sounds as loud three and six semitones up and down as in its own
// key, within 1.5 dB: its lone tone and its chord alike.
void KaraokeAdditions::otherKeysKeepTheLevel()
{
    Desktop &d = *m_desktop;
    QVERIFY(m_library);

    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("level.probe.jsonl")));
    m_person->startCantora(log.environment());
    WindowId player = 0;
    QString wrong = m_person->waitForPlayer(&player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("queue a song of a lone tone and a chord, Alt+P: its level in its own key"));
    wrong = m_person->findAndQueue(log, QStringLiteral("chord"), LevelPair.name + QStringLiteral(".cdg"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(LevelPair.colour, 15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(LevelPair, 0, {1});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    Tones ownKey{};
    wrong = levels(&ownKey);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    std::fprintf(stderr, "  heard: in its own key: left %.1f dB, right %.1f dB\n", ownKey[0], ownKey[1]);

    // With the focus on the video, as after Alt+P.
    QJsonObject main;
    QVERIFY2(waitUntil(
                 [&] {
                     main = log.last(QStringLiteral("FrmMain"));
                     return main.value(QStringLiteral("focus")).toString() == QLatin1String("TWindowsMediaPlayer");
                 },
                 5000),
             qPrintable(QStringLiteral("the video should hold the focus: %1").arg(Probe::describe(main))));
    // The keys typed, and the song's key after each press.
    const QList<QPair<QString, QList<int>>> moves{
        {QStringLiteral("Up"), {1, 2, 3}},       {QStringLiteral("Up"), {4, 5, 6}},
        {QStringLiteral("k"), {0}},              {QStringLiteral("Down"), {-1, -2, -3}},
        {QStringLiteral("Down"), {-4, -5, -6}},
    };
    int key = 0;
    for (const auto &[keysym, keys] : moves) {
        d.step(QStringLiteral("Alt+%1 until the song is at %2: as loud as in its own key").arg(keysym).arg(keys.last()));
        for (const int next : keys) {
            wrong = pressForKey(keysym, LevelPair, next, {key});
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
            key = next;
        }
        if (key != 0) {
            wrong = hearLevel(key, ownKey);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
}

// Proves that the graphics' own row of a loose pair plays the pictures with
// the sound beside them, and that Alt+T on a song with two audio tracks
// moves the speakers to the second track's tones, with a note, and back.
void KaraokeAdditions::theOtherRowAndTheOtherTrack()
{
    Desktop &d = *m_desktop;
    QVERIFY(m_library);

    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("tracks.probe.jsonl")));
    m_person->startCantora(log.environment());
    WindowId player = 0;
    QString wrong = m_person->waitForPlayer(&player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("queue the graphics' row of a pair, then a song with two audio tracks"));
    wrong = m_person->findAndQueue(log, QStringLiteral("pair.cdg"), MagentaPair.name + QStringLiteral(".cdg"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->findAndQueue(log, QStringLiteral("twin"), TwinFirst.name + QStringLiteral(".mkv"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+P: the graphics' row shows its pictures and plays the sound beside them"));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(MagentaPair.colour, 15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(MagentaPair, 0, {});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("the song with two tracks, from the queue: its first track"));
    wrong = m_person->playFromQueue(log, 1);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(TwinFirst.colour, 15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    auto tones = [](const Song &song) { return Tones{double(song.leftHz), double(song.rightHz)}; };
    wrong = hear(tones(TwinFirst), {tones(TwinSecond)});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+T: a note, and the second track's tones"));
    wrong = m_person->focusBackOn(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(d.altKey(QStringLiteral("t")));
    wrong = noteShows(TwinFirst.colour);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hear(tones(TwinSecond), {tones(TwinFirst)});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+T again: round to the first track"));
    QVERIFY(d.altKey(QStringLiteral("t")));
    wrong = hear(tones(TwinFirst), {tones(TwinSecond)});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Proves the queue as a host relies on it: a song picked in the queue window
// plays and the songs after it follow; once the queue has run out, a song
// queued late plays on Alt+P, not the night's first song again; a stopped
// song leaves the screen and comes back on Alt+P.
void KaraokeAdditions::theQueueGoesOn()
{
    Desktop &d = *m_desktop;
    QVERIFY(m_library);
    const Song &alpha = QueueSongs[0], &bravo = QueueSongs[1], &charlie = QueueSongs[2], &delta = QueueSongs[3],
               &echo = QueueSongs[4];

    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("queue.probe.jsonl")));
    m_person->startCantora(log.environment());
    WindowId player = 0;
    QString wrong = m_person->waitForPlayer(&player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("queue four short songs"));
    for (const Song &song : {alpha, bravo, charlie, delta}) {
        wrong = m_person->findAndQueue(log, song.name.section(u' ', 1), song.name + QStringLiteral(".avi"));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    d.step(QStringLiteral("Alt+P: the first song plays"));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(alpha.colour, 15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+D, the third row, Enter: the third song plays"));
    wrong = m_person->playFromQueue(log, 2);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(charlie.colour, 5000, {bravo});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("the third song ends: the fourth follows"));
    wrong = waitForPicture(delta.colour, (QueueSongSeconds + 5) * 1000, {alpha, bravo});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("the fourth song ends: the queue has run out"));
    wrong = waitForPictureGone(delta.colour, (QueueSongSeconds + 5) * 1000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    for (const Song &song : {alpha, bravo, charlie}) {
        wrong = waitForPicture(song.colour, 1500);
        QVERIFY2(!wrong.isEmpty(), qPrintable(QStringLiteral("\"%1\" plays after the queue ran out").arg(song.name)));
    }

    d.step(QStringLiteral("queue one more song, Alt+P: that song plays, not the first"));
    wrong = m_person->findAndQueue(log, QStringLiteral("echo"), echo.name + QStringLiteral(".avi"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(echo.colour, 8000, {alpha, bravo, charlie, delta});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Ctrl+S: the screen leaves the picture; Alt+P: the same song again"));
    QVERIFY(d.key(QStringLiteral("ctrl+s")));
    wrong = waitForPictureGone(echo.colour, 5000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(d.altKey(QStringLiteral("p")));
    wrong = waitForPicture(echo.colour, 8000, {alpha, bravo, charlie, delta});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Proves that a zip whose graphics would unpack to a gigabyte, hours of
// pictures, is passed over like bad media: the song queued after it shows
// within seconds, and the huge one's colour never does.
void KaraokeAdditions::aHugeArchiveIsPassedOver()
{
    Desktop &d = *m_desktop;
    QVERIFY(m_library);
    const Song &bravo = QueueSongs[1];

    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("huge.probe.jsonl")));
    m_person->startCantora(log.environment());
    WindowId player = 0;
    QString wrong = m_person->waitForPlayer(&player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("queue the zip of a gigabyte, then a short song"));
    wrong = m_person->findAndQueue(log, QStringLiteral("huge"), HugePair.name + QStringLiteral(".zip"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->findAndQueue(log, QStringLiteral("bravo"), bravo.name + QStringLiteral(".avi"));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+P: the zip is passed over, and the short song shows within seconds"));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(bravo.colour, 5000, {HugePair});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

QTEST_MAIN(KaraokeAdditions)
#include "e2e_karaoke.moc"
