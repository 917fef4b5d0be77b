// The karaoke additions on a real display, as a host uses them: a CD+G song
// found by its sound's row, its pictures and sound; the key moved with
// Alt+Up and Alt+Down and brought back with Alt+K, heard on the recorded
// channels and told by a note over the video; Alt+T's note; a zipped pair
// played from the queue in its own key; and no other on-screen text.

#include "Desktop.h"
#include "KaraokeMedia.h"
#include "Library.h"
#include "ProbeLog.h"
#include "Screen.h"
#include "SoundAnalysis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <cmath>

namespace {

const QColor Desk(0xB0, 0xC4, 0xDE);
// The songs' pictures, exact in CD+G's 4 bits a channel.
const QColor Magenta(0xFF, 0x00, 0xFF);
const QColor Orange(0xFF, 0x88, 0x00);
// The notes are white letters edged in black.
const QColor NoteWhite(0xFF, 0xFF, 0xFF);
constexpr int NoteTolerance = 40;
constexpr int NotePixels = 150;
constexpr int VideoTolerance = 18;

const QString Player = QStringLiteral("^FrmMain$");
const QString Search = QStringLiteral("^FrmSong$");
const QString Queue = QStringLiteral("^FrmListSong$");

constexpr int SongSeconds = 60;
constexpr double Audible = -60.0; // dBFS: a tone at volume 50 reads about -40
constexpr double Stands = 20.0;   // dB that the heard tone stands above the others
constexpr int SettleMs = 1800;    // a change reaches the speakers after the audio buffer

struct Song {
    QString name;
    QColor colour;
    int leftHz;
    int rightHz;
};
const Song MagentaPair{QStringLiteral("Magenta Pair"), Magenta, 440, 660};
const Song OrangePair{QStringLiteral("Orange Pair"), Orange, 330, 550};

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

private:
    bool addSongs(QString *error);
    void findAndQueue(const ProbeLog &log, const QString &typed, const QString &expected, bool firstSearch);
    // Nothing, or what shows instead of the song's colour over the screen
    // (less the corner where notes go).
    QString waitForPicture(const QColor &colour, int timeoutMs);
    // Nothing, or what is wrong: within a moment, white letters show in the
    // top left corner over the song's colour.
    QString noteShows(const QColor &colour);
    // Nothing, or what is wrong: for a while after, no letters show at all.
    QString noTextShows(int forMs);
    // The current step's recording over its last second, after the change
    // has reached the speakers: nothing, or what is wrong, when each channel
    // carries its own tone moved by the key, standing above the same tone
    // in the other keys named.
    QString hearKey(const Song &song, int key, const QList<int> &notKeys);
    bool focusBackOn(WindowId player);

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Library> m_library;
    QString m_cantora;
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
    m_cantora = m_library->installProgram(QStringLiteral("Cantora"));
    QVERIFY2(!m_cantora.isEmpty(), "cannot copy Cantora into the library");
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
    const QString video = m_library->file(QStringLiteral("VIDEO/"));
    const QByteArray orangeName = OrangePair.name.toUtf8();
    const bool written =
        KaraokeMedia::writeFile(video + MagentaPair.name + QStringLiteral(".cdg"),
                                KaraokeMedia::graphics(MagentaPair.colour, SongSeconds)) &&
        KaraokeMedia::writeFile(video + MagentaPair.name + QStringLiteral(".mp3"), magentaSound) &&
        KaraokeMedia::writeFile(video + OrangePair.name + QStringLiteral(".zip"),
                                KaraokeMedia::zip({{orangeName + ".cdg",
                                                    KaraokeMedia::graphics(OrangePair.colour, SongSeconds)},
                                                   {orangeName + ".mp3", orangeSound}}));
    if (!written) {
        *error = QStringLiteral("cannot write the songs into %1").arg(video);
        return false;
    }
    // As Cuelist lists them: each file of a pair has a row of its own.
    return m_library->writeCatalogue({
        MagentaPair.name + QStringLiteral(".cdg;.\\VIDEO\\") + MagentaPair.name + QStringLiteral(".cdg"),
        MagentaPair.name + QStringLiteral(".mp3;.\\VIDEO\\") + MagentaPair.name + QStringLiteral(".mp3"),
        OrangePair.name + QStringLiteral(".zip;.\\VIDEO\\") + OrangePair.name + QStringLiteral(".zip"),
    });
}

void KaraokeAdditions::cleanup()
{
    if (QTest::currentTestFailed())
        m_desktop->saveFailure(QString::fromLatin1(QTest::currentTestFunction()));
    m_desktop->stopAll();
}

void KaraokeAdditions::cleanupTestCase()
{
    m_desktop.reset();
    m_library.reset();
}

