// The Windows programs, from their zip, under wine on the real display:
// unpacked into a new folder with two songs in VIDEO, Cuelist.exe writes
// the catalogue and Cantora.exe walks the road of one song, read off the
// screen and the recorded sound alone (no probe goes into a Windows
// program). Wine draws through the same X display and plays through the
// same sound server (its PulseAudio driver) as the Linux programs. The
// display has two screens (Xorg's dummy driver), which wine shows the
// programs as two monitors, so that Alt+M has somewhere to send the picture.
// Last, an NCN song plays through the SoundFont that the zip carries.

#include "CatalogueLines.h"
#include "MidiSongs.h"
#include "RealDisplayTest.h"
#include "Screen.h"
#include "SoundAnalysis.h"
#include "Verify.h"
#include "Watch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cmath>
#include <cstdio>

namespace {

const QColor Navy(0x00, 0x00, 0x80);   // the splash's letters
const QColor Blue(0x00, 0x00, 0xFF);   // the search window's song names
const QColor Silver(0xC0, 0xC0, 0xC0); // the search box's letters

const QString Splash = QStringLiteral("^FrmSplash$");
const QString Player = QStringLiteral("^FrmMain$");
const QString Search = QStringLiteral("^FrmSong$");
const QString Builder = QStringLiteral("^Add Song to Cantora 1\\.1\\.0$");
const QString Finished = QStringLiteral("^Cuelist$");
// An NCN song's line names any of its three files: here its lyrics.
const QString NcnLyrics = QStringLiteral("NCN/Lyrics/TEST0001.lyr");

// Inside the search window: the box, and the window as a whole.
const QRect SearchBox(2, 2, 772, 36);
const QSize SearchSize(919, 289);

// The two songs: one to play, one with a Thai name, which only the wide
// Win32 calls carry whole from the disk to the catalogue and back.
const DemoSong &song()
{
    return Library::demoSong(QStringLiteral("Red Sunset.mp4"));
}

const DemoSong &thaiSong()
{
    return Library::demoSong(QStringLiteral("ลอยกระทง.mp4"));
}

const struct
{
    const char *key;
    bool left;
    bool right;
} BalanceKeys[] = {
    {"l", true, false},
    {"r", false, true},
    {"c", true, true},
};

} // namespace

class WindowsPrograms final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void cuelistWritesTheCatalogue();
    void theRoadOfOneSong();
    void anNcnSong();

private:
    // A Windows program of the unpacked zip, started under wine.
    QProcess *startProgram(const QString &exe);
    // Cantora.exe started, its player shown and focused: nothing, or what went wrong.
    QString startCantora(QProcess **cantora, WindowId *player);
    QString quitCantora(QProcess *cantora, WindowId player);
    QString folder() const { return library().path(); }

    QProcessEnvironment m_wine;
};

