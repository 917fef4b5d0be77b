/*
 * Runs a private X desktop for the end-to-end tests: an X server, openbox and, when asked for, a
 * sound server, with logs and settings in a scratch folder. The constructor starts them in that
 * order, since each needs the display before it, and the destructor stops them in reverse; a
 * startup failure is kept in m_failure. Programs under test stay in m_programs until stopAll(),
 * while input, window queries and screenshots each run a short command-line tool through run() and
 * parse what it prints. step() names the current stage, and saveFailure() gathers the screenshot
 * and logs under that name.
 */
#include "Desktop.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Reads the window numbers out of a tool's output, in the order printed. A 0x prefix decides for
// hexadecimal whatever base says: with base 10, "0x1a 20" gives 26 and 20. Numbers too large for
// 64 bits are left out, and empty text gives an empty list.
QList<WindowId> parseIds(const QByteArray &text, int base)
{
    QList<WindowId> ids;
    static const QRegularExpression word(QStringLiteral("(0x[0-9a-fA-F]+|[0-9]+)"));
    auto it = word.globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) {
        const QString token = it.next().captured(1);
        bool ok = false;
        const WindowId id = token.startsWith(QLatin1String("0x")) ? token.mid(2).toULongLong(&ok, 16)
                                                                   : token.toULongLong(&ok, base);
        if (ok)
            ids.append(id);
    }
    return ids;
}

// The value part of an xprop answer, or empty when the property is unset.
// xprop writes "NAME: window id # 0x1, 0x2" for windows and "NAME = A, B"
// for atoms.
QString propertyValue(const QByteArray &xpropOutput)
{
    const QString text = QString::fromUtf8(xpropOutput).trimmed();
    if (text.contains(QLatin1String("not found")) || text.contains(QLatin1String("no such atom")))
        return {};
    // The order of the marks matters: in "NAME: window id # 0x1" both ':' and '#' occur, and
    // taking ':' first would leave "window id # 0x1" instead of "0x1".
    for (const QChar mark : {QLatin1Char('#'), QLatin1Char('='), QLatin1Char(':')}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0)
            return text.mid(at + 1).trimmed();
    }
    return {};
}

} // namespace

Desktop::Desktop() : Desktop(Options{}) {}

