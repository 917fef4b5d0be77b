// Two screens, as a host sets up a night: the laptop's own and the room's
// TV. Alt+M sends the picture to the TV, with nothing of ours over it;
// the search and queue windows stay on the laptop, readable, and the
// player's keys work from them. Pulling the TV's cable brings the picture
// back to the laptop while the song goes on; plugging it in again sends it
// back. Xorg's dummy driver gives the two screens (Desktop's twoScreens).

#include "RealDisplayTest.h"
#include "Screen.h"
#include "SoundAnalysis.h"
#include "Verify.h"
#include "Watch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

const QString Search = QStringLiteral("^FrmSong$");
const QString Preview = QStringLiteral("^Preview$");
const QColor White(0xFF, 0xFF, 0xFF);
constexpr int Width = 1280;
constexpr int Height = 720;

// The song's picture above its title box, on a screen at that place.
QRect pictureOn(const QRect &screen)
{
    return QRect(screen.topLeft(), QSize(screen.width(), screen.height() * 7 / 10));
}

// The longest stretch, in seconds, over which the recording holds no sound.
double longestSilence(const StereoSound &sound, double from)
{
    constexpr double Step = 0.05;
    constexpr double Audible = -60.0; // dBFS; a tone at volume 50 reads about -40
    double longest = 0;
    double quiet = 0;
    for (double t = from; t + Step <= sound.seconds(); t += Step) {
        const double level = std::max(sound.levelDb(0, t, t + Step), sound.levelDb(1, t, t + Step));
        quiet = level < Audible ? quiet + Step : 0;
        longest = std::max(longest, quiet);
    }
    return longest;
}

} // namespace

class TwoScreens final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void thePictureOnTheOtherScreen();

private:
    QString waitForPlayerAt(WindowId player, const QRect &where);
};

void TwoScreens::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .width = Width, .height = Height, .twoScreens = true}));
    QVERIFY_NOTHING_WRONG(makeLibrary([](Library &library) { return addDemoSongs(library, true); }));
    QVERIFY_NOTHING_WRONG(installCantora());
}

QString TwoScreens::waitForPlayerAt(WindowId player, const QRect &where)
{
    Desktop &d = desktop();
    QElapsedTimer clock;
    clock.start();
    if (waitUntil([&] { return d.geometry(player) == where; }, 15000)) {
        std::fprintf(stderr, "  the player was at %s after %lld ms\n", qPrintable(Screen::rectText(where)),
                     static_cast<long long>(clock.elapsed()));
        return {};
    }
    const auto at = d.geometry(player);
    return QStringLiteral("the player should fill %1, but is at %2")
        .arg(Screen::rectText(where), at ? Screen::rectText(*at) : QStringLiteral("?"));
}

