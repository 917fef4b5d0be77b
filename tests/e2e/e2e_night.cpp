// A karaoke night, end to end: the built Cuelist and Cantora in a fresh
// library folder, on a private X display with a window manager and a sound
// server, driven with xdotool as a person drives them. Every check reads
// what a person would see or hear: the screen, the recorded sound, the
// catalogue on disk, the window texts (through the watching probe) and the
// exit code.

#include "CatalogueLines.h"
#include "RealDisplayTest.h"
#include "Screen.h"
#include "SoundAnalysis.h"
#include "Verify.h"
#include "Watch.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace {

const QColor Navy(0x00, 0x00, 0x80); // the splash's letters
const QColor Blue(0x00, 0x00, 0xFF); // the search window's song names
const QColor Lime(0x00, 0xFF, 0x00); // the queue window's song names
const QColor White(0xFF, 0xFF, 0xFF);

const QString Splash = QStringLiteral("^FrmSplash$");
const QString Player = QStringLiteral("^FrmMain$");
const QString Search = QStringLiteral("^FrmSong$");
const QString About = QStringLiteral("^FrmAbout$");
const QString Builder = QStringLiteral("^Add Song to Cantora 1\\.1\\.0$");
const QString Finished = QStringLiteral("^Cuelist$");

// The same lines, written out by hand, in sorted order.
QStringList expectedLinesSorted()
{
    QStringList lines{
        QStringLiteral("Red Sunset.mp4;.\\VIDEO\\Red Sunset.mp4"),
        QStringLiteral("Don't Stop.mp4;.\\VIDEO\\Don't Stop.mp4"),
        QStringLiteral("ลอยกระทง.mp4;.\\VIDEO\\ลอยกระทง.mp4"),
        QStringLiteral("Yellow Moon.avi;.\\VIDEO\\Ballads\\Yellow Moon.avi"),
        QStringLiteral("100% Cyan #1.mp4;.\\VIDEO\\100% Cyan #1.mp4"),
        QStringLiteral("ดวงดาว [duang dao].mp4;.\\VIDEO\\ลูกทุ่ง\\ดวงดาว [duang dao].mp4"),
    };
    lines.sort();
    return lines;
}

// The night's two songs: the first played with Alt+P, the second from the
// queue.
const DemoSong &firstSong()
{
    return Library::demoSong(QStringLiteral("100% Cyan #1.mp4"));
}

const DemoSong &secondSong()
{
    return Library::demoSong(QStringLiteral("Don't Stop.mp4"));
}

// The balance keys, and which channels sound after each.
const struct
{
    const char *key;
    const char *step;
    bool left;
    bool right;
} BalanceKeys[] = {
    {"l", "step 6: Alt+L leaves the left channel alone", true, false},
    {"r", "step 6: Alt+R leaves the right channel alone", false, true},
    {"c", "step 6: Alt+C gives both channels their tones", true, true},
};

} // namespace

class KaraokeNight final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void aWholeNight();
    void startAndSearchUnderAThaiLayout();

private:
    // The night's stages, in its order.
    void cuelistWritesTheCatalogue();
    void cantoraStartsWithItsSplash();
    void twoSongsAreFoundAndQueued();
    void theFirstSongIsSeenAndHeard();
    void eachBalanceKeyIsHeard();
    void theSearchShowsOverTheFullScreenVideo();
    void theQueuePlaysTheSecondSong();
    void theHelpShowsOverTheVideo();
    void altF4EndsTheNight();

    // The log of the night's Cantora.
    ProbeLog nightLog() const { return probeLog(QStringLiteral("night")); }
    // The splash, then the player over the whole screen, with the focus;
    // shared with the Thai-layout run.
    WindowId splashThenPlayer(bool keepPictures);
    QString waitForVideo(const QColor &colour, int timeoutMs)
    {
        return Watch::waitForVideo(desktop(), colour, timeoutMs);
    }

    // The night's Cantora and its player window, once started.
    QProcess *m_cantora = nullptr;
    WindowId m_player = 0;
};

void KaraokeNight::initTestCase()
{
    QVERIFY2(!qEnvironmentVariable("CUELIST_BIN_DIR").isEmpty(), "CUELIST_BIN_DIR is not set; run through ctest");
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .recordSteps = true}));
    desktop().step(QStringLiteral("step 1: copy generated songs into VIDEO"));
    QVERIFY_NOTHING_WRONG(makeLibrary([](Library &library) { return addDemoSongs(library); }));
    QVERIFY_NOTHING_WRONG(installCantora());
}