// A failure leaves the object alive but not ready, with whatever had started by then still
// running; the destructor copes with a startup that stopped halfway.
Desktop::Desktop(Options options) : m_options(options)
{
    if (!m_scratch.isValid()) {
        m_failure = QStringLiteral("cannot make a scratch folder");
        return;
    }
    // clientEnvironment() hands these out as XDG_RUNTIME_DIR and HOME. A runtime folder has to
    // belong to its user alone, hence the owner-only permissions.
    for (const char *sub : {"run", "home"}) {
        QDir(m_scratch.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(scratchFile(QString::fromLatin1(sub)),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // No program of ours may wake up the machine's own sound server.
    QFile conf(scratchFile(QStringLiteral("client.conf")));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("autospawn = no\n");
    // Closing writes the buffered line to disk before any program is pointed at the file.
    conf.close();

    // Each of the two sets m_failure itself. openbox is not tried without a display, as it would
    // have nothing to connect to.
    if (!startX() || !startWindowManager())
        return;
    if (m_options.audio) {
        // The environment is built before m_sound is assigned, so the sound server gets one
        // without the client settings that toolEnvironment() adds once m_sound is set.
        m_sound = std::make_unique<SoundServer>(m_scratch.path(), toolEnvironment());
        if (!m_sound->isReady())
            m_failure = m_sound->failure();
    }
}

Desktop::~Desktop()
{
    // Reverse order of starting: clients, sound, window manager, then the server.
    stopAll();
    m_sound.reset();
    // Either pointer is null when startup ended before that process was made. openbox goes first,
    // because it is a client of the X server.
    for (auto *p : {&m_openbox, &m_xvfb}) {
        if (*p)
            stopProcess(p->get());
    }
}

QString Desktop::scratchFile(const QString &name) const
{
    return QDir(m_scratch.path()).filePath(name);
}

bool Desktop::startX()
{
    // Xvfb picks a free display itself and writes its number to this pipe
    // once it accepts connections, so parallel runs never collide.
    int fds[2];
    // The server inherits the write end, fds[1], and is told its number through -displayfd. The
    // read end is marked close-on-exec so that it stays in this process alone.
    if (::pipe(fds) != 0) {
        m_failure = QStringLiteral("pipe() failed");
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);

    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setProcessChannelMode(QProcess::MergedChannels);
    m_xvfb->setStandardOutputFile(scratchFile(QStringLiteral("xvfb.log")));
    QString program;
    const QStringList arguments = xServerArguments(&program);
    // m_xvfb holds whichever server xServerArguments() picked, so with two screens it is Xorg that
    // runs here, and xvfb.log takes its console output.
    m_xvfb->start(program, QStringList{QStringLiteral("-displayfd"), QString::number(fds[1])} + arguments);
    const bool started = m_xvfb->waitForStarted(10000);
    ::close(fds[1]);
    // By now this process has closed its own copy of the write end. With that copy open, read()
    // would never report the end of the pipe if the server died without writing.
    if (!started) {
        ::close(fds[0]);
        m_failure = QStringLiteral("cannot start Xvfb: %1").arg(m_xvfb->errorString());
        return false;
    }

    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    // The number may arrive in pieces, so only the newline shows that it is whole: "10" followed
    // by "2\n" means display 102, not 10. The wait polls in slices of 200 ms, 20 seconds in all.
    while (!number.contains('\n') && clock.elapsed() < 20000) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, n);
        }
        // A server that has already exited will write nothing more, so the rest of the 20 seconds
        // is not waited out.
        if (waitForExit(m_xvfb.get(), 0))
            break;
    }
    ::close(fds[0]);
    bool ok = false;
    // "99\n" becomes 99 and then the display ":99". Nothing received is not a number, so a timeout
    // and an early exit both end in the failure below, with the server's log as its text.
    const int displayNumber = number.trimmed().toInt(&ok);
    if (!ok) {
        QFile log(scratchFile(QStringLiteral("xvfb.log")));
        log.open(QIODevice::ReadOnly);
        m_failure = QStringLiteral("Xvfb did not report a display: %1").arg(QString::fromUtf8(log.readAll()));
        return false;
    }
    // m_display has to be set before setUpScreens(), whose xrandr calls find the server through
    // the DISPLAY that toolEnvironment() takes from it.
    m_display = QStringLiteral(":%1").arg(displayNumber);
    return !m_options.twoScreens || setUpScreens();
}

// Returns the arguments that follow -displayfd and sets program to the server they are meant for.
// For two screens it also writes the configuration file that the arguments name.
QStringList Desktop::xServerArguments(QString *program)
{
    // Without -noreset the server would start afresh whenever its last client left, and the
    // short-lived tools run here connect and leave again and again.
    const QStringList common{QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")};
    if (!m_options.twoScreens) {
        *program = QStringLiteral("Xvfb");
        return QStringList{QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("%1x%2x24").arg(m_options.width).arg(m_options.height)}
               + common;
    }
    // The dummy driver draws into memory as Xvfb does, but with RandR
    // outputs (DUMMY0, DUMMY1, ...) that take modes and positions. Room
    // for two screens side by side; no input devices, as xdotool's XTEST
    // needs none. It runs as any user: without root it opens no console,
    // and with root -sharevts keeps it from taking one of its own.
    const QString config = scratchFile(QStringLiteral("xorg.conf"));
    QFile file(config);
    // Virtual bounds the area that both screens share: with a width of 1280 and a height of 720 it
    // is 2560 by 720, enough for plugSecondScreen() to put DUMMY1 at x = 1280.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QStringLiteral("Section \"ServerFlags\"\n"
                                  "    Option \"DontVTSwitch\" \"true\"\n"
                                  "    Option \"AutoAddDevices\" \"false\"\n"
                                  "    Option \"AutoAddGPU\" \"false\"\n"
                                  "    Option \"AllowMouseOpenFail\" \"true\"\n"
                                  "EndSection\n"
                                  "Section \"Device\"\n"
                                  "    Identifier \"dummy\"\n"
                                  "    Driver \"dummy\"\n"
                                  "    VideoRam 65536\n"
                                  "EndSection\n"
                                  "Section \"Monitor\"\n"
                                  "    Identifier \"monitor\"\n"
                                  "    HorizSync 5.0-1000.0\n"
                                  "    VertRefresh 5.0-200.0\n"
                                  "EndSection\n"
                                  "Section \"Screen\"\n"
                                  "    Identifier \"screen\"\n"
                                  "    Device \"dummy\"\n"
                                  "    Monitor \"monitor\"\n"
                                  "    DefaultDepth 24\n"
                                  "    SubSection \"Display\"\n"
                                  "        Depth 24\n"
                                  "        Virtual %1 %2\n"
                                  "    EndSubSection\n"
                                  "EndSection\n")
                       .arg(2 * m_options.width)
                       .arg(m_options.height)
                       .toUtf8());
    }
    file.close();
    *program = QStringLiteral("Xorg");
    return QStringList{QStringLiteral("-config"),     config,
                       QStringLiteral("-logfile"),    scratchFile(QStringLiteral("xorg.log")),
                       QStringLiteral("-novtswitch"), QStringLiteral("-sharevts"),
                       QStringLiteral("-keeptty")}
           + common;
}

