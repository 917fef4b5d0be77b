// Start-up, splash and the ways out, on the real program under a real X
// display with a window manager, as a user meets them.

#include "RealDisplayTest.h"
#include "Screen.h"
#include "Verify.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

const QColor Backdrop(0xff, 0x00, 0xff); // a colour no window of ours uses
const QColor Navy(0x00, 0x00, 0x80);
constexpr QSize SplashSize(396, 56);

const QString Splash = QStringLiteral("^FrmSplash$");
const QString Player = QStringLiteral("^FrmMain$");

} // namespace

class Startup final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void splashIsCentredSeeThroughAndHandsOver();
    void playerCoversTheScreenAndStaysOnTop();
    void onlyTheSplashHasATaskBarEntry();
    void altF4OnThePlayerExitsAtOnceWithZero();
    void altF4OnTheSplashExitsWithZeroAndNoPlayer();
    void brokenPlayerShowsApplicationErrorAndExitsWithOne();
    void missingCatalogueShowsErrorThenPlayerStarts();

private:
    ProbeLog freshProbeLog(const QString &name) const;
};

void Startup::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({}, Backdrop));
}

void Startup::init()
{
    desktop().step(QStringLiteral("set up a fresh library"));
    QVERIFY_NOTHING_WRONG(makeLibrary([](Library &library) { return addDemoSongs(library, true); }));
    QVERIFY_NOTHING_WRONG(installCantora());
    QVERIFY(person().useLayout(QStringLiteral("us")));
}

void Startup::cleanup()
{
    RealDisplayTest::cleanup();
    desktop().setKeyboardLayout(QStringLiteral("us"));
}

ProbeLog Startup::freshProbeLog(const QString &name) const
{
    // Fresh for each run of a test, which may be repeated.
    const ProbeLog log = probeLog(name);
    QFile::remove(log.path());
    return log;
}

// Proves the splash's size, place and see-through face, and that it hands
// over to the player no sooner than its two-second timer allows.
void Startup::splashIsCentredSeeThroughAndHandsOver()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("start Cantora"));
    QProcess *cantora = person().startCantora();

    d.step(QStringLiteral("the splash is mapped"));
    const WindowId splash = d.waitForWindow(Splash);
    QVERIFY2(splash, "no visible window named FrmSplash");

    d.step(QStringLiteral("the splash is 396 x 56 and centred"));
    const auto rect = d.geometry(splash);
    QVERIFY(rect.has_value());
    QCOMPARE(rect->size(), SplashSize);
    const QPoint centred((d.screenSize().width() - SplashSize.width()) / 2,
                         (d.screenSize().height() - SplashSize.height()) / 2);
    QVERIFY2((rect->topLeft() - centred).manhattanLength() <= 2,
             qPrintable(QStringLiteral("splash at %1, centred is %2,%3")
                            .arg(Screen::rectText(*rect))
                            .arg(centred.x())
                            .arg(centred.y())));

    d.step(QStringLiteral("the splash shows navy letters and the desktop through its face"));
    QImage shot;
    const bool lettersSeen = waitUntil(
        [&] {
            shot = d.screenshot();
            return Screen::count(shot, *rect, Navy, 40) >= 30 || d.findWindows(Splash).isEmpty();
        },
        10000, 0);
    QVERIFY2(lettersSeen && Screen::count(shot, *rect, Navy, 40) >= 30,
             "never saw navy letters inside the splash rectangle");
    Screen::keepShot(shot, QStringLiteral("splash"));
    // Bands that no letter reaches: between the two labels, left of the
    // second label, and under it.
    const QList<QRect> clear{QRect(0, 20, 396, 4), QRect(0, 26, 76, 30), QRect(0, 48, 396, 8)};
    for (const QRect &band : clear) {
        const QRect onScreen = band.translated(rect->topLeft());
        const double seeThrough = Screen::share(shot, onScreen, Backdrop, 8);
        QVERIFY2(seeThrough >= 0.99, qPrintable(QStringLiteral("only %1% of the desktop shows through %2")
                                                    .arg(seeThrough * 100, 0, 'f', 1)
                                                    .arg(Screen::rectText(onScreen))));
    }
    const double face = Screen::share(shot, *rect, Backdrop, 8);
    QVERIFY2(face >= 0.6, qPrintable(QStringLiteral("only %1% of the splash is see-through")
                                          .arg(face * 100, 0, 'f', 1)));

    d.step(QStringLiteral("the player is shown after the timer"));
    QVERIFY2(d.waitForWindow(Player, 30000), "the player window never showed");
    const qint64 handOver = person().msSinceStart();
    std::fprintf(stderr, "  hand-over %lld ms after start\n", static_cast<long long>(handOver));
    // Timer1 starts after the process does, and Qt may fire a coarse timer
    // up to 5% early: so never before 1.9 s.
    QVERIFY2(handOver >= 1900, qPrintable(QStringLiteral("hand-over after only %1 ms").arg(handOver)));

    d.step(QStringLiteral("the splash is gone"));
    QVERIFY2(d.waitForNoWindow(Splash, 5000), "the splash is still shown after the hand-over");
    QCOMPARE(cantora->state(), QProcess::Running);
}