void KaraokeNight::cleanup()
{
    RealDisplayTest::cleanup();
    m_cantora = nullptr;
    m_player = 0;
    if (hasPerson())
        person().useLayout(QStringLiteral("us"));
}

WindowId KaraokeNight::splashThenPlayer(bool keepPictures)
{
    Desktop &d = desktop();
    const WindowId splash = d.waitForWindow(Splash);
    if (!splash) {
        QTest::qFail("the splash never showed", __FILE__, __LINE__);
        return 0;
    }
    const auto rect = d.geometry(splash);
    QImage shot;
    const bool letters = waitUntil(
        [&] {
            shot = d.screenshot();
            return rect && Screen::count(shot, *rect, Navy, 40) >= 30;
        },
        10000, 0);
    if (!letters || Screen::share(shot, *rect, Desk, 8) < 0.6) {
        QTest::qFail(qPrintable(QStringLiteral("the splash at %1 should show navy letters over the desktop; "
                                               "%2 navy pixels, %3% desktop")
                                    .arg(rect ? Screen::rectText(*rect) : QStringLiteral("?"))
                                    .arg(rect ? Screen::count(shot, *rect, Navy, 40) : 0)
                                    .arg(rect ? Screen::share(shot, *rect, Desk, 8) * 100 : 0.0, 0, 'f', 1)),
                     __FILE__, __LINE__);
        return 0;
    }
    if (keepPictures)
        Screen::keepShot(shot.copy(rect->adjusted(-60, -40, 60, 40)), QStringLiteral("readme-splash"));

    const WindowId player = d.waitForWindow(Player, 30000);
    if (!player) {
        QTest::qFail("the player window never showed", __FILE__, __LINE__);
        return 0;
    }
    const QRect screen(QPoint(0, 0), d.screenSize());
    QImage covered;
    const bool full = waitUntil(
        [&] {
            const auto r = d.geometry(player);
            covered = d.screenshot();
            return r && *r == screen && Screen::count(covered, screen, Desk, 8) == 0;
        },
        10000, 100);
    if (!full) {
        const auto r = d.geometry(player);
        QTest::qFail(qPrintable(QStringLiteral("the player should cover the screen: it is at %1, and %2 desktop "
                                               "pixels show")
                                    .arg(r ? Screen::rectText(*r) : QStringLiteral("?"))
                                    .arg(Screen::count(covered, screen, Desk, 8))),
                     __FILE__, __LINE__);
        return 0;
    }
    const QString unfocused = person().focusBackOn(player);
    if (!unfocused.isEmpty()) {
        QTest::qFail(qPrintable(unfocused), __FILE__, __LINE__);
        return 0;
    }
    return player;
}

// Proves the road of one song as a person walks it: the catalogue that a
// click in Cuelist writes, the player's start, finding and queuing, the
// first song's picture and sound, each balance key on the recorded
// channels, full screen with the overlays above it, playing from the queue,
// the help, and the way out.
void KaraokeNight::aWholeNight()
{
    QVERIFY(hasLibrary());
    const std::initializer_list<void (KaraokeNight::*)()> night = {
        &KaraokeNight::cuelistWritesTheCatalogue,
        &KaraokeNight::cantoraStartsWithItsSplash,
        &KaraokeNight::twoSongsAreFoundAndQueued,
        &KaraokeNight::theFirstSongIsSeenAndHeard,
        &KaraokeNight::eachBalanceKeyIsHeard,
        &KaraokeNight::theSearchShowsOverTheFullScreenVideo,
        &KaraokeNight::theQueuePlaysTheSecondSong,
        &KaraokeNight::theHelpShowsOverTheVideo,
        &KaraokeNight::altF4EndsTheNight,
    };
    for (const auto stage : night) {
        (this->*stage)();
        if (QTest::currentTestFailed())
            return;
    }
}