bool Desktop::setUpScreens()
{
    // The mode is named by its size, such as "1280x720". --addmode only attaches a mode that the
    // server already knows, so the width and height in the options must match one of those.
    const QString mode = QStringLiteral("%1x%2").arg(m_options.width).arg(m_options.height);
    const bool first = run(QStringLiteral("xrandr"), {QStringLiteral("--output"), QStringLiteral("DUMMY0"),
                                                      QStringLiteral("--mode"), mode, QStringLiteral("--pos"),
                                                      QStringLiteral("0x0"), QStringLiteral("--primary")})
                           .ok();
    const bool added =
        run(QStringLiteral("xrandr"), {QStringLiteral("--addmode"), QStringLiteral("DUMMY1"), mode}).ok();
    // DUMMY1 can be switched on only after the mode was attached to it, so plugSecondScreen()
    // comes last and is skipped when an earlier step failed.
    if (!first || !added || !plugSecondScreen(true)) {
        m_failure = QStringLiteral("xrandr cannot make two screens of %1").arg(mode);
        return false;
    }
    return true;
}

// Switches the second screen on at the right edge of the first, or off. Its mode stays attached
// while it is off, so it can be plugged in again without another --addmode.
bool Desktop::plugSecondScreen(bool in)
{
    QStringList args{QStringLiteral("--output"), QStringLiteral("DUMMY1")};
    if (in) {
        args << QStringLiteral("--mode") << QStringLiteral("%1x%2").arg(m_options.width).arg(m_options.height)
             << QStringLiteral("--pos") << QStringLiteral("%1x0").arg(m_options.width);
    } else {
        args << QStringLiteral("--off");
    }
    // Then a query, which probes the outputs anew: wine reads the server's
    // last probed configuration, which until then has the second screen as
    // it was before the change.
    return run(QStringLiteral("xrandr"), args).ok() && run(QStringLiteral("xrandr"), {}).ok();
}

bool Desktop::startWindowManager()
{
    m_openbox = std::make_unique<QProcess>();
    QProcessEnvironment env = toolEnvironment();
    // Whatever openbox reads or writes under HOME then stays within the scratch folder.
    env.insert(QStringLiteral("HOME"), scratchFile(QStringLiteral("home")));
    m_openbox->setProcessEnvironment(env);
    m_openbox->setProcessChannelMode(QProcess::MergedChannels);
    m_openbox->setStandardOutputFile(scratchFile(QStringLiteral("openbox.log")));
    m_openbox->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_openbox->waitForStarted(10000)) {
        m_failure = QStringLiteral("cannot start openbox: %1").arg(m_openbox->errorString());
        return false;
    }
    // openbox sets this root property once it manages the screen.
    const bool up = waitUntil(
        [this] {
            // xprop also exits with success when the property is missing, so the exit code alone
            // would not do; "window id" appears only once the property is set.
            const Result r = run(QStringLiteral("xprop"),
                                 {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return r.ok() && r.out.contains("window id");
        },
        20000, 100);
    if (!up)
        m_failure = QStringLiteral("openbox did not take the screen");
    return up;
}

// The environment of the helper tools: this desktop's display and no trace of the session the
// tests were started from. XAUTHORITY goes too, as the X server here is started without an
// authority file.
QProcessEnvironment Desktop::toolEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), scratchFile(QStringLiteral("client.conf")));
    if (m_sound)
        m_sound->addClientEnvironment(env);
    return env;
}