void WindowsPrograms::initTestCase()
{
    const QString zip = qEnvironmentVariable("CANTORA_WINDOWS_ZIP");
    QVERIFY2(QFileInfo::exists(zip), qPrintable(QStringLiteral("no Windows zip at \"%1\"; build it with "
                                                               "scripts/windows/build.sh").arg(zip)));
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true, .recordSteps = true, .twoScreens = true}));
    Desktop &d = desktop();

    d.step(QStringLiteral("unpack the zip into a new folder, with two songs in VIDEO"));
    QVERIFY_NOTHING_WRONG(makeLibrary());
    const QString unpacked = QDir(d.scratchDir()).filePath(QStringLiteral("zip"));
    const Desktop::Result unzipped = d.run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), unpacked});
    QVERIFY2(unzipped.ok(), unzipped.err.constData());
    // The zip's folder, wherever it sits inside, becomes the library.
    QDirIterator find(unpacked, {QStringLiteral("Cantora.exe")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY2(find.hasNext(), "the zip holds no Cantora.exe");
    const QDir root = QFileInfo(find.next()).dir();
    QVERIFY2(root.exists(QStringLiteral("VIDEO")) && QDir(root.filePath(QStringLiteral("VIDEO"))).isEmpty(),
             "the zip has no empty VIDEO folder beside Cantora.exe");
    for (const QString &name : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name != QLatin1String("VIDEO"))
            QVERIFY(QDir().rename(root.filePath(name), library().file(name)));
    }
    for (const char *name : {"Cuelist.exe", "How-to.txt", "platforms/qwindows.dll"})
        QVERIFY2(QFileInfo::exists(library().file(QString::fromLatin1(name))),
                 qPrintable(QStringLiteral("the zip holds no %1 beside Cantora.exe").arg(QString::fromLatin1(name))));
    QString error;
    QVERIFY2(library().addDemoSongs({song().name(), thaiSong().name()}, &error), qPrintable(error));

    d.step(QStringLiteral("make a wine prefix"));
    m_wine.insert(QStringLiteral("WINEPREFIX"), QDir(d.scratchDir()).filePath(QStringLiteral("wine")));
    m_wine.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No offer to install wine's .NET and web engines: nothing here uses them.
    m_wine.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    // The harness's own platform is not the Windows programs'.
    m_wine.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
    QProcess *boot = d.start(QStringLiteral("wineboot"), {QStringLiteral("-i")}, folder(), m_wine);
    QVERIFY2(waitForExit(boot, 240000), "wineboot did not finish within 4 minutes");
    QCOMPARE(boot->exitCode(), 0);
}

void WindowsPrograms::cleanupTestCase()
{
    if (hasDesktop() && hasLibrary()) {
        // wine's server outlives the programs for a few seconds; it goes with the prefix.
        QProcess *kill = desktop().start(QStringLiteral("wineserver"), {QStringLiteral("-k")}, folder(), m_wine);
        waitForExit(kill, 10000);
    }
    RealDisplayTest::cleanupTestCase();
}

QProcess *WindowsPrograms::startProgram(const QString &exe)
{
    return desktop().start(QStringLiteral("wine"), {library().file(exe)}, folder(), m_wine);
}

// Proves that Cuelist.exe's click writes the catalogue as the Linux Cuelist
// does: the same lines, UTF-8 and CR LF, the Thai name whole.
void WindowsPrograms::cuelistWritesTheCatalogue()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("Cuelist.exe: start it"));
    QProcess *cuelist = startProgram(QStringLiteral("Cuelist.exe"));
    const WindowId builder = d.waitForWindow(Builder, 60000);
    QVERIFY2(builder, "no window titled \"Add Song to Cantora 1.1.0\"");
    const auto client = d.geometry(builder);
    QVERIFY(client.has_value());
    QCOMPARE(client->size(), QSize(435, 321));

    d.step(QStringLiteral("Cuelist.exe: click Create Video List"));
    QVERIFY(d.click(client->topLeft() + QRect(120, 272, 177, 41).center()));
    const WindowId box = d.waitForWindow(Finished, 20000);
    QVERIFY2(box, "no \"Cuelist\" box after the click");

    d.step(QStringLiteral("Cuelist.exe: the catalogue's bytes"));
    QFile catalogue(library().file(QStringLiteral("Songs.list")));
    QVERIFY2(catalogue.open(QIODevice::ReadOnly), "Cuelist.exe wrote no Songs.list");
    const QByteArray bytes = catalogue.readAll();
    catalogue.close();
    // The Linux Cuelist's lines and bytes (UTF-8, CR LF, no byte-order
    // mark), in the order that the file system lists the folder: by name
    // on Windows (NTFS, and wine likewise), where Linux has an order of its own.
    QStringList expected = CatalogueLines::walk(folder());
    expected.sort();
    QCOMPARE(CatalogueLines::split(bytes), expected);
    QCOMPARE(bytes, CatalogueLines::bytes(expected));

    d.step(QStringLiteral("Cuelist.exe: Enter closes the box, Alt+F4 the program, exit code 0"));
    QVERIFY(d.activate(box));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Finished, 5000), "Enter did not close the box");
    QVERIFY(d.activate(builder));
    QVERIFY(d.altKey(QStringLiteral("F4")));
    QVERIFY2(waitForExit(cuelist, 15000), "Cuelist.exe still runs after Alt+F4");
    QCOMPARE(cuelist->exitCode(), 0);
}