// Step 2: Cuelist's click writes the catalogue that the format gives.
void KaraokeNight::cuelistWritesTheCatalogue()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("step 2: start Cuelist"));
    const ProbeLog cuelistLog = probeLog(QStringLiteral("cuelist"));
    const QString cuelistPath =
        library().installProgram(QStringLiteral("Cuelist"), qEnvironmentVariable("CUELIST_BIN_DIR"));
    QVERIFY2(!cuelistPath.isEmpty(), "cannot copy Cuelist into the library");
    QProcess *cuelist = d.start(cuelistPath, {}, library().path(), cuelistLog.environment());
    const WindowId builder = d.waitForWindow(Builder);
    QVERIFY2(builder, "no window titled \"Add Song to Cantora 1.1.0\"");
    const auto client = d.geometry(builder);
    QVERIFY(client.has_value());
    QCOMPARE(client->size(), QSize(435, 321));
    auto buttonReads = [&](const char *caption) {
        return waitUntil(
            [&] {
                return Probe::button(cuelistLog.last(QStringLiteral("Add Song to Cantora 1.1.0")))
                       == QLatin1String(caption);
            },
            5000);
    };
    QVERIFY2(buttonReads("Create Video List (enabled)"), "the button does not read \"Create Video List\"");

    d.step(QStringLiteral("step 2: click Create Video List"));
    const QRect button(120, 272, 177, 41);
    QVERIFY(d.click(client->topLeft() + button.center()));
    const WindowId box = d.waitForWindow(Finished, 20000);
    QVERIFY2(box, "no \"Cuelist\" box after the click");
    QJsonObject boxRecord;
    QVERIFY2(waitUntil(
                 [&] {
                     boxRecord = cuelistLog.last(QStringLiteral("Cuelist"));
                     return !Probe::texts(boxRecord).isEmpty();
                 },
                 5000),
             "the probe never saw the box's text");
    QCOMPARE(Probe::texts(boxRecord), QStringLiteral("Add song finished."));
    QCOMPARE(Probe::button(cuelistLog.last(QStringLiteral("Add Song to Cantora 1.1.0"))),
             QStringLiteral("Creating... (disabled)"));
    Screen::keepShot(d.screenshot().copy(client->adjusted(-40, -60, 40, 40)), QStringLiteral("readme-cuelist"));

    d.step(QStringLiteral("step 2: the catalogue bytes"));
    QFile catalogue(library().file(QStringLiteral("Songs.list")));
    QVERIFY2(catalogue.open(QIODevice::ReadOnly), "Cuelist wrote no Songs.list");
    const QByteArray bytes = catalogue.readAll();
    catalogue.close();
    // Every line exactly as written by hand...
    QStringList lines = CatalogueLines::split(bytes);
    lines.sort();
    QCOMPARE(lines, expectedLinesSorted());
    // ...in the order the file system lists the folders, as the format
    // writes them (UTF-8, CR LF, no byte-order mark).
    QCOMPARE(bytes, CatalogueLines::bytes(CatalogueLines::walk(library().path())));

    d.step(QStringLiteral("step 2: dismiss the box and close Cuelist"));
    QVERIFY(d.activate(box));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Finished, 5000), "Enter did not close the box");
    QVERIFY2(buttonReads("Create Video List (enabled)"), "the button did not return to \"Create Video List\"");
    QVERIFY(d.activate(builder));
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(waitForExit(cuelist, 10000), "Cuelist still runs after Alt+F4");
    QCOMPARE(cuelist->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cuelist->exitCode(), 0);
}

// Step 3: Cantora's splash, then its player over the whole screen.
void KaraokeNight::cantoraStartsWithItsSplash()
{
    desktop().step(QStringLiteral("step 3: start Cantora; the splash, then the player covers the screen"));
    m_cantora = person().startCantora(nightLog().environment());
    m_player = splashThenPlayer(true);
}

// Step 4: two songs found by what is typed, and queued.
void KaraokeNight::twoSongsAreFoundAndQueued()
{
    Desktop &d = desktop();
    const DemoSong &first = firstSong(), &second = secondSong();
    d.step(QStringLiteral("step 4: Alt+S, type \"cyan\", Enter, Enter"));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(nightLog(), QStringLiteral("cyan"), first.name(), {first.name()}));
    d.step(QStringLiteral("step 4: Alt+S, Tab, type \"don't\", Enter, Enter"));
    QVERIFY_NOTHING_WRONG(
        person().findAndQueue(nightLog(), QStringLiteral("don't"), second.name(), {first.name(), second.name()}));
}

// Step 5: Alt+P plays the first song, seen and heard on both channels.
void KaraokeNight::theFirstSongIsSeenAndHeard()
{
    desktop().step(QStringLiteral("step 5: Alt+P plays the first song, picture and sound"));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(m_player));
    QVERIFY_NOTHING_WRONG(waitForVideo(firstSong().colour, 15000));
    QVERIFY_NOTHING_WRONG(Watch::hearOnly(desktop(), firstSong(), true, true));
}