// Proves the player fills the screen and an ordinary window opened later
// stays beneath it, both in the stacking order and on the screen.
void Startup::playerCoversTheScreenAndStaysOnTop()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("start Cantora"));
    person().startCantora();
    const WindowId player = d.waitForWindow(Player, 30000);
    QVERIFY2(player, "the player window never showed");

    d.step(QStringLiteral("the player covers the screen"));
    QVERIFY(waitUntil(
        [&] {
            const auto r = d.geometry(player);
            return r && *r == QRect(QPoint(0, 0), d.screenSize());
        },
        10000));
    QImage before;
    const bool covered = waitUntil(
        [&] {
            before = d.screenshot();
            return Screen::count(before, before.rect(), Backdrop, 8) == 0;
        },
        10000, 100);
    QVERIFY2(covered, qPrintable(QStringLiteral("%1 desktop pixels still show")
                                     .arg(Screen::count(before, before.rect(), Backdrop, 8))));

    d.step(QStringLiteral("open an ordinary window and activate it"));
    d.start(QStringLiteral("xmessage"), {QStringLiteral("-center"), QStringLiteral("an ordinary window")},
            QDir::tempPath());
    const WindowId other = d.waitForWindow(QStringLiteral("^xmessage$"));
    QVERIFY(other);
    d.activate(other); // the window manager may or may not give focus; either way it must stay below
    // A moment for the window manager to raise it above the player, which
    // must not happen.
    QTest::qWait(500);

    d.step(QStringLiteral("the player is still above it"));
    const QList<WindowId> stack = d.stackingOrder();
    QVERIFY(stack.contains(player) && stack.contains(other));
    QVERIFY2(stack.indexOf(player) > stack.indexOf(other), "the ordinary window is stacked above the player");
    const auto otherRect = d.geometry(other);
    QVERIFY(otherRect.has_value());
    const QImage after = d.screenshot();
    Screen::keepShot(after, QStringLiteral("player-above-ordinary-window"));
    int changed = 0;
    const QRect area = otherRect->intersected(after.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!Screen::isNear(after.pixel(x, y), QColor::fromRgb(before.pixel(x, y)), 16))
                ++changed;
        }
    }
    QVERIFY2(changed <= area.width() * area.height() / 100,
             qPrintable(QStringLiteral("%1 pixels of the ordinary window show over the player").arg(changed)));
}

// Proves the task-bar rule: while the splash shows it is the program's
// one task-bar window; after the hand-over no window of the program is.
void Startup::onlyTheSplashHasATaskBarEntry()
{
    Desktop &d = desktop();
    // A task bar lists a normal window unless it asks to be skipped or is
    // owned by another (WM_TRANSIENT_FOR).
    auto onTaskBar = [&](WindowId id) {
        return !d.netWmState(id).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))
               && !d.transientFor(id).has_value();
    };
    d.step(QStringLiteral("start Cantora"));
    QProcess *cantora = person().startCantora();
    const WindowId splash = d.waitForWindow(Splash);
    QVERIFY(splash);
    d.step(QStringLiteral("the splash has a task-bar entry"));
    QVERIFY2(onTaskBar(splash), "the splash asks to be left off the task bar");

    d.step(QStringLiteral("after the hand-over, no window has one"));
    QVERIFY(d.waitForWindow(Player, 30000));
    QVERIFY(d.waitForNoWindow(Splash, 5000));
    const QList<WindowId> shown = d.windowsOfProcess(cantora->processId());
    QVERIFY(!shown.isEmpty());
    for (const WindowId id : shown) {
        QVERIFY2(!onTaskBar(id), qPrintable(QStringLiteral("window \"%1\" (0x%2) would have a task-bar entry: "
                                                           "no WM_TRANSIENT_FOR, _NET_WM_STATE = %3")
                                                .arg(d.windowName(id))
                                                .arg(id, 0, 16)
                                                .arg(d.netWmState(id).join(QLatin1Char(' ')))));
    }
}

