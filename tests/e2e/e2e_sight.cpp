// What a person sees and types, read off the real screen and the window
// system at the moment they look: the letters in the search box while it
// has the focus, over the idle player and over a playing video; the found
// song's bar over a video; Cuelist's button under Enter; each program's own
// icon on every window; and songs that show no picture: one that never
// starts, passed over, and one of sound alone, black under its notes.

#include "CatalogueLines.h"
#include "Notes.h"
#include "RealDisplayTest.h"
#include "Screen.h"
#include "SoundAnalysis.h"
#include "TestMedia.h"
#include "Verify.h"
#include "Watch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QColor Silver(0xC0, 0xC0, 0xC0); // the search box's letters
const QColor Black(0x00, 0x00, 0x00);
constexpr int VideoTolerance = Watch::VideoTolerance;

const QString Search = QStringLiteral("^FrmSong$");
const QString Splash = QStringLiteral("^FrmSplash$");
const QString Builder = QStringLiteral("^Add Song to Cantora 1\\.1\\.0$");
const QString Finished = QStringLiteral("^Cuelist$");

// The search box and the list below it, where the window sits at the
// screen's top left corner.
const QRect SearchBox(2, 2, 772, 36);
const QRect SongRows(2, 44, 850, 241);

// Songs that show no picture, and a video between them. The first opens and
// then yields nothing: a pipe that a writer holds open and never writes to,
// as a stalled share or stream behaves.
const QString Stalled = QStringLiteral("Stalled Share.mp4");
const QString Video = QStringLiteral("Green Video.avi");
const QColor Green(0x00, 0xC0, 0x00);
const QString SoundAlone = QStringLiteral("voice.mp3");

// Letters of the search box: silver, a little off after smoothing.
int letterPixels(const QImage &shot)
{
    return Screen::count(shot, SearchBox, Silver, 24);
}

} // namespace

class WhatAPersonSees final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void lettersShowWhileTyped();
    void cuelistButtonAnswersEnter_data();
    void cuelistButtonAnswersEnter();
    void everyWindowCarriesItsProgramsIcon();
    void songsThatShowNoPicture();

private:
    // Writes the demo catalogue, starts Cantora and waits for its player.
    QString startPlayer(const ProbeLog &log, WindowId *player);
    QString focusOf(const ProbeLog &log) const;
    // Types text into the search box, which holds the focus and nothing
    // else, after a second's pause; fails unless its letters are on the
    // screen at once and still after another second.
    void typeAndSee(const ProbeLog &log, const QString &text, const QString &over);
    WindowId startCuelist(const ProbeLog &log);
    // The sizes of a window's _NET_WM_ICON, and a digest of its pixels.
    QList<QSize> iconSizes(WindowId id, QByteArray *digest) const;

    QString m_cuelist;
};

void WhatAPersonSees::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .recordSteps = true}));
    QVERIFY_NOTHING_WRONG(makeLibrary([](Library &library) { return addDemoSongs(library); }));
    QVERIFY_NOTHING_WRONG(installCantora());
    m_cuelist = library().installProgram(QStringLiteral("Cuelist"), qEnvironmentVariable("CUELIST_BIN_DIR"));
    QVERIFY(!m_cuelist.isEmpty());
}

QString WhatAPersonSees::startPlayer(const ProbeLog &log, WindowId *player)
{
    if (!library().writeCatalogue(Library::demoCatalogue()))
        return QStringLiteral("cannot write the catalogue");
    return person().startPlayer(player, log.environment());
}

QString WhatAPersonSees::focusOf(const ProbeLog &log) const
{
    return log.last(QStringLiteral("FrmSong")).value(QStringLiteral("focus")).toString();
}

void WhatAPersonSees::typeAndSee(const ProbeLog &log, const QString &text, const QString &over)
{
    Desktop &d = desktop();
    // A person's pause before typing: the box must keep showing what it
    // shows while nothing happens.
    QTest::qWait(1000);
    const int before = letterPixels(d.screenshot());
    // Even a short word's letters are a hundred pixels or more; the cursor
    // alone is a line of about thirty.
    const int needed = before + 80;
    QVERIFY(d.type(text));
    // A glance: the letters must be there within the moment it takes to
    // look up from the keyboard.
    QImage typed;
    waitUntil([&] { return letterPixels(typed = d.screenshot()) >= needed; }, 700, 0);
    // A second on, with nothing typed, the letters must still be there.
    QTest::qWait(1000);
    const QImage paused = d.screenshot();
    Screen::keepShot(typed, QStringLiteral("typed-over-") + over);
    QCOMPARE(focusOf(log), QStringLiteral("TEdit"));
    QVERIFY2(letterPixels(typed) >= needed,
             qPrintable(QStringLiteral("\"%1\" typed over %2 should show at once: %3 letter pixels in the box, %4 "
                                       "before typing")
                            .arg(text, over)
                            .arg(letterPixels(typed))
                            .arg(before)));
    QVERIFY2(letterPixels(paused) >= needed,
             qPrintable(QStringLiteral("\"%1\" typed over %2 should still show a second later: %3 letter pixels, "
                                       "%4 before typing")
                            .arg(text, over)
                            .arg(letterPixels(paused))
                            .arg(before)));
}