// Step 6: each balance key, heard on the recorded channels.
void KaraokeNight::eachBalanceKeyIsHeard()
{
    for (const auto &balance : BalanceKeys) {
        desktop().step(QString::fromLatin1(balance.step));
        QVERIFY(desktop().altKey(QString::fromLatin1(balance.key)));
        const QString key = QString::fromLatin1(balance.key).toUpper();
        QVERIFY_NOTHING_WRONG2(Watch::hearOnly(desktop(), firstSong(), balance.left, balance.right),
                               QStringLiteral("after Alt+%1, %2").arg(key));
    }
}

// Step 7: full screen, and the search window over it with the video
// showing through; Esc closes it and full screen stays.
void KaraokeNight::theSearchShowsOverTheFullScreenVideo()
{
    Desktop &d = desktop();
    const WindowId player = m_player;
    d.step(QStringLiteral("step 7: Alt+F goes full screen"));
    QVERIFY2(!d.netWmState(player).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")),
             "the player is full screen before Alt+F");
    QVERIFY(d.altKey(QStringLiteral("f")));
    QVERIFY_NOTHING_WRONG(Watch::waitForFullScreen(d, player, 5000));
    QVERIFY_NOTHING_WRONG(waitForVideo(firstSong().colour, 5000));

    d.step(QStringLiteral("step 7: Alt+S shows the search window over the full-screen video"));
    QVERIFY(person().altLetter('s'));
    const WindowId search = d.waitForWindow(Search, 10000);
    QVERIFY2(search, "Alt+S did not show the search window in full screen");
    const QRect searchRect(0, 0, 919, 289);
    QImage shot;
    QVERIFY_NOTHING_WRONG(Watch::waitToSee(d,
        {
            {.what = QStringLiteral("blue song names"), .area = searchRect, .colour = Blue, .tolerance = 40, .pixels = 300},
            {.what = QStringLiteral("the video through the rest"), .area = searchRect, .colour = firstSong().colour,
             .tolerance = Watch::VideoTolerance, .share = 0.6},
        },
        shot));
    Screen::keepShot(shot, QStringLiteral("readme-search"));
    const QList<WindowId> stack = d.stackingOrder();
    QVERIFY2(stack.indexOf(search) > stack.indexOf(player), "the search window is stacked below the player");
    QVERIFY(d.key(QStringLiteral("Escape")));
    QVERIFY2(d.waitForNoWindow(Search, 5000), "Esc did not close the search window");
    QVERIFY2(d.netWmState(player).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")),
             "closing the search window left full screen");
}

// Step 8: the queue over the video, and the second song played from it.
void KaraokeNight::theQueuePlaysTheSecondSong()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("step 8: Alt+D shows the queue over the video"));
    QVERIFY_NOTHING_WRONG2(waitForVideo(firstSong().colour, 5000),
                           QStringLiteral("the first song should still play: %1"));
    QVERIFY_NOTHING_WRONG(person().openQueue());
    const QRect queueRect(0, 0, 675, 259);
    QImage shot;
    QVERIFY_NOTHING_WRONG(Watch::waitToSee(d,
        {
            {.what = QStringLiteral("lime song names"), .area = queueRect, .colour = Lime, .tolerance = 40, .pixels = 100},
            {.what = QStringLiteral("the video through the rest"), .area = queueRect, .colour = firstSong().colour,
             .tolerance = Watch::VideoTolerance, .share = 0.6},
        },
        shot));
    Screen::keepShot(shot, QStringLiteral("readme-queue"));

    d.step(QStringLiteral("step 8: Down, Enter plays the second song"));
    QVERIFY_NOTHING_WRONG(person().pickFromQueue(nightLog(), 1));
    QVERIFY_NOTHING_WRONG(waitForVideo(secondSong().colour, 15000));
}