// The environment of the programs under test, built on that of the tools. Qt is held to X11 and
// its scaling variables are removed, so that an outside setting cannot change window sizes. HOME
// is the same for each program of one Desktop, so a program started again finds what it saved
// there before.
QProcessEnvironment Desktop::clientEnvironment() const
{
    QProcessEnvironment env = toolEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.insert(QStringLiteral("HOME"), scratchFile(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratchFile(QStringLiteral("run")));
    if (!m_sound) {
        // No server of ours: make sure nothing reaches the machine's own.
        env.insert(QStringLiteral("PULSE_SERVER"),
                   QStringLiteral("unix:") + scratchFile(QStringLiteral("run/none")));
    }
    return env;
}

// Runs a tool to its end and blocks meanwhile. Output and errors are kept apart because callers
// parse out: screenshot() decodes it as a PNG, and parseIds() would pick digits out of a warning.
Desktop::Result Desktop::run(const QString &program, const QStringList &args, int timeoutMs) const
{
    Result result;
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        // The second wait lets the killed process end, so that what it had printed by then can
        // still be read. The result returns without finished being set.
        process.kill();
        process.waitForFinished(3000);
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    // A crash leaves finished false; the exit code has no meaning then.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Starts a program under test and returns at once after it is up. Desktop keeps ownership: the
// pointer holds until stopAll() or the destructor. A program that cannot start is reported on
// stderr and still returned, not as null, so the caller has to check its state.
QProcess *Desktop::start(const QString &program, const QStringList &args, const QString &workingDir,
                         const QProcessEnvironment &extra)
{
    auto process = std::make_unique<QProcess>();
    // Values in extra are put in last, so they win over the desktop's own.
    QProcessEnvironment env = clientEnvironment();
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workingDir);
    // The running number keeps the logs of one program started twice apart: program1-player.out,
    // then program2-player.out. stopAll() does not reset it, so later programs do not overwrite
    // earlier logs.
    const QString base = QStringLiteral("program%1-%2").arg(++m_started).arg(safeName(QFileInfo(program).fileName()));
    const QString out = scratchFile(base + QStringLiteral(".out"));
    const QString err = scratchFile(base + QStringLiteral(".err"));
    process->setStandardOutputFile(out);
    process->setStandardErrorFile(err);
    m_programLogs << out << err;
    process->start(program, args);
    if (!process->waitForStarted(10000))
        std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(program), qPrintable(process->errorString()));
    m_programs.push_back(std::move(process));
    return m_programs.back().get();
}

// Ends every program that start() returned and makes those pointers invalid. The list of logs is
// emptied too, so saveFailure() has to come first if it is to copy them.
void Desktop::stopAll()
{
    for (auto &process : m_programs)
        stopProcess(process.get());
    m_programs.clear();
    m_programLogs.clear();
}

bool Desktop::key(const QString &keys)
{
    QStringList args{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                     QStringLiteral("40")};
    // Spaces separate strokes that are pressed in turn: "ctrl+a Delete" is two strokes, the first
    // with a modifier.
    args += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return run(QStringLiteral("xdotool"), args).ok();
}

// Holds Alt down around the key within a single xdotool call. --clearmodifiers is absent here on
// purpose of effect: it would release the very Alt that keydown has just pressed.
bool Desktop::altKey(const QString &keysym)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("key"),
                                           QStringLiteral("--delay"), QStringLiteral("40"), keysym,
                                           QStringLiteral("keyup"), QStringLiteral("alt")})
        .ok();
}

// At 60 ms a key, 50 characters take about 3 seconds, and that time counts against the timeout of
// run().
bool Desktop::type(const QString &text)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--clearmodifiers"),
                                           QStringLiteral("--delay"), QStringLiteral("60"), text})
        .ok();
}

// Coordinates are those of the whole root window. With two screens 1280 wide, x = 1300 lies 20
// pixels into the second one.
bool Desktop::click(QPoint where, int button)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()),
                QStringLiteral("click"), QString::number(button)})
        .ok();
}

bool Desktop::movePointer(QPoint where)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y())})
        .ok();
}