// The letters typed into the search box show while it has the focus, at
// once and a second later, over the idle player and over a playing video;
// and the found song's bar lets no video through its letters.
void WhatAPersonSees::lettersShowWhileTyped()
{
    Desktop &d = desktop();
    const ProbeLog log = probeLog(QStringLiteral("typing"));
    d.step(QStringLiteral("start Cantora"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(startPlayer(log, &player));

    d.step(QStringLiteral("Alt+S, a pause, then type \"moon\" over the idle player"));
    QVERIFY(person().altLetter('s'));
    QVERIFY(d.waitForWindow(Search, 10000));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TEdit"); }, 5000));
    typeAndSee(log, QStringLiteral("moon"), QStringLiteral("the idle player"));
    if (QTest::currentTestFailed())
        return;

    d.step(QStringLiteral("find and queue it, and play it"));
    const DemoSong &moon = Library::demoSong(QStringLiteral("Yellow Moon.avi"));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TListView"); }, 5000));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY(d.waitForNoWindow(Search, 5000));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    const QRect picture(0, 300, d.screenSize().width(), 200);
    QVERIFY2(waitUntil([&] { return Screen::share(d.screenshot(), picture, moon.colour, VideoTolerance) > 0.95; },
                       15000),
             "the song's colour never filled the screen");

    d.step(QStringLiteral("Alt+S, Tab, empty the box, a pause, then type \"red\" over the video"));
    QVERIFY(person().altLetter('s'));
    QVERIFY(d.waitForWindow(Search, 10000));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TListView"); }, 5000));
    QVERIFY(d.key(QStringLiteral("Tab")));
    QVERIFY(d.key(QStringLiteral("ctrl+a BackSpace")));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TEdit"); }, 5000));
    typeAndSee(log, QStringLiteral("red"), QStringLiteral("a playing video"));
    if (QTest::currentTestFailed())
        return;

    d.step(QStringLiteral("Enter finds the song: its bar shows no video through it"));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY(waitUntil([&] { return focusOf(log) == QLatin1String("TListView"); }, 5000));
    // The bar: the rows at the list's right end, where no letters are, that
    // are not the video. Painted, it lets no video through its letters.
    const int x = SongRows.right() - 20;
    QImage found;
    QRect bar;
    int seeThrough = -1;
    auto barShows = [&] {
        found = d.screenshot();
        int top = -1;
        int bottom = -1;
        for (int y = SongRows.top(); y <= SongRows.bottom(); ++y) {
            if (Screen::isNear(found.pixel(x, y), moon.colour, VideoTolerance))
                continue;
            if (top < 0)
                top = y;
            else if (y != bottom + 1)
                break;
            bottom = y;
        }
        if (top < 0 || bottom - top < 15)
            return false;
        bar = QRect(SongRows.left(), top, SongRows.width(), bottom - top + 1);
        seeThrough = Screen::count(found, bar, moon.colour, VideoTolerance);
        return seeThrough == 0;
    };
    const bool shown = waitUntil(barShows, 5000, 100);
    Screen::keepShot(found, QStringLiteral("found-over-a-playing-video"));
    QVERIFY2(seeThrough >= 0, qPrintable(QStringLiteral("no selection bar in the list at x=%1").arg(x)));
    QVERIFY2(shown, qPrintable(QStringLiteral("%1 video pixels show through the selection bar at %2")
                                   .arg(seeThrough)
                                   .arg(Screen::rectText(bar))));
}

void WhatAPersonSees::cuelistButtonAnswersEnter_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("Enter") << "Return";
    QTest::newRow("keypad Enter") << "KP_Enter";
}

WindowId WhatAPersonSees::startCuelist(const ProbeLog &log)
{
    desktop().start(m_cuelist, {}, library().path(), log.environment());
    return desktop().waitForWindow(Builder);
}

// Enter on the button, which has the focus when the window opens, runs the
// rebuild as a click does.
void WhatAPersonSees::cuelistButtonAnswersEnter()
{
    QFETCH(QString, key);
    Desktop &d = desktop();
    const ProbeLog log = probeLog(QStringLiteral("enter"));
    QFile::remove(library().file(QStringLiteral("Songs.list")));
    d.step(QStringLiteral("start Cuelist"));
    const WindowId builder = startCuelist(log);
    QVERIFY2(builder, "Cuelist's window never showed");
    QVERIFY(d.activate(builder));
    QVERIFY(waitUntil(
        [&] {
            return log.last(QStringLiteral("Add Song to Cantora 1.1.0")).value(QStringLiteral("focus")).toString()
                   == QLatin1String("QPushButton");
        },
        5000));

    d.step(QStringLiteral("press ") + key);
    QVERIFY(d.key(key));
    QVERIFY2(d.waitForWindow(Finished, 20000), qPrintable(key + QStringLiteral(" did not run the rebuild")));
    QFile catalogue(library().file(QStringLiteral("Songs.list")));
    QVERIFY(catalogue.open(QIODevice::ReadOnly));
    QCOMPARE(catalogue.readAll().count("\r\n"), qsizetype(Library::demoSongs().size()));
}

QList<QSize> WhatAPersonSees::iconSizes(WindowId id, QByteArray *digest) const
{
    // xprop prints the icon as numbers: width, height, then the pixels, and
    // again for each further size.
    const Desktop::Result r =
        desktop().run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("-notype"),
                                                QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")});
    QList<QSize> sizes;
    const qsizetype equals = r.out.indexOf('=');
    if (!r.ok() || equals < 0)
        return sizes;
    QList<quint32> values;
    for (const QByteArray &part : r.out.mid(equals + 1).split(','))
        values << part.trimmed().toUInt();
    for (qsizetype at = 0; at + 2 <= values.size();) {
        const QSize size(int(values[at]), int(values[at + 1]));
        const qsizetype pixels = qsizetype(size.width()) * size.height();
        if (size.isEmpty() || at + 2 + pixels > values.size())
            break;
        sizes << size;
        at += 2 + pixels;
    }
    if (digest) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(r.out.mid(equals + 1));
        *digest = hash.result();
    }
    return sizes;
}