// Proves Alt+F4 reaches the player as soon as it has taken the focus at the
// hand-over, as a person presses it when the player appears, and ends the
// process at once: code 0, and the event loop never returns (no orderly
// tear-down). The time is reported, not asserted: after the program has
// ended, the system still frees its memory before the exit is seen, and
// that took seconds on a loaded machine.
void Startup::altF4OnThePlayerExitsAtOnceWithZero()
{
    Desktop &d = desktop();
    const ProbeLog log = freshProbeLog(QStringLiteral("altf4"));
    d.step(QStringLiteral("start Cantora"));
    QProcess *cantora = person().startCantora(log.environment());
    const WindowId player = d.waitForWindow(Player, 30000);
    QVERIFY(player);
    d.step(QStringLiteral("the player takes the focus at the hand-over"));
    // Not activated by the test: a person relies on the program taking it.
    QVERIFY_NOTHING_WRONG2(person().focusBackOn(player),
                           QStringLiteral("%1; input:\n") + Probe::describe(log.inputs()));
    d.step(QStringLiteral("press Alt+F4"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(d.key(QStringLiteral("alt+F4")));
    d.step(QStringLiteral("the process ends with code 0"));
    QVERIFY2(waitForExit(cantora, 10000), qPrintable(QStringLiteral("still running 10 s after Alt+F4; input:\n")
                                                      + Probe::describe(log.inputs())));
    std::fprintf(stderr, "  ended %lld ms after Alt+F4\n", static_cast<long long>(clock.elapsed()));
    QCOMPARE(cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cantora->exitCode(), 0);
    d.step(QStringLiteral("the close reached the player, and nothing ran after it"));
    const QList<QJsonObject> inputs = log.inputs();
    auto is = [](const QJsonObject &o, const char *input, const QString &window) {
        return o.value(QStringLiteral("input")).toString() == QLatin1String(input)
               && o.value(QStringLiteral("window")).toString() == window;
    };
    QVERIFY2(std::any_of(inputs.cbegin(), inputs.cend(),
                         [&](const QJsonObject &o) { return is(o, "Close", QStringLiteral("FrmMain")); }),
             qPrintable(QStringLiteral("no close request reached the player; input:\n") + Probe::describe(inputs)));
    QVERIFY2(std::none_of(inputs.cbegin(), inputs.cend(), [&](const QJsonObject &o) { return is(o, "Quit", {}); }),
             qPrintable(QStringLiteral("the event loop returned: an orderly exit, not an immediate one; input:\n")
                        + Probe::describe(inputs)));
}

// Proves closing the splash ends the program with code 0 before the
// player is ever shown.
void Startup::altF4OnTheSplashExitsWithZeroAndNoPlayer()
{
    Desktop &d = desktop();
    d.step(QStringLiteral("start Cantora"));
    QProcess *cantora = person().startCantora();
    const WindowId splash = d.waitForWindow(Splash);
    QVERIFY(splash);
    d.step(QStringLiteral("focus the splash and press Alt+F4"));
    QVERIFY(d.activate(splash));
    QVERIFY(d.key(QStringLiteral("alt+F4")));
    const qint64 sentAt = person().msSinceStart();
    d.step(QStringLiteral("the process ends with code 0 and the player never shows"));
    bool playerSeen = false;
    const bool ended = waitUntil(
        [&] {
            playerSeen = playerSeen || !d.findWindows(Player).isEmpty();
            return waitForExit(cantora, 0);
        },
        10000);
    QVERIFY2(!playerSeen, qPrintable(QStringLiteral("the player window was shown (Alt+F4 sent %1 ms after start)")
                                         .arg(sentAt)));
    QVERIFY2(ended, "still running 10 s after Alt+F4 on the splash");
    QCOMPARE(cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cantora->exitCode(), 0);
}

// Proves a player component that cannot start gives only the
// "Application Error" box, with its two lines, and exit code 1.
void Startup::brokenPlayerShowsApplicationErrorAndExitsWithOne()
{
    Desktop &d = desktop();
    const ProbeLog log = freshProbeLog(QStringLiteral("broken"));
    d.step(QStringLiteral("start CantoraBrokenPlayer"));
    const QString broken = QDir(Library::binDir()).filePath(QStringLiteral("CantoraBrokenPlayer"));
    QVERIFY2(QFileInfo::exists(broken), "CantoraBrokenPlayer was not built");
    QProcess *cantora = d.start(broken, {}, library().path(), log.environment());

    d.step(QStringLiteral("the Application Error box shows, and nothing else"));
    QSet<QString> seen;
    WindowId box = 0;
    waitUntil(
        [&] {
            for (const WindowId id : d.windowsOfProcess(cantora->processId())) {
                const QString name = d.windowName(id);
                seen.insert(name);
                if (name == QLatin1String("Application Error"))
                    box = id;
            }
            return box != 0 || waitForExit(cantora, 0);
        },
        30000);
    QVERIFY2(box, qPrintable(QStringLiteral("no \"Application Error\" window; seen: %1")
                                 .arg(QStringList(seen.values()).join(QStringLiteral(", ")))));

    d.step(QStringLiteral("the box says what failed"));
    QList<QJsonObject> records;
    QVERIFY2(waitUntil(
                 [&] {
                     records = log.records(QStringLiteral("Application Error"));
                     return !records.isEmpty() && !Probe::texts(records.last()).isEmpty();
                 },
                 5000),
             "the probe saw no text in the Application Error box");
    Screen::keepShot(d.screenshot(), QStringLiteral("application-error"));
    const QString text = Probe::texts(records.last());
    QVERIFY2(text.startsWith(QLatin1String("Exception ")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("The video player could not be started.")), qPrintable(text));

    d.step(QStringLiteral("Enter dismisses it and the exit code is 1"));
    QVERIFY(d.activate(box));
    QVERIFY(d.key(QStringLiteral("Return")));
    const bool ended = waitUntil(
        [&] {
            for (const WindowId id : d.windowsOfProcess(cantora->processId()))
                seen.insert(d.windowName(id));
            return waitForExit(cantora, 0);
        },
        10000);
    QVERIFY2(ended, "still running after the box was dismissed");
    QCOMPARE(cantora->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cantora->exitCode(), 1);

    d.step(QStringLiteral("no other window was ever shown"));
    seen.remove(QStringLiteral("Application Error"));
    QVERIFY2(seen.isEmpty(), qPrintable(QStringList(seen.values()).join(QStringLiteral(", "))));
    for (const QJsonObject &o : log.records()) {
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("show")) {
            QVERIFY2(o.value(QStringLiteral("title")).toString() == QLatin1String("Application Error"),
                     qPrintable(QStringLiteral("also shown: %1").arg(o.value(QStringLiteral("title")).toString())));
        }
    }
}

// Proves a missing catalogue is reported during start-up in the program's
// own error box, that the player does not cover the open box, and that the
// player still starts once it is dismissed.
void Startup::missingCatalogueShowsErrorThenPlayerStarts()
{
    Desktop &d = desktop();
    QVERIFY(QFile::remove(library().file(QStringLiteral("Songs.list"))));
    const ProbeLog log = freshProbeLog(QStringLiteral("missing"));
    d.step(QStringLiteral("start Cantora without Songs.list"));
    QProcess *cantora = person().startCantora(log.environment());

    d.step(QStringLiteral("the error box titled Cantora shows"));
    WindowId box = 0;
    bool playerFirst = false;
    waitUntil(
        [&] {
            const QList<WindowId> boxes = d.findWindows(QStringLiteral("^Cantora$"));
            box = boxes.isEmpty() ? 0 : boxes.first();
            playerFirst = !box && !d.findWindows(Player).isEmpty();
            return box || playerFirst || waitForExit(cantora, 0);
        },
        30000);
    QVERIFY2(box, playerFirst ? "the player showed, but no error box for the missing catalogue"
                              : "neither an error box nor the player showed");

    d.step(QStringLiteral("the box says Cannot open file"));
    QList<QJsonObject> records;
    QVERIFY2(waitUntil(
                 [&] {
                     records = log.records(QStringLiteral("Cantora"));
                     return !records.isEmpty() && !Probe::texts(records.last()).isEmpty();
                 },
                 5000),
             "the probe saw no text in the error box");
    Screen::keepShot(d.screenshot(), QStringLiteral("missing-catalogue"));
    const QString text = Probe::texts(records.last());
    // "Cannot open file \"<full path>\". <system text>" and the box's full stop.
    QVERIFY2(text.startsWith(QLatin1String("Cannot open file \"")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("/Songs.list\". ")), qPrintable(text));
    QVERIFY2(text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1String("..")), qPrintable(text));

    d.step(QStringLiteral("the player does not cover the open box"));
    // Well past the splash's two seconds, the player must not have shown.
    QTest::qWait(3500);
    QVERIFY2(!d.findWindows(QStringLiteral("^Cantora$")).isEmpty(), "the error box went away by itself");
    QVERIFY2(d.findWindows(Player).isEmpty(), "the player window showed while the start-up error box was open");

    d.step(QStringLiteral("dismiss the box; the player starts"));
    QVERIFY(d.activate(box));
    QVERIFY(d.key(QStringLiteral("Return")));
    QVERIFY2(d.waitForNoWindow(QStringLiteral("^Cantora$"), 10000), "the error box did not close on Enter");
    QVERIFY2(d.waitForWindow(Player, 30000), "the player window never showed after the error box");
    QCOMPARE(cantora->state(), QProcess::Running);
}

QTEST_MAIN(Startup)
#include "e2e_startup.moc"
