// Checks the real-display harness itself on plain X programs, so that a
// failing Cantora test points at Cantora and not at the harness.

#include "RealDisplayTest.h"
#include "Screen.h"
#include "SoundAnalysis.h"
#include "Verify.h"

#include <QDir>
#include <QTest>

// Drives a real display and sound server with programs that have nothing to do with Cantora, and
// compares what the harness reports with what was put there. QtTest runs initTestCase first, then
// the other slots in the order they are declared, all on the one desktop it started. They build up
// from painted pixels to a window's place, then key presses, then recorded sound.
class DesktopHarness final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();

    void screenshotShowsTheBackground();
    void findsAWindowAndItsGeometry();
    void keysReachTheFocusedWindow();
    void recordsEachChannelOfTheSoundServer();
};

// When this fails, QtTest runs none of the other slots. The sound server has to be asked for here,
// as the last slot needs it.
void DesktopHarness::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true}, std::nullopt));
}

// Proves the screenshot is of our display and that colours read back exactly.
void DesktopHarness::screenshotShowsTheBackground()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("paint the root window"));
    QVERIFY(d.setBackground(QColor(0x12, 0x34, 0x56)));
    const QImage shot = d.screenshot();
    QCOMPARE(shot.size(), d.screenSize());
    // Tolerance 0 and a share of 1.0: one pixel off by one level fails this.
    QCOMPARE(Screen::share(shot, shot.rect(), QColor(0x12, 0x34, 0x56), 0), 1.0);
    QVERIFY(d.setBackground(QColor(0x65, 0x43, 0x21)));
    // The new colour differs from the old by 83, 15 and 53 levels, so the old one, even at
    // tolerance 8, must match nowhere. A stale screenshot would still be full of it.
    QCOMPARE(Screen::share(d.screenshot(), shot.rect(), QColor(0x12, 0x34, 0x56), 8), 0.0);
}

// Proves window search, geometry and pixel checks agree about one window.
void DesktopHarness::findsAWindowAndItsGeometry()
{
    Desktop &d = desktop();
    QVERIFY(d.setBackground(QColor(0xff, 0x00, 0xff)));
    d.step(QStringLiteral("start xmessage"));
    QProcess *xmessage = d.start(QStringLiteral("xmessage"),
                                 {QStringLiteral("-geometry"), QStringLiteral("+200+150"), QStringLiteral("hello")},
                                 QDir::tempPath());
    const WindowId id = d.waitForWindow(QStringLiteral("^xmessage$"));
    QVERIFY(id != 0);
    const auto rect = d.geometry(id);
    QVERIFY(rect.has_value());
    // Asked for at 200,150, the window may lie a little off, as a window manager can add a frame;
    // the wider vertical range leaves room for a title bar.
    QVERIFY2(qAbs(rect->x() - 200) < 20 && qAbs(rect->y() - 150) < 40,
             qPrintable(QStringLiteral("at %1,%2").arg(rect->x()).arg(rect->y())));
    d.step(QStringLiteral("the window hides the background where it lies"));
    // A window can be found before it has painted itself, so this polls. The corner square ends at
    // 100,100, clear of the window, and must stay all background: a wholly changed screen does not
    // pass.
    QVERIFY(waitUntil(
        [&] {
            const QImage shot = d.screenshot();
            return Screen::share(shot, *rect, QColor(0xff, 0x00, 0xff), 16) == 0.0
                   && Screen::share(shot, QRect(0, 0, 100, 100), QColor(0xff, 0x00, 0xff), 16) == 1.0;
        },
        10000, 200));
    d.step(QStringLiteral("the window is in the stacking list"));
    QVERIFY(d.stackingOrder().contains(id));
    xmessage->kill();
    // The next slot searches by the same pattern and could otherwise pick up this dying window.
    QVERIFY(d.waitForNoWindow(QStringLiteral("^xmessage$"), 10000));
}

// Proves key presses go to the window that was activated.
void DesktopHarness::keysReachTheFocusedWindow()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("start xmessage with a default button"));
    // xmessage exits with the code of the button pressed: Return presses the default, "yes", which
    // gives 3, while "no" would give 4.
    QProcess *xmessage = d.start(QStringLiteral("xmessage"),
                                 {QStringLiteral("-buttons"), QStringLiteral("yes:3,no:4"), QStringLiteral("-default"),
                                  QStringLiteral("yes"), QStringLiteral("press Return")},
                                 QDir::tempPath());
    const WindowId id = d.waitForWindow(QStringLiteral("^xmessage$"));
    QVERIFY(id != 0);
    d.step(QStringLiteral("activate it and press Return"));
    QVERIFY(d.activate(id));
    QVERIFY(d.key(QStringLiteral("Return")));
    // The exit code means something only once the process has ended.
    QVERIFY(waitForExit(xmessage, 10000));
    QCOMPARE(xmessage->exitCode(), 3);
}

// Proves the recording keeps the channels apart: a tone on the left only
// is heard on the left only.
void DesktopHarness::recordsEachChannelOfTheSoundServer()
{
    Desktop &d = desktop();
    QVERIFY(d.sound());
    const QString tone = QDir(d.scratchDir()).filePath(QStringLiteral("left.wav"));
    const QString recording = QDir(d.scratchDir()).filePath(QStringLiteral("recorded.wav"));
    d.step(QStringLiteral("make a left-only tone"));
    // The remix effect feeds the one synthesised channel to the left output, and 0 leaves the
    // right output silent.
    QVERIFY(d.run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                          QStringLiteral("-b"), QStringLiteral("16"), tone, QStringLiteral("synth"),
                                          QStringLiteral("2"), QStringLiteral("sine"), QStringLiteral("440"),
                                          QStringLiteral("remix"), QStringLiteral("1"), QStringLiteral("0")})
                 .ok());
    d.step(QStringLiteral("play it while recording"));
    QVERIFY(d.sound()->startRecording(recording));
    // Playing starts only once the recorder is writing, or the tone's beginning could be lost.
    QVERIFY2(d.sound()->waitForSound(10000), "the recorder wrote nothing");
    QVERIFY(d.run(QStringLiteral("paplay"), {tone}, 20000).ok());
    // The tone's end reaches the recording after the audio buffers: wait
    // until it has sounded and gone quiet again.
    QVERIFY_NOTHING_WRONG(d.sound()->listen(
        [](const StereoSound &sound, double from, double to) {
            // Quiet in the latest stretch alone would also hold before the tone arrives, so the
            // recording as a whole must be loud too.
            return sound.levelDb(0, 0, sound.seconds()) > -30 && sound.levelDb(0, from, to) <= SilenceDb
                       ? QString()
                       : QStringLiteral("the tone has not passed");
        },
        10000));
    QVERIFY(d.sound()->stopRecording());
    d.step(QStringLiteral("measure the channels"));
    const auto sound = StereoSound::read(recording);
    QVERIFY(sound.has_value());
    const double left = sound->levelDb(0, 0, sound->seconds());
    const double right = sound->levelDb(1, 0, sound->seconds());
    QVERIFY2(left > -30, qPrintable(QString::number(left)));
    // With the left at -10 dB, for example, the right must read below -50 dB.
    QVERIFY2(left - right > 40, qPrintable(QStringLiteral("left %1 dB, right %2 dB").arg(left).arg(right)));
}

QTEST_MAIN(DesktopHarness)
#include "e2e_desktop.moc"