// The splash, the player and the search window carry Cantora's icon, and
// Cuelist's window its own, each in several sizes for the task bar and the
// window manager to pick from.
void WhatAPersonSees::everyWindowCarriesItsProgramsIcon()
{
    Desktop &d = desktop();
    const ProbeLog log = probeLog(QStringLiteral("icons"));
    d.step(QStringLiteral("Cantora's splash"));
    QVERIFY(library().writeCatalogue(Library::demoCatalogue()));
    person().startCantora(log.environment());
    const WindowId splash = d.waitForWindow(Splash);
    QVERIFY(splash);
    QByteArray cantoraIcon;
    QVERIFY2(iconSizes(splash, &cantoraIcon).size() > 1, "the splash carries no icon of several sizes");

    d.step(QStringLiteral("Cantora's player and search window"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().waitForPlayer(&player));
    QVERIFY(person().altLetter('s'));
    const WindowId search = d.waitForWindow(Search, 10000);
    QVERIFY(search);
    for (const WindowId window : {player, search}) {
        QByteArray icon;
        QVERIFY2(iconSizes(window, &icon).size() > 1, qPrintable(d.windowName(window) + QStringLiteral(" has no icon")));
        QCOMPARE(icon, cantoraIcon);
    }
    d.stopAll();

    d.step(QStringLiteral("Cuelist's window"));
    const WindowId builder = startCuelist(log);
    QVERIFY(builder);
    QByteArray cuelistIcon;
    QVERIFY2(iconSizes(builder, &cuelistIcon).size() > 1, "Cuelist's window carries no icon of several sizes");
    QVERIFY2(cuelistIcon != cantoraIcon, "Cuelist shows Cantora's icon");
}

// Proves what shows of songs that show no picture. A song that opens and
// never yields a picture or a sound is passed over after about ten seconds,
// with no box, and the video queued after it shows. In the queue window the
// first Down lands on the first row. A song of sound alone, picked there
// while the video plays, leaves the screen black rather than showing the
// video's last picture, and is heard; the key and track notes show over
// that black, and go again.
void WhatAPersonSees::songsThatShowNoPicture()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("make a song that never starts, a video and a song of sound alone"));
    const QString folder = library().file(QStringLiteral("VIDEO/"));
    // Cuelist's rebuild in the other tests finds the demo songs alone.
    const auto tidy = qScopeGuard([&] {
        for (const QString &name : {Stalled, Video, SoundAlone})
            QFile::remove(folder + name);
    });
    const QByteArray pipe = QFile::encodeName(folder + Stalled);
    QVERIFY2(::mkfifo(pipe.constData(), 0600) == 0, pipe.constData());
    // Reading and writing: the open does not wait for a reader, and the
    // player's reads find a writer that never writes.
    const int writer = ::open(pipe.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY2(writer >= 0, "cannot hold the pipe open");
    const auto closeWriter = qScopeGuard([writer] { ::close(writer); });
    QString error;
    const TestMedia video{.colour = Green, .size = {32, 24}, .framesPerSecond = 5, .seconds = 30};
    QVERIFY2(video.make(folder + Video, &error), qPrintable(error));
    QVERIFY2(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=f=660:d=30"), folder + SoundAlone},
                       &error),
             qPrintable(error));
    QVERIFY(library().writeCatalogue(
        {CatalogueLines::line(Stalled), CatalogueLines::line(Video), CatalogueLines::line(SoundAlone)}));

    d.step(QStringLiteral("start Cantora, queue the three"));
    const ProbeLog log = probeLog(QStringLiteral("no-picture"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("stalled"), Stalled));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("green"), Video));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("voice"), SoundAlone));

    d.step(QStringLiteral("Alt+P: the song that never starts is passed over, and the video shows"));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QElapsedTimer clock;
    clock.start();
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, Green, Watch::belowTheNotes(d), 30000));
    std::fprintf(stderr, "  the video showed %lld ms after Alt+P\n", clock.elapsed());
    QVERIFY2(d.findWindows(QStringLiteral("^Cantora$")).isEmpty(), "a box showed");
    const QRect picture(0, 300, d.screenSize().width(), 200);
    QVERIFY2(waitUntil([&] { return Screen::share(d.screenshot(), picture, Green, VideoTolerance) > 0.95; }, 15000),
             "the video's colour never filled the screen");

    d.step(QStringLiteral("Alt+D, Down: the bar is on the first row"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    QVERIFY_NOTHING_WRONG(person().openQueue());
    QVERIFY(d.key(QStringLiteral("Down")));
    QJsonObject queue;
    const bool selected = waitUntil(
        [&] {
            queue = log.last(QStringLiteral("FrmListSong"));
            return Probe::selectedIndex(queue) >= 0;
        },
        5000);
    QVERIFY2(selected, qPrintable(QStringLiteral("Down selected no row: %1").arg(Probe::describe(queue))));
    QCOMPARE(Probe::selectedIndex(queue), 0);

    d.step(QStringLiteral("Down to the sound alone, Enter: the screen turns black"));
    QVERIFY_NOTHING_WRONG(person().pickFromQueue(log, 2));
    QImage shot;
    const bool black = waitUntil(
        [&] { return Screen::share(shot = d.screenshot(), picture, Qt::black, 8) > 0.95; }, 10000);
    QVERIFY2(black, qPrintable(QStringLiteral("the screen should turn black; %1% still shows the video's colour")
                                   .arg(Screen::share(shot, picture, Green, VideoTolerance) * 100, 0, 'f', 1)));

    d.step(QStringLiteral("the sound alone is heard over black"));
    QVERIFY_NOTHING_WRONG(d.sound()->listen(
        [](const StereoSound &sound, double from, double to) {
            const double level = sound.levelDb(0, from, to);
            return level > -60.0 ? QString() : QStringLiteral("the song is not heard: %1 dB").arg(level);
        },
        15000));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, Black, Watch::belowTheNotes(d), 5000));

    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    for (const char *key : {"Up", "Down", "k", "t"}) {
        d.step(QStringLiteral("Alt+%1: its note shows over black, then goes").arg(QLatin1String(key)));
        QVERIFY_NOTHING_WRONG2(Notes::gone(d, Notes::GoneMs), QStringLiteral("the last note stays: %1"));
        QVERIFY(d.altKey(QLatin1String(key)));
        QVERIFY_NOTHING_WRONG(Notes::showsOver(d, Black, VideoTolerance, QStringLiteral("no-picture-")));
    }
    QVERIFY_NOTHING_WRONG2(Notes::gone(d, Notes::GoneMs), QStringLiteral("the last note stays: %1"));
}

QTEST_MAIN(WhatAPersonSees)
#include "e2e_sight.moc"