// Proves the road of one song on Windows: the splash, the player over the
// screen, the letters in the search box while they are typed, the song
// queued and played (its colour and its tones), each balance key heard on
// its channel, full screen, the search window over the video with the
// video showing through, Alt+M sending the picture to the second screen and
// back, remembered in Screen.txt meanwhile, and Alt+F4 with exit code 0.
void WindowsPrograms::theRoadOfOneSong()
{
    Desktop &d = desktop();
    if (!QFileInfo::exists(library().file(QStringLiteral("Songs.list"))))
        QVERIFY(library().writeCatalogue({CatalogueLines::line(song().path), CatalogueLines::line(thaiSong().path)}));

    d.step(QStringLiteral("Cantora.exe: the splash"));
    QProcess *cantora = startProgram(QStringLiteral("Cantora.exe"));
    const WindowId splash = d.waitForWindow(Splash, 60000);
    QVERIFY2(splash, "the splash never showed");
    const auto splashRect = d.geometry(splash);
    QVERIFY(splashRect.has_value());
    QImage shot;
    QVERIFY2(waitUntil([&] { return Screen::count(shot = d.screenshot(), *splashRect, Navy, 40) >= 30; }, 10000, 0),
             "the splash shows no navy letters");

    d.step(QStringLiteral("Cantora.exe: the player covers the screen and takes the focus"));
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(startCantora(&cantora, &player));
    const QRect screen(QPoint(0, 0), d.screenSize());

    d.step(QStringLiteral("Alt+S, type \"sunset\": the letters show while typed"));
    QVERIFY(d.altKey(QStringLiteral("s")));
    const WindowId search = d.waitForWindow(Search, 10000);
    QVERIFY2(search, "Alt+S did not show the search window");
    QVERIFY2(waitUntil([&] { return d.activeWindow() == search; }, 10000), "the search window never got the focus");
    const auto searchRect = d.geometry(search);
    QVERIFY(searchRect.has_value());
    const QRect box = SearchBox.translated(searchRect->topLeft());
    QTest::qWait(1000);
    const int before = Screen::count(d.screenshot(), box, Silver, 24);
    QVERIFY(d.type(QStringLiteral("sunset")));
    // A glance up from the keyboard, then a second's pause: the letters show
    // at both moments.
    QVERIFY2(waitUntil([&] { return Screen::count(shot = d.screenshot(), box, Silver, 24) >= before + 80; }, 1000, 0),
             qPrintable(QStringLiteral("the typed letters do not show: %1 silver pixels in the box, %2 before")
                            .arg(Screen::count(shot, box, Silver, 24))
                            .arg(before)));
    QTest::qWait(1000);
    QVERIFY2(Screen::count(d.screenshot(), box, Silver, 24) >= before + 80, "the typed letters went away");

    d.step(QStringLiteral("Enter, Enter: the song is queued and the search window hides"));
    QVERIFY(d.key(QStringLiteral("Return")));
    QTest::qWait(300);
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Search, 5000), "the search window stays after Enter, Enter");
    QVERIFY2(waitUntil([&] { return d.activeWindow() == player; }, 10000), "the focus never came back to the player");

    d.step(QStringLiteral("Alt+P: the song's colour on the screen and its tones on both channels"));
    QVERIFY(d.altKey(QStringLiteral("p")));
    QVERIFY_NOTHING_WRONG(Watch::waitForVideo(d, song().colour, 20000));
    QVERIFY_NOTHING_WRONG(Watch::hearOnly(d, song(), true, true));

    for (const auto &balance : BalanceKeys) {
        const QString key = QString::fromLatin1(balance.key);
        d.step(QStringLiteral("Alt+%1: heard on its channels").arg(key.toUpper()));
        QVERIFY(d.altKey(key));
        QVERIFY_NOTHING_WRONG2(Watch::hearOnly(d, song(), balance.left, balance.right),
                               QStringLiteral("after Alt+%1, %2").arg(key.toUpper()));
    }

    d.step(QStringLiteral("Alt+F: full screen, the video still playing"));
    // Wine marks any window without a title bar that covers the screen as
    // full screen, so the player is marked so before Alt+F too: the window
    // manager cannot show the change here, only that full screen holds with
    // the video playing. tst_mediaplayer checks the window's own state.
    QVERIFY(d.altKey(QStringLiteral("f")));
    QVERIFY_NOTHING_WRONG(Watch::waitForFullScreen(d, player, 5000));
    QVERIFY_NOTHING_WRONG(Watch::waitForVideo(d, song().colour, 5000));

    d.step(QStringLiteral("Alt+S over the video: song names, and the video through the rest"));
    QVERIFY(d.altKey(QStringLiteral("s")));
    const WindowId over = d.waitForWindow(Search, 10000);
    QVERIFY2(over, "Alt+S did not show the search window over the video");
    const auto overRect = d.geometry(over);
    QVERIFY(overRect.has_value());
    const QRect area(overRect->topLeft(), SearchSize);
    QVERIFY_NOTHING_WRONG(Watch::waitToSee(d,
                                           {
                                               {.what = QStringLiteral("blue song names"), .area = area,
                                                .colour = Blue, .tolerance = 40, .pixels = 300},
                                               {.what = QStringLiteral("the video through the rest"), .area = area,
                                                .colour = song().colour, .tolerance = Watch::VideoTolerance,
                                                .share = 0.6},
                                           },
                                           shot));
    Screen::keepShot(shot, QStringLiteral("windows-search"));
    QVERIFY(d.key(QStringLiteral("Escape")));
    QVERIFY2(d.waitForNoWindow(Search, 5000), "Esc did not close the search window");
    QVERIFY2(d.netWmState(player).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")),
             "closing the search window left full screen");

    d.step(QStringLiteral("Alt+M: the picture fills the second screen, the video playing there"));
    QVERIFY2(waitUntil([&] { return d.activeWindow() == player; }, 10000), "the focus never came back to the player");
    const QRect tv = d.secondScreen();
    QVERIFY(d.altKey(QStringLiteral("m")));
    QVERIFY2(waitUntil([&] { return d.geometry(player) == tv; }, 10000),
             qPrintable(QStringLiteral("the player should fill the second screen, %1, but is at %2")
                            .arg(Screen::rectText(tv), Screen::rectText(d.geometry(player).value_or(QRect())))));
    // Above the song's title box.
    const QRect tvPicture(tv.topLeft(), QSize(tv.width(), tv.height() * 7 / 10));
    QVERIFY_NOTHING_WRONG(Watch::waitForFill(d, song().colour, tvPicture, 10000, {}, &shot));
    Screen::keepShot(shot, QStringLiteral("windows-second-screen"));
    QVERIFY2(QFileInfo(library().file(QStringLiteral("Screen.txt"))).size() > 0,
             "the second screen is not remembered in Screen.txt");

    d.step(QStringLiteral("Alt+M again: the picture back on the first screen, nothing remembered"));
    QVERIFY(d.altKey(QStringLiteral("m")));
    QVERIFY2(waitUntil([&] { return d.geometry(player) == screen; }, 10000),
             qPrintable(QStringLiteral("the player should be back at %1, but is at %2")
                            .arg(Screen::rectText(screen), Screen::rectText(d.geometry(player).value_or(QRect())))));
    QVERIFY_NOTHING_WRONG(Watch::waitForVideo(d, song().colour, 5000));
    QVERIFY(!QFileInfo::exists(library().file(QStringLiteral("Screen.txt"))));

    d.step(QStringLiteral("Alt+F4 ends Cantora.exe with exit code 0"));
    QVERIFY_NOTHING_WRONG(quitCantora(cantora, player));
}