// Step 9: Alt+A shows the help, its white title over the video; Esc hides it.
void KaraokeNight::theHelpShowsOverTheVideo()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("step 9: Alt+A shows the help with its white title over the video"));
    QVERIFY(d.altKey(QStringLiteral("a")));
    const WindowId about = d.waitForWindow(About, 10000);
    QVERIFY2(about, "Alt+A did not show the About window");
    const auto aboutRect = d.geometry(about);
    QVERIFY(aboutRect.has_value());
    QCOMPARE(aboutRect->size(), QSize(601, 474));
    const QPoint at = aboutRect->topLeft();
    QImage shot;
    QVERIFY_NOTHING_WRONG(Watch::waitToSee(d,
        {
            {.what = QStringLiteral("the white title"), .area = QRect(160, 8, 274, 23).translated(at), .colour = White,
             .tolerance = 30, .pixels = 40},
            {.what = QStringLiteral("the video beside it"), .area = QRect(0, 0, 150, 30).translated(at),
             .colour = secondSong().colour, .tolerance = Watch::VideoTolerance, .share = 0.95},
            {.what = QStringLiteral("the white memo box"), .area = QRect(8, 37, 585, 428).translated(at), .colour = White,
             .tolerance = 8, .share = 0.6},
        },
        shot));
    Screen::keepShot(shot, QStringLiteral("readme-help"));
    QVERIFY(d.key(QStringLiteral("Escape")));
    QVERIFY2(d.waitForNoWindow(About, 5000), "Esc did not hide the About window");
}

// Step 10: the way out, Alt+F4 on the player, exit code 0.
void KaraokeNight::altF4EndsTheNight()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("step 10: Alt+F4 ends Cantora with exit code 0"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(m_player));
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QElapsedTimer sinceKey;
    sinceKey.start();
    QVERIFY2(waitForExit(m_cantora, 10000), "Cantora still runs 10 s after Alt+F4");
    // Reported, not asserted: after the program has ended, the system still
    // frees its memory before the exit is seen, which took seconds on a
    // machine busy with other work.
    std::fprintf(stderr, "  Cantora ended %lld ms after Alt+F4\n", static_cast<long long>(sinceKey.elapsed()));
    QCOMPARE(m_cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_cantora->exitCode(), 0);
}

// Proves that the Alt commands follow the physical keys under a Thai layout:
// the splash and the player come up, Alt with the S key finds and queues two
// songs by Thai text typed on that layout, Alt with the P key plays the
// first, and Alt with the D key plays the second (in a Thai-named folder)
// from the queue.
void KaraokeNight::startAndSearchUnderAThaiLayout()
{
    Desktop &d = desktop();
    QVERIFY(hasLibrary());
    if (!QFileInfo::exists(library().file(QStringLiteral("Songs.list")))) {
        // The night failed before Cuelist wrote it; this test need not.
        QVERIFY(library().writeCatalogue(Library::demoCatalogue()));
    }

    d.step(QStringLiteral("Thai layout: set it"));
    QVERIFY(person().useLayout(QStringLiteral("th")));
    QVERIFY(d.run(QStringLiteral("setxkbmap"), {QStringLiteral("-query")}).out.contains("th"));

    d.step(QStringLiteral("Thai layout, step 3: start Cantora; the splash, then the player covers the screen"));
    const ProbeLog log = probeLog(QStringLiteral("thai"));
    QProcess *cantora = person().startCantora(log.environment());
    const WindowId player = splashThenPlayer(false);
    if (!player)
        return;

    const DemoSong &thai = Library::demoSong(QStringLiteral("ลอยกระทง.mp4"));
    const DemoSong &stars = Library::demoSong(QStringLiteral("ดวงดาว [duang dao].mp4"));
    // Only Thai is typed on this layout: xdotool types other letters by
    // remapping a spare key for each one, and under load some are lost.
    d.step(QStringLiteral("Thai layout, step 4: Alt+S (the key of ห), type \"ลอย\", Enter, Enter"));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("ลอย"), thai.name(), {thai.name()}));
    d.step(QStringLiteral("Thai layout, step 4: Alt+S, Tab, type \"ดวง\", Enter, Enter"));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("ดวง"), stars.name(), {thai.name(), stars.name()}));

    d.step(QStringLiteral("Thai layout: Alt+P (the key of ย) plays the first queued song"));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));
    QVERIFY_NOTHING_WRONG(waitForVideo(thai.colour, 15000));

    d.step(QStringLiteral("Thai layout: Alt+D (the key of ก), Down, Enter plays the song in the Thai folder"));
    QVERIFY_NOTHING_WRONG(person().openQueue());
    QVERIFY_NOTHING_WRONG(person().pickFromQueue(log, 1));
    QVERIFY_NOTHING_WRONG(waitForVideo(stars.colour, 15000));

    d.step(QStringLiteral("Thai layout: Alt+F4 ends Cantora with exit code 0"));
    QVERIFY_NOTHING_WRONG(person().focusBackOn(player));
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(waitForExit(cantora, 10000), "Cantora still runs 10 s after Alt+F4");
    QCOMPARE(cantora->exitCode(), 0);
}

QTEST_MAIN(KaraokeNight)
#include "e2e_night.moc"