void KaraokeAdditions::findAndQueue(const ProbeLog &log, const QString &typed, const QString &expected,
                                    bool firstSearch)
{
    Desktop &d = *m_desktop;
    QVERIFY(d.altKey(QStringLiteral("s")));
    QVERIFY2(d.waitForWindow(Search, 10000), "Alt+S did not show the search window");
    QJsonObject search;
    if (!firstSearch) {
        // The list has the focus again and the old text is in the box.
        QVERIFY(waitUntil(
            [&] {
                search = log.last(QStringLiteral("FrmSong"));
                return search.value(QStringLiteral("focus")).toString() == QLatin1String("TListView");
            },
            5000));
        QVERIFY(d.key(QStringLiteral("Tab")));
        QVERIFY(d.key(QStringLiteral("ctrl+a")));
    }
    QVERIFY(d.type(typed));
    QVERIFY(d.key(QStringLiteral("Return")));
    const bool found = waitUntil(
        [&] {
            search = log.last(QStringLiteral("FrmSong"));
            return Probe::selectedRow(search) == expected &&
                   search.value(QStringLiteral("focus")).toString() == QLatin1String("TListView");
        },
        5000);
    QVERIFY2(found, qPrintable(QStringLiteral("typing \"%1\" and Enter should select \"%2\": %3")
                                   .arg(typed, expected, Probe::describe(search))));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Search, 5000), "Enter on the found song did not hide the search window");
}

QString KaraokeAdditions::waitForPicture(const QColor &colour, int timeoutMs)
{
    Desktop &d = *m_desktop;
    const QSize size = d.screenSize();
    // Below the notes' corner, across the whole width.
    const QRect area(0, size.height() / 4, size.width(), size.height() * 3 / 4);
    QImage last;
    const bool seen = waitUntil(
        [&] {
            last = d.screenshot();
            return !last.isNull() && Screen::share(last, area, colour, VideoTolerance) >= 0.97;
        },
        timeoutMs, 100);
    if (seen)
        return {};
    if (last.isNull())
        return QStringLiteral("no screenshot");
    return QStringLiteral("expected %1 over %2, but only %3% is; the centre shows %4")
        .arg(colour.name(), Screen::rectText(area))
        .arg(Screen::share(last, area, colour, VideoTolerance) * 100, 0, 'f', 1)
        .arg(QColor::fromRgb(last.pixel(area.center())).name());
}

QString KaraokeAdditions::noteShows(const QColor &colour)
{
    Desktop &d = *m_desktop;
    const QRect corner(0, 0, d.screenSize().width() / 2, d.screenSize().height() / 4);
    QImage shot;
    // A note lasts two seconds: look while it is there.
    const bool seen = waitUntil(
        [&] {
            shot = d.screenshot();
            return !shot.isNull() && Screen::count(shot, corner, NoteWhite, NoteTolerance) >= NotePixels &&
                   Screen::share(shot, corner, colour, VideoTolerance) >= 0.5;
        },
        3000, 50);
    if (seen) {
        Screen::keepShot(shot, QStringLiteral("karaoke-") + safeName(d.currentStep()));
        return {};
    }
    if (shot.isNull())
        return QStringLiteral("no screenshot");
    return QStringLiteral("no note over the video: %1 white pixels in %2 (expected at least %3), %4% of it %5")
        .arg(Screen::count(shot, corner, NoteWhite, NoteTolerance))
        .arg(Screen::rectText(corner))
        .arg(NotePixels)
        .arg(Screen::share(shot, corner, colour, VideoTolerance) * 100, 0, 'f', 1)
        .arg(colour.name());
}

QString KaraokeAdditions::noTextShows(int forMs)
{
    Desktop &d = *m_desktop;
    const QRect screen(QPoint(0, 0), d.screenSize());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < forMs) {
        const QImage shot = d.screenshot();
        const int white = shot.isNull() ? 0 : Screen::count(shot, screen, NoteWhite, NoteTolerance);
        if (white > 0)
            return QStringLiteral("%1 white pixels show %2 ms on").arg(white).arg(clock.elapsed());
        QTest::qWait(100);
    }
    return {};
}