QString WindowsPrograms::startCantora(QProcess **cantora, WindowId *player)
{
    Desktop &d = desktop();
    if (!*cantora)
        *cantora = startProgram(QStringLiteral("Cantora.exe"));
    *player = d.waitForWindow(Player, 60000);
    if (!*player)
        return QStringLiteral("the player window never showed");
    const QRect screen(QPoint(0, 0), d.screenSize());
    if (!waitUntil([&] { return d.geometry(*player) == screen; }, 10000))
        return QStringLiteral("the player does not cover the screen");
    if (!waitUntil([&] { return d.activeWindow() == *player; }, 10000))
        return QStringLiteral("the player never got the focus");
    return {};
}

QString WindowsPrograms::quitCantora(QProcess *cantora, WindowId player)
{
    Desktop &d = desktop();
    if (!waitUntil([&] { return d.activeWindow() == player; }, 10000))
        return QStringLiteral("the focus never came back to the player");
    if (!d.altKey(QStringLiteral("F4")))
        return QStringLiteral("Alt+F4 could not be typed");
    if (!waitForExit(cantora, 15000))
        return QStringLiteral("Cantora.exe still runs 15 s after Alt+F4");
    if (cantora->exitStatus() != QProcess::NormalExit || cantora->exitCode() != 0)
        return QStringLiteral("Cantora.exe ended with exit code %1").arg(cantora->exitCode());
    return {};
}