bool Desktop::activate(WindowId id)
{
    // The window manager may refuse the first request while it is still
    // mapping the window; ask again until it is the active one.
    return waitUntil(
        [&] {
            // The exit code is ignored, because a request that was sent may still be refused. What
            // counts is the window that activeWindow() reports, given 500 ms to change before the
            // next request.
            run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(id)}, 5000);
            return waitUntil([&] { return activeWindow() == id; }, 500);
        },
        5000, 100);
}

bool Desktop::setKeyboardLayout(const QString &layout)
{
    return run(QStringLiteral("setxkbmap"), {layout}).ok();
}

// xdotool prints decimal numbers, hence base 10. It exits with an error when nothing matches, so
// the exit code is not looked at and empty output simply gives an empty list.
QList<WindowId> Desktop::findWindows(const QString &nameRegex, bool onlyVisible) const
{
    QStringList args{QStringLiteral("search")};
    if (onlyVisible)
        args << QStringLiteral("--onlyvisible");
    args << QStringLiteral("--name") << nameRegex;
    return parseIds(run(QStringLiteral("xdotool"), args).out, 10);
}

// xdotool compares the process number that a window itself declares as a property, so a window
// that declares none is not found.
QList<WindowId> Desktop::windowsOfProcess(qint64 pid, bool onlyVisible) const
{
    QStringList args{QStringLiteral("search")};
    if (onlyVisible)
        args << QStringLiteral("--onlyvisible");
    args << QStringLiteral("--pid") << QString::number(pid);
    return parseIds(run(QStringLiteral("xdotool"), args).out, 10);
}

QString Desktop::windowName(WindowId id) const
{
    const Result r = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(id)});
    return r.ok() ? QString::fromUtf8(r.out).trimmed() : QString();
}

// The window's place on the root window and its size, without the frame that openbox draws around
// it. Nothing comes back when the window is gone or a field is missing.
std::optional<QRect> Desktop::geometry(WindowId id) const
{
    const Result r = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    if (!r.ok())
        return std::nullopt;
    const QString text = QString::fromUtf8(r.out);
    auto field = [&](const QString &label) -> std::optional<int> {
        // The sign is optional because a window may start left of or above the screen: "Absolute
        // upper-left X:  -5" gives -5.
        const QRegularExpression re(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)"));
        const auto m = re.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        return m.captured(1).toInt();
    };
    const auto x = field(QStringLiteral("Absolute upper-left X"));
    const auto y = field(QStringLiteral("Absolute upper-left Y"));
    const auto w = field(QStringLiteral("Width"));
    const auto h = field(QStringLiteral("Height"));
    if (!x || !y || !w || !h)
        return std::nullopt;
    return QRect(*x, *y, *w, *h);
}

// The managed windows from the bottom to the top, so the last one is in front.
QList<WindowId> Desktop::stackingOrder() const
{
    const Result r = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                                   QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    return parseIds(propertyValue(r.out).toLatin1(), 16);
}

WindowId Desktop::activeWindow() const
{
    const Result r = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                                   QStringLiteral("_NET_ACTIVE_WINDOW")});
    const QList<WindowId> ids = parseIds(propertyValue(r.out).toLatin1(), 16);
    // The property may be missing or may hold 0x0 when no window is active; both give 0, which
    // waits can compare with a real window number.
    return ids.isEmpty() ? 0 : ids.first();
}

// The states by their full atom names: "_NET_WM_STATE = _NET_WM_STATE_ABOVE,
// _NET_WM_STATE_FULLSCREEN" gives two entries. A window without the property gives an empty list.
QStringList Desktop::netWmState(WindowId id) const
{
    const Result r = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id),
                                                   QStringLiteral("-notype"), QStringLiteral("_NET_WM_STATE")});
    QStringList states;
    for (const QString &s : propertyValue(r.out).split(QLatin1Char(','), Qt::SkipEmptyParts))
        states << s.trimmed();
    return states;
}

// The window that this one belongs to, as a dialog does to its main window. "window id #
// 0x1400007" gives 20971527; an unset property gives nothing.
std::optional<WindowId> Desktop::transientFor(WindowId id) const
{
    const Result r = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id),
                                                   QStringLiteral("WM_TRANSIENT_FOR")});
    const QString value = propertyValue(r.out);
    const QList<WindowId> ids = parseIds(value.toLatin1(), 16);
    if (ids.isEmpty())
        return std::nullopt;
    return ids.last();
}