QString KaraokeAdditions::hearKey(const Song &song, int key, const QList<int> &notKeys)
{
    SoundServer &sound = *m_desktop->sound();
    QTest::qWait(SettleMs + 1000);
    const QString wav = sound.recordingPath();
    sound.stopRecording();
    const auto recording = StereoSound::read(wav);
    if (!recording || recording->seconds() < 1.2)
        return QStringLiteral("no usable recording of the sound server");
    const double to = recording->seconds() - 0.1;
    const double from = recording->seconds() - 1.0;
    const double own[2] = {double(song.leftHz), double(song.rightHz)};
    QStringList heard, wrong;
    for (int c = 0; c < 2; ++c) {
        const double level = recording->levelDb(c, from, to);
        const double at = recording->toneDb(c, moved(own[c], key), from, to);
        QString line = QStringLiteral("%1: level %2 dB, %3 dB at %4 Hz")
                           .arg(c ? QStringLiteral("right") : QStringLiteral("left"))
                           .arg(level, 0, 'f', 1)
                           .arg(at, 0, 'f', 1)
                           .arg(moved(own[c], key), 0, 'f', 1);
        if (at <= Audible)
            wrong << QStringLiteral("channel %1 does not carry %2 Hz").arg(c).arg(moved(own[c], key), 0, 'f', 1);
        for (int other : notKeys) {
            const double there = recording->toneDb(c, moved(own[c], other), from, to);
            line += QStringLiteral(", %1 dB at %2 Hz").arg(there, 0, 'f', 1).arg(moved(own[c], other), 0, 'f', 1);
            if (there > at - Stands)
                wrong << QStringLiteral("channel %1 also carries %2 Hz (key %3)")
                             .arg(c)
                             .arg(moved(own[c], other), 0, 'f', 1)
                             .arg(other);
        }
        heard << line;
    }
    std::fprintf(stderr, "  heard: %s\n", qPrintable(heard.join(QStringLiteral("; "))));
    if (wrong.isEmpty())
        return {};
    return wrong.join(QStringLiteral("; ")) + QStringLiteral(": ") + heard.join(QStringLiteral("; "));
}

bool KaraokeAdditions::focusBackOn(WindowId player)
{
    return waitUntil([&] { return m_desktop->activeWindow() == player; }, 10000);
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
    QProcess *cantora = d.start(m_cantora, {}, m_library->path(), log.environment());
    const WindowId player = d.waitForWindow(Player, 30000);
    QVERIFY2(player, "the player window never showed");
    const QRect screen(QPoint(0, 0), d.screenSize());
    QVERIFY2(waitUntil([&] { return d.geometry(player) == screen; }, 10000), "the player does not cover the screen");
    QVERIFY(d.activate(player));

    d.step(QStringLiteral("Alt+S, type \"pair.mp3\", Enter, Enter: the sound's row of a pair"));
    findAndQueue(log, QStringLiteral("pair.mp3"), MagentaPair.name + QStringLiteral(".mp3"), true);
    if (QTest::currentTestFailed())
        return;
    d.step(QStringLiteral("Alt+S, Tab, type \"orange\", Enter, Enter: a zipped pair"));
    findAndQueue(log, QStringLiteral("orange"), OrangePair.name + QStringLiteral(".zip"), false);
    if (QTest::currentTestFailed())
        return;

    d.step(QStringLiteral("Alt+P: the pair's pictures and its sound"));
    QVERIFY2(focusBackOn(player), "the focus never came back to the player");
    QVERIFY(d.altKey(QStringLiteral("p")));
    QString wrong = waitForPicture(MagentaPair.colour, 15000);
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
    QVERIFY(d.altKey(QStringLiteral("Up")));
    wrong = noteShows(MagentaPair.colour);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(MagentaPair, 1, {0, 2});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+Up again: two semitones higher"));
    QVERIFY(d.altKey(QStringLiteral("Up")));
    wrong = noteShows(MagentaPair.colour);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(MagentaPair, 2, {0, 1, 3, 4});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("the note goes, the picture stays"));
    wrong = noTextShows(1000);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("a note stays on: %1").arg(wrong)));
    wrong = waitForPicture(MagentaPair.colour, 1000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+K: a note, and the song in its own key"));
    QVERIFY(d.altKey(QStringLiteral("k")));
    wrong = noteShows(MagentaPair.colour);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(MagentaPair, 0, {1, 2});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+T: a note naming the one audio track; the sound goes on"));
    QVERIFY(d.altKey(QStringLiteral("t")));
    wrong = noteShows(MagentaPair.colour);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(MagentaPair, 0, {1});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+Down: a semitone lower"));
    QVERIFY(d.altKey(QStringLiteral("Down")));
    wrong = hearKey(MagentaPair, -1, {0, -2});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+D, Down, Down, Enter: the zipped pair, in its own key"));
    QVERIFY(d.altKey(QStringLiteral("d")));
    QVERIFY2(d.waitForWindow(Queue, 10000), "Alt+D did not show the queue window");
    QVERIFY(d.key(QStringLiteral("Down")));
    QVERIFY(d.key(QStringLiteral("Down")));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Queue, 5000), "Enter did not hide the queue window");
    wrong = waitForPicture(OrangePair.colour, 15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = hearKey(OrangePair, 0, {-1, 1});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+F4 ends Cantora with exit code 0"));
    QVERIFY2(focusBackOn(player), "the focus never came back to the player");
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(waitForExit(cantora, 10000), "Cantora still runs 10 s after Alt+F4");
    QCOMPARE(cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cantora->exitCode(), 0);
}

QTEST_MAIN(KaraokeAdditions)
#include "e2e_karaoke.moc"