// Proves that the zip plays an NCN song under wine, synthesised with the
// SoundFont beside Cantora.exe: from its lyrics' line in the catalogue, its
// first note sounds at its own pitch (within 0.5 %) and its title shows.
void WindowsPrograms::anNcnSong()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("an NCN song in VIDEO, its lyrics' line the catalogue's"));
    QCOMPARE(MidiSongs::writeSongs(library().file(QStringLiteral("VIDEO"))).size(), 4);
    QVERIFY(library().writeCatalogue({CatalogueLines::line(NcnLyrics)}));
    // A new night: the last one's song would come back first in the queue.
    QFile::remove(library().file(QStringLiteral("Night.json")));
    QProcess *cantora = nullptr;
    WindowId player = 0;
    QVERIFY_NOTHING_WRONG(startCantora(&cantora, &player));

    d.step(QStringLiteral("Alt+S, \"test0001\", Enter, Enter, Alt+P: the song's first note at its own pitch"));
    QVERIFY(d.altKey(QStringLiteral("s")));
    QVERIFY2(d.waitForWindow(Search, 10000), "Alt+S did not show the search window");
    QTest::qWait(500);
    QVERIFY(d.type(QStringLiteral("test0001")));
    QVERIFY(d.key(QStringLiteral("Return")));
    QTest::qWait(300);
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(Search, 5000), "the search window stays after Enter, Enter");
    QVERIFY2(waitUntil([&] { return d.activeWindow() == player; }, 10000), "the focus never came back to the player");
    QVERIFY(d.altKey(QStringLiteral("p")));
    const QRect screen(QPoint(0, 0), d.screenSize());
    const QRect middle(0, screen.height() / 4, screen.width(), screen.height() / 3);
    QImage shot;
    bool titled = false;
    QVERIFY_NOTHING_WRONG(d.sound()->listen(
        [&](const StereoSound &s, double from, double to) {
            // The title shows over the black at the start, while the note sounds.
            titled = titled || Screen::count(shot = d.screenshot(), middle, Qt::white, 40) > 500;
            const double pitch = s.pitchHz(0, MidiSongs::ToneHz, from, to);
            std::fprintf(stderr, "  heard %.2f Hz at %.1f dB\n", pitch, s.toneDb(0, MidiSongs::ToneHz, from, to));
            return std::abs(pitch / MidiSongs::ToneHz - 1) < 0.005 && s.toneDb(0, MidiSongs::ToneHz, from, to) > -60
                       ? QString()
                       : QStringLiteral("%1 Hz for %2 Hz").arg(pitch).arg(MidiSongs::ToneHz);
        },
        30000));
    QVERIFY2(titled || Screen::count(shot = d.screenshot(), middle, Qt::white, 40) > 500,
             "no title in the middle of the screen");
    Screen::keepShot(shot, QStringLiteral("windows-ncn-song"));

    d.step(QStringLiteral("Alt+F4 ends Cantora.exe with exit code 0"));
    QVERIFY_NOTHING_WRONG(quitCantora(cantora, player));
}

QTEST_MAIN(WindowsPrograms)
#include "e2e_windows.moc"