// Returns the first match in the order xdotool lists them, or 0 when the time is up.
WindowId Desktop::waitForWindow(const QString &nameRegex, int timeoutMs) const
{
    WindowId found = 0;
    waitUntil(
        [&] {
            const QList<WindowId> ids = findWindows(nameRegex);
            if (!ids.isEmpty())
                found = ids.first();
            return found != 0;
        },
        timeoutMs);
    return found;
}

bool Desktop::waitForNoWindow(const QString &nameRegex, int timeoutMs) const
{
    return waitUntil([&] { return findWindows(nameRegex).isEmpty(); }, timeoutMs);
}

QImage Desktop::screenshot() const
{
    // The root window takes in both screens. The picture comes through stdout, with no file
    // between, and gets 30 seconds, as encoding a large one can be slow.
    const Result r = run(QStringLiteral("import"),
                         {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}, 30000);
    if (!r.ok())
        return {};
    QImage image = QImage::fromData(r.out, "PNG");
    // One fixed pixel format, whatever the PNG held, lets callers read pixels in one way. Data
    // that does not decode stays a null image.
    return image.convertToFormat(QImage::Format_RGB32);
}

bool Desktop::setBackground(const QColor &colour)
{
    return run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), colour.name()}).ok();
}

// Marks the start of a stage in the test. The text also names the screenshot and fills the note in
// saveFailure(), so it should be set before the action it describes.
void Desktop::step(const QString &what)
{
    m_step = what;
    ++m_steps;
    std::fprintf(stderr, "  step: %s\n", qPrintable(what));
    if (m_options.recordSteps && m_sound) {
        // Each step has a recording of its own, so the previous one ends first. The third step's
        // file begins with "03-": two digits keep the files in order, and the number separates
        // steps with equal text.
        m_sound->stopRecording();
        const QString wav = scratchFile(
            QStringLiteral("%1-%2.wav").arg(m_steps, 2, 10, QLatin1Char('0')).arg(safeName(what).left(60)));
        if (!m_sound->startRecording(wav))
            std::fprintf(stderr, "  cannot record the sound of this step\n");
    }
}

// Call it while the programs are still up, so that the screenshot shows the failing state, and
// before the scratch folder goes, from which the logs are copied. Returns the folder it filled.
QString Desktop::saveFailure(const QString &testName)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString dir = QDir(e2eBuildDir())
                            .filePath(QStringLiteral("e2e-failures/%1-%2").arg(safeName(testName), stamp));
    QDir().mkpath(dir);
    const QString shot = QDir(dir).filePath(safeName(m_step.isEmpty() ? QStringLiteral("screen") : m_step)
                                            + QStringLiteral(".png"));
    // A desktop that never came up may have no display to photograph; its logs are still
    // collected.
    const QImage image = isReady() ? screenshot() : QImage();
    if (!image.isNull())
        image.save(shot);
    QStringList files = m_programLogs;
    files << scratchFile(QStringLiteral("xvfb.log")) << scratchFile(QStringLiteral("xorg.log"))
          << scratchFile(QStringLiteral("openbox.log"));
    // The window probes' logs: what each window showed and the input it got.
    for (const QString &probe : QDir(m_scratch.path()).entryList({QStringLiteral("*.probe.jsonl")}, QDir::Files))
        files << scratchFile(probe);
    if (m_sound) {
        // The recording is ended before it is copied, so the copy is not taken from a file still
        // being written.
        m_sound->stopRecording();
        files << m_sound->recordingPath() << m_sound->logs();
    }
    for (const QString &file : std::as_const(files)) {
        // Some of the listed files need not exist: xorg.log, for one, belongs to the two-screen
        // server only.
        if (!file.isEmpty() && QFile::exists(file))
            QFile::copy(file, QDir(dir).filePath(QFileInfo(file).fileName()));
    }
    QFile note(QDir(dir).filePath(QStringLiteral("step.txt")));
    if (note.open(QIODevice::WriteOnly))
        note.write((testName + QStringLiteral(": ") + m_step + QLatin1Char('\n')).toUtf8());
    std::fprintf(stderr, "E2E FAILED in %s at step \"%s\"\n  screenshot and logs: %s\n", qPrintable(testName),
                 qPrintable(m_step), qPrintable(dir));
    return dir;
}