// Proves: Alt+M puts the playing picture on the second screen alone, the
// host's windows stay on the first, readable and answering the player's
// keys and a search; the screen is remembered; unplugging the second screen
// brings the picture home with no gap in the song, and plugging it in
// again sends the picture back.
// Proves too: while the picture is away, a preview on the host's screen,
// not focused, shows the song's own colour as the TV does, with the song's
// name and its time; with the picture home it is gone. A box opens on the
// host's screen even with the pointer on the TV.
void TwoScreens::thePictureOnTheOtherScreen()
{
    Desktop &d = desktop();
    const ProbeLog log = probeLog(QStringLiteral("screens"));
    const QRect host(0, 0, Width, Height);
    const QRect tv = d.secondScreen();
    const DemoSong &moon = Library::demoSong(QStringLiteral("Yellow Moon.avi"));
    const DemoSong &red = Library::demoSong(QStringLiteral("Red Sunset.mp4"));

    d.step(QStringLiteral("start Cantora, queue a song and play it on the host's screen"));
    QFile::remove(library().file(QStringLiteral("Screen.txt")));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("moon"), moon.name(), {moon.name()}));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, moon.colour, pictureOn(host), 20000));

    d.step(QStringLiteral("Alt+M: the picture fills the second screen"));
    QVERIFY(person().altLetter('m'));
    QVERIFY_NOTHING_WRONG(waitForPlayerAt(player, tv));
    QImage shot;
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, moon.colour, pictureOn(tv), 10000, {}, &shot));
    Screen::keepShot(shot, QStringLiteral("screens-picture-on-the-tv"));
    QFile memory(library().file(QStringLiteral("Screen.txt")));
    QVERIFY(memory.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(memory.readAll()).trimmed(), QStringLiteral("DUMMY1"));
    memory.close();

    d.step(QStringLiteral("the preview on the host's screen: the song's colour, its name and time, no focus"));
    const WindowId preview = d.waitForWindow(Preview, 5000);
    QVERIFY2(preview, "no preview showed");
    const auto previewAt = d.geometry(preview);
    QVERIFY2(previewAt && host.contains(*previewAt),
             qPrintable(QStringLiteral("the preview should be on the host's screen, but is at %1")
                            .arg(previewAt ? Screen::rectText(*previewAt) : QStringLiteral("?"))));
    // Its picture, 320x180 inside an 8-pixel margin; the song's title box,
    // in the bottom quarter, left out.
    const QRect previewPicture(previewAt->topLeft() + QPoint(12, 12), QSize(312, 180 * 7 / 10 - 8));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, moon.colour, previewPicture, 5000, {}, &shot));
    Screen::keepShot(shot, QStringLiteral("screens-preview-on-the-host"));
    const QRegularExpression time(QStringLiteral("\\b\\d+:\\d\\d / \\d+:\\d\\d\\b"));
    QVERIFY2(waitUntil([&] {
                 const QString texts = Probe::texts(log.last(QStringLiteral("Preview")));
                 return texts.contains(moon.name()) && time.match(texts).hasMatch();
             }, 5000),
             qPrintable(QStringLiteral("the preview should name the song and its time, but says: %1")
                            .arg(Probe::texts(log.last(QStringLiteral("Preview"))))));
    QVERIFY(d.activeWindow() != preview);

    d.step(QStringLiteral("Alt+S: the search window shows on the host's screen, whole, none of it on the TV"));
    QVERIFY(person().altLetter('s'));
    const WindowId search = d.waitForWindow(Search, 10000);
    QVERIFY(search);
    QVERIFY(waitUntil([&] { return d.activeWindow() == search; }, 10000));
    const auto searchAt = d.geometry(search);
    QVERIFY(searchAt && host.contains(*searchAt));
    // No longer see-through: its white face shows where the desk showed.
    QVERIFY2(waitUntil([&] { return Screen::share(shot = d.screenshot(), *searchAt, White, 8) > 0.5; }, 5000),
             qPrintable(QStringLiteral("the search window's face should show: %1% of it is white")
                            .arg(Screen::share(shot, *searchAt, White, 8) * 100, 0, 'f', 1)));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, moon.colour, pictureOn(tv), 5000, {}, &shot));
    Screen::keepShot(shot, QStringLiteral("screens-search-on-the-host"));

    d.step(QStringLiteral("Alt+Up in the search window: the key note shows on the TV"));
    const QRect tvCorner(tv.topLeft(), QSize(tv.width() / 2, tv.height() / 4));
    const int before = Screen::count(d.screenshot(), tvCorner, White, 40);
    QVERIFY(d.altKey(QStringLiteral("Up")));
    QVERIFY2(waitUntil([&] { return Screen::count(d.screenshot(), tvCorner, White, 40) > before + 100; }, 5000),
             "Alt+Up typed in the search window showed no note on the TV");
    QVERIFY(d.altKey(QStringLiteral("k")));
    QCOMPARE(d.activeWindow(), search);
    QVERIFY(d.key(QStringLiteral("Escape")));
    QVERIFY(d.waitForNoWindow(Search, 5000));

    d.step(QStringLiteral("pull out the TV: the picture comes home, the song goes on"));
    const QString recording = QDir(d.scratchDir()).filePath(QStringLiteral("cables.wav"));
    QVERIFY(d.sound()->startRecording(recording));
    QVERIFY2(d.sound()->waitForSound(10000), "the recorder wrote nothing");
    QTest::qWait(1000);
    QVERIFY(d.plugSecondScreen(false));
    QVERIFY_NOTHING_WRONG(waitForPlayerAt(player, host));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, moon.colour, pictureOn(host), 10000, {}, &shot));
    Screen::keepShot(shot, QStringLiteral("screens-tv-pulled-out"));
    QVERIFY2(d.waitForNoWindow(Preview, 5000), "the preview stayed with the picture home");

    d.step(QStringLiteral("plug the TV in again: the picture goes back to it"));
    QVERIFY(d.plugSecondScreen(true));
    QVERIFY_NOTHING_WRONG(waitForPlayerAt(player, tv));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, moon.colour, pictureOn(tv), 10000));
    QTest::qWait(1000);
    QVERIFY(d.sound()->stopRecording());
    const auto sound = StereoSound::read(recording);
    QVERIFY(sound.has_value());
    // The first half second may be the recorder's own start.
    const double silence = longestSilence(*sound, 0.5);
    QVERIFY2(silence <= 0.5, qPrintable(QStringLiteral("the song went quiet for %1 s").arg(silence)));

    d.step(QStringLiteral("search on the host's screen and queue a song, the picture staying on the TV"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    QVERIFY_NOTHING_WRONG(
        person().findAndQueue(log, QStringLiteral("red"), red.name(), {moon.name(), red.name()}));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, moon.colour, pictureOn(tv), 5000));

    d.step(QStringLiteral("start Cantora again, the pointer on the TV: a box at start-up opens on the host's screen"));
    person().cantora()->kill();
    QVERIFY(person().cantora()->waitForFinished(10000));
    // A line of one field stops the catalogue's load with a box.
    QFile catalogue(library().file(QStringLiteral("Songs.list")));
    QVERIFY(catalogue.open(QIODevice::Append));
    catalogue.write("One field\r\n");
    catalogue.close();
    QVERIFY(d.movePointer(tv.center()));
    person().startCantora(log.environment());
    const WindowId box = d.waitForWindow(QStringLiteral("^Cantora$"), 30000);
    QVERIFY2(box, "no box for the catalogue's line of one field");
    const auto boxAt = d.geometry(box);
    QVERIFY2(boxAt && host.contains(*boxAt),
             qPrintable(QStringLiteral("the box should be on the host's screen, but is at %1")
                            .arg(boxAt ? Screen::rectText(*boxAt) : QStringLiteral("?"))));
    QVERIFY(d.activate(box));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(QStringLiteral("^Cantora$"), 10000), "the box did not close on Enter");

    d.step(QStringLiteral("the player goes to the remembered screen"));
    player = d.waitForWindow(QStringLiteral("^FrmMain$"), 30000);
    QVERIFY2(player, "the player window never showed");
    QVERIFY_NOTHING_WRONG(waitForPlayerAt(player, tv));

    d.step(QStringLiteral("Alt+M: the player back on the host's screen, and nothing remembered"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    QVERIFY(person().altLetter('m'));
    QVERIFY_NOTHING_WRONG(waitForPlayerAt(player, host));
    QVERIFY(waitUntil([&] { return !QFile::exists(library().file(QStringLiteral("Screen.txt"))); }, 5000));
}

QTEST_MAIN(TwoScreens)
#include "e2e_screens.moc"
