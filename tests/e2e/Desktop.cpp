#include "Desktop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <numbers>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

QString scratchFile(const QTemporaryDir &dir, const QString &name)
{
    return QDir(dir.path()).filePath(name);
}

bool hasExited(QProcess *process)
{
    return process->state() == QProcess::NotRunning || process->waitForFinished(0);
}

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
    for (const QChar mark : {QLatin1Char('#'), QLatin1Char('='), QLatin1Char(':')}) {
        const qsizetype at = text.indexOf(mark);
        if (at >= 0)
            return text.mid(at + 1).trimmed();
    }
    return {};
}

QString safeName(QString text)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]+"));
    text.replace(unsafe, QStringLiteral("_"));
    return text.left(80);
}

} // namespace

// ---------------------------------------------------------------- Desktop

Desktop::Desktop() : Desktop(Options{}) {}

Desktop::Desktop(Options options) : m_options(options)
{
    if (!m_scratch.isValid()) {
        m_failure = QStringLiteral("cannot make a scratch folder");
        return;
    }
    for (const char *sub : {"run", "home"}) {
        QDir(m_scratch.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(scratchFile(m_scratch, QString::fromLatin1(sub)),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // No program of ours may wake up the machine's own sound server.
    QFile conf(scratchFile(m_scratch, QStringLiteral("client.conf")));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("autospawn = no\n");
    conf.close();

    if (!startX() || !startWindowManager())
        return;
    if (m_options.audio && !startPulse())
        return;
}

Desktop::~Desktop()
{
    stopAll();
    if (m_recorder)
        stopRecording();
    // Reverse order of starting: clients, window manager, then the server.
    for (auto *p : {&m_pulse, &m_openbox, &m_xvfb}) {
        if (*p)
            stopProcess(p->get());
    }
}

bool Desktop::startX()
{
    // Xvfb picks a free display itself and writes its number to this pipe
    // once it accepts connections, so parallel runs never collide.
    int fds[2];
    if (::pipe(fds) != 0) {
        m_failure = QStringLiteral("pipe() failed");
        return false;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);

    m_xvfb = std::make_unique<QProcess>();
    m_xvfb->setProcessChannelMode(QProcess::MergedChannels);
    m_xvfb->setStandardOutputFile(scratchFile(m_scratch, QStringLiteral("xvfb.log")));
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                   QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(m_options.width).arg(m_options.height),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    const bool started = m_xvfb->waitForStarted(10000);
    ::close(fds[1]);
    if (!started) {
        ::close(fds[0]);
        m_failure = QStringLiteral("cannot start Xvfb: %1").arg(m_xvfb->errorString());
        return false;
    }

    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && clock.elapsed() < 20000) {
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            number.append(buf, n);
        }
        if (hasExited(m_xvfb.get()))
            break;
    }
    ::close(fds[0]);
    bool ok = false;
    const int displayNumber = number.trimmed().toInt(&ok);
    if (!ok) {
        QFile log(scratchFile(m_scratch, QStringLiteral("xvfb.log")));
        log.open(QIODevice::ReadOnly);
        m_failure = QStringLiteral("Xvfb did not report a display: %1").arg(QString::fromUtf8(log.readAll()));
        return false;
    }
    m_display = QStringLiteral(":%1").arg(displayNumber);
    return true;
}

bool Desktop::startWindowManager()
{
    m_openbox = std::make_unique<QProcess>();
    QProcessEnvironment env = toolEnvironment();
    env.insert(QStringLiteral("HOME"), scratchFile(m_scratch, QStringLiteral("home")));
    m_openbox->setProcessEnvironment(env);
    m_openbox->setProcessChannelMode(QProcess::MergedChannels);
    m_openbox->setStandardOutputFile(scratchFile(m_scratch, QStringLiteral("openbox.log")));
    m_openbox->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_openbox->waitForStarted(10000)) {
        m_failure = QStringLiteral("cannot start openbox: %1").arg(m_openbox->errorString());
        return false;
    }
    // openbox sets this root property once it manages the screen.
    const bool up = waitUntil(
        [this] {
            const Result r = run(QStringLiteral("xprop"),
                                 {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            return r.ok() && r.out.contains("window id");
        },
        20000, 100);
    if (!up)
        m_failure = QStringLiteral("openbox did not take the screen");
    return up;
}

bool Desktop::startPulse()
{
    const QString runtime = scratchFile(m_scratch, QStringLiteral("run"));
    const QString socket = QDir(runtime).filePath(QStringLiteral("pulse.sock"));
    QProcessEnvironment env = toolEnvironment();
    env.insert(QStringLiteral("HOME"), scratchFile(m_scratch, QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), QDir(runtime).filePath(QStringLiteral("pulse")));
    env.remove(QStringLiteral("DISPLAY")); // no X11 bell or session modules
    m_pulse = std::make_unique<QProcess>();
    m_pulse->setProcessEnvironment(env);
    m_pulse->setProcessChannelMode(QProcess::MergedChannels);
    m_pulse->setStandardOutputFile(scratchFile(m_scratch, QStringLiteral("pulseaudio.log")));
    // -n: no default script, so only these two modules load and nothing of
    // the machine's own sound set-up is touched.
    m_pulse->start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("-L"),
                    QStringLiteral("module-null-sink sink_name=e2e rate=44100 channels=2"),
                    QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket)});
    if (!m_pulse->waitForStarted(10000)) {
        m_failure = QStringLiteral("cannot start pulseaudio: %1").arg(m_pulse->errorString());
        return false;
    }
    m_pulseSocket = socket;
    const bool up = waitUntil(
        [this] {
            return run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                                 QStringLiteral("sinks")})
                .out.contains("e2e");
        },
        20000, 100);
    if (!up) {
        m_pulseSocket.clear();
        m_failure = QStringLiteral("pulseaudio did not come up");
    }
    return up;
}

void Desktop::stopProcess(QProcess *process) const
{
    if (hasExited(process))
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

QProcessEnvironment Desktop::toolEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), scratchFile(m_scratch, QStringLiteral("client.conf")));
    if (!m_pulseSocket.isEmpty())
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_pulseSocket);
    return env;
}

QProcessEnvironment Desktop::clientEnvironment() const
{
    QProcessEnvironment env = toolEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.insert(QStringLiteral("HOME"), scratchFile(m_scratch, QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratchFile(m_scratch, QStringLiteral("run")));
    if (m_pulseSocket.isEmpty()) {
        // No server of ours: make sure nothing reaches the machine's own.
        env.insert(QStringLiteral("PULSE_SERVER"),
                   QStringLiteral("unix:") + scratchFile(m_scratch, QStringLiteral("run/none")));
    }
    return env;
}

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
        process.kill();
        process.waitForFinished(3000);
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QProcess *Desktop::start(const QString &program, const QStringList &args, const QString &workingDir,
                         const QProcessEnvironment &extra)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = clientEnvironment();
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(workingDir);
    const QString base = QStringLiteral("program%1-%2").arg(++m_started).arg(safeName(QFileInfo(program).fileName()));
    const QString out = scratchFile(m_scratch, base + QStringLiteral(".out"));
    const QString err = scratchFile(m_scratch, base + QStringLiteral(".err"));
    process->setStandardOutputFile(out);
    process->setStandardErrorFile(err);
    m_programLogs << out << err;
    process->start(program, args);
    if (!process->waitForStarted(10000))
        std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(program), qPrintable(process->errorString()));
    m_programs.push_back(std::move(process));
    return m_programs.back().get();
}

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
    args += keys.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return run(QStringLiteral("xdotool"), args).ok();
}

bool Desktop::altKey(const QString &keysym)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt"), QStringLiteral("key"),
                                           QStringLiteral("--delay"), QStringLiteral("40"), keysym,
                                           QStringLiteral("keyup"), QStringLiteral("alt")})
        .ok();
}

bool Desktop::type(const QString &text)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--clearmodifiers"),
                                           QStringLiteral("--delay"), QStringLiteral("60"), text})
        .ok();
}

bool Desktop::click(QPoint where, int button)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()),
                QStringLiteral("click"), QString::number(button)})
        .ok();
}

bool Desktop::activate(WindowId id)
{
    // The window manager may refuse the first request while it is still
    // mapping the window; ask again until it is the active one.
    return waitUntil(
        [&] {
            run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(id)}, 5000);
            return waitUntil([&] { return activeWindow() == id; }, 500);
        },
        5000, 100);
}

bool Desktop::setKeyboardLayout(const QString &layout)
{
    return run(QStringLiteral("setxkbmap"), {layout}).ok();
}

QList<WindowId> Desktop::findWindows(const QString &nameRegex, bool onlyVisible) const
{
    QStringList args{QStringLiteral("search")};
    if (onlyVisible)
        args << QStringLiteral("--onlyvisible");
    args << QStringLiteral("--name") << nameRegex;
    return parseIds(run(QStringLiteral("xdotool"), args).out, 10);
}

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

std::optional<QRect> Desktop::geometry(WindowId id) const
{
    const Result r = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    if (!r.ok())
        return std::nullopt;
    const QString text = QString::fromUtf8(r.out);
    auto field = [&](const QString &label) -> std::optional<int> {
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
    return ids.isEmpty() ? 0 : ids.first();
}

QStringList Desktop::netWmState(WindowId id) const
{
    const Result r = run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id),
                                                   QStringLiteral("-notype"), QStringLiteral("_NET_WM_STATE")});
    QStringList states;
    for (const QString &s : propertyValue(r.out).split(QLatin1Char(','), Qt::SkipEmptyParts))
        states << s.trimmed();
    return states;
}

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

bool Desktop::waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
}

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

bool Desktop::waitForExit(QProcess *process, int timeoutMs)
{
    return hasExited(process) || process->waitForFinished(timeoutMs);
}

QImage Desktop::screenshot() const
{
    const Result r = run(QStringLiteral("import"),
                         {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}, 30000);
    if (!r.ok())
        return {};
    QImage image = QImage::fromData(r.out, "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
}

bool Desktop::setBackground(const QColor &colour)
{
    return run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), colour.name()}).ok();
}

bool Desktop::isNear(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int Desktop::count(const QImage &image, const QRect &region, const QColor &colour, int tolerance)
{
    const QRect r = region.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (isNear(line[x], colour, tolerance))
                ++n;
        }
    }
    return n;
}

double Desktop::share(const QImage &image, const QRect &region, const QColor &colour, int tolerance)
{
    const QRect r = region.intersected(image.rect());
    if (r.isEmpty())
        return 0.0;
    return double(count(image, r, colour, tolerance)) / (double(r.width()) * r.height());
}

bool Desktop::startRecording(const QString &wavPath)
{
    if (!hasAudio() || m_recorder)
        return false;
    m_recorder = std::make_unique<QProcess>();
    m_recorder->setProcessEnvironment(toolEnvironment());
    m_recorder->setProcessChannelMode(QProcess::MergedChannels);
    m_recorder->setStandardOutputFile(scratchFile(m_scratch, QStringLiteral("parecord.log")));
    m_recorder->start(QStringLiteral("parecord"),
                      {QStringLiteral("--device=e2e.monitor"), QStringLiteral("--file-format=wav"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                       QStringLiteral("--channels=2"), wavPath});
    if (!m_recorder->waitForStarted(10000)) {
        m_recorder.reset();
        return false;
    }
    m_recordingPath = wavPath;
    return true;
}

bool Desktop::stopRecording()
{
    if (!m_recorder)
        return false;
    // SIGINT lets parecord write the WAV sizes before it ends.
    ::kill(static_cast<pid_t>(m_recorder->processId()), SIGINT);
    const bool ok = m_recorder->waitForFinished(5000);
    if (!ok)
        stopProcess(m_recorder.get());
    m_recorder.reset();
    return ok;
}

namespace {

// The samples of a 16-bit stereo WAV, as read by levels() and the tone
// measure. A recorder that was cut off leaves the data size unset; then the
// rest of the file is taken.
struct StereoPcm
{
    QByteArray bytes;
    qsizetype dataAt = -1;
    qsizetype frames = 0;
    int rate = 0;

    double sample(qsizetype frame, int channel) const
    {
        return qFromLittleEndian<qint16>(bytes.constData() + dataAt + frame * 4 + channel * 2) / 32768.0;
    }
    qsizetype frameAt(int ms) const { return std::clamp<qsizetype>(qsizetype(ms) * rate / 1000, 0, frames); }
};

std::optional<StereoPcm> readStereoWav(const QString &wavPath)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    StereoPcm pcm;
    pcm.bytes = file.readAll();
    const QByteArray &bytes = pcm.bytes;
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    int channels = 0;
    int bits = 0;
    qsizetype dataSize = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (id == "fmt " && at + 8 + 16 <= bytes.size()) {
            channels = qFromLittleEndian<quint16>(bytes.constData() + at + 10);
            pcm.rate = static_cast<int>(qFromLittleEndian<quint32>(bytes.constData() + at + 12));
            bits = qFromLittleEndian<quint16>(bytes.constData() + at + 22);
        } else if (id == "data") {
            pcm.dataAt = at + 8;
            dataSize = (size == 0 || size == 0xffffffffu || pcm.dataAt + qsizetype(size) > bytes.size())
                           ? bytes.size() - pcm.dataAt
                           : qsizetype(size);
            break;
        }
        at += 8 + qsizetype(size) + (size & 1);
    }
    if (pcm.dataAt < 0 || channels != 2 || bits != 16 || pcm.rate <= 0)
        return std::nullopt;
    pcm.frames = dataSize / 4;
    return pcm;
}

double toDb(double meanSquare)
{
    return meanSquare > 0 ? 10.0 * std::log10(meanSquare) : -200.0;
}

} // namespace

std::optional<Desktop::Levels> Desktop::levels(const QString &wavPath, int fromMs, int toMs)
{
    const auto pcm = readStereoWav(wavPath);
    if (!pcm)
        return std::nullopt;
    const qsizetype first = pcm->frameAt(fromMs);
    const qsizetype last = std::max(first, pcm->frameAt(toMs));
    if (last == first)
        return std::nullopt;
    double sumL = 0;
    double sumR = 0;
    for (qsizetype i = first; i < last; ++i) {
        const double l = pcm->sample(i, 0);
        const double r = pcm->sample(i, 1);
        sumL += l * l;
        sumR += r * r;
    }
    const double n = double(last - first);
    return Levels{toDb(sumL / n), toDb(sumR / n)};
}

std::optional<int> Desktop::durationMs(const QString &wavPath)
{
    const auto pcm = readStereoWav(wavPath);
    if (!pcm)
        return std::nullopt;
    return int(pcm->frames * 1000 / pcm->rate);
}

std::optional<double> Desktop::toneDb(const QString &wavPath, int channel, double hz, int fromMs, int toMs)
{
    const auto pcm = readStereoWav(wavPath);
    if (!pcm || channel < 0 || channel > 1)
        return std::nullopt;
    const qsizetype first = pcm->frameAt(fromMs);
    const qsizetype n = std::max(first, pcm->frameAt(toMs)) - first;
    if (n < 64)
        return std::nullopt;
    // Goertzel over a Hann window; the window halves a sine's amplitude,
    // which the factor 4 (instead of 2) restores.
    const double w = 2.0 * std::numbers::pi * hz / pcm->rate;
    const double coeff = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        const double s0 = pcm->sample(first + i, channel) * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double amplitude = 4.0 * std::sqrt(std::max(power, 0.0)) / double(n);
    return toDb(amplitude * amplitude / 2.0);
}

QProcessEnvironment Desktop::probeEnvironment(const QString &logPath) const
{
    QProcessEnvironment env;
    const QString pluginDir = qEnvironmentVariable("CANTORA_E2E_PROBE_DIR");
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), pluginDir);
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("cantorawindowprobe"));
    env.insert(QStringLiteral("CANTORA_E2E_PROBE_LOG"), logPath);
    return env;
}

QList<QJsonObject> Desktop::readProbe(const QString &logPath)
{
    QList<QJsonObject> records;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            records << doc.object();
    }
    return records;
}

void Desktop::step(const QString &what)
{
    m_step = what;
    ++m_steps;
    std::fprintf(stderr, "  step: %s\n", qPrintable(what));
    if (m_options.recordSteps && hasAudio()) {
        if (m_recorder)
            stopRecording();
        const QString wav = scratchFile(m_scratch, QStringLiteral("%1-%2.wav")
                                                       .arg(m_steps, 2, 10, QLatin1Char('0'))
                                                       .arg(safeName(what).left(60)));
        if (!startRecording(wav))
            std::fprintf(stderr, "  cannot record the sound of this step\n");
    }
}

QString Desktop::saveFailure(const QString &testName)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString dir = QDir(Library::buildDir())
                            .filePath(QStringLiteral("e2e-failures/%1-%2").arg(safeName(testName), stamp));
    QDir().mkpath(dir);
    const QString shot = QDir(dir).filePath(safeName(m_step.isEmpty() ? QStringLiteral("screen") : m_step)
                                            + QStringLiteral(".png"));
    const QImage image = isReady() ? screenshot() : QImage();
    if (!image.isNull())
        image.save(shot);
    if (m_recorder)
        stopRecording();
    if (!m_recordingPath.isEmpty() && QFile::exists(m_recordingPath))
        QFile::copy(m_recordingPath, QDir(dir).filePath(QFileInfo(m_recordingPath).fileName()));
    for (const QString &log : std::as_const(m_programLogs))
        QFile::copy(log, QDir(dir).filePath(QFileInfo(log).fileName()));
    for (const char *log : {"xvfb.log", "openbox.log", "pulseaudio.log"})
        QFile::copy(scratchFile(m_scratch, QString::fromLatin1(log)), QDir(dir).filePath(QString::fromLatin1(log)));
    QFile note(QDir(dir).filePath(QStringLiteral("step.txt")));
    if (note.open(QIODevice::WriteOnly))
        note.write((testName + QStringLiteral(": ") + m_step + QLatin1Char('\n')).toUtf8());
    std::fprintf(stderr, "E2E FAILED in %s at step \"%s\"\n  screenshot and logs: %s\n", qPrintable(testName),
                 qPrintable(m_step), qPrintable(dir));
    return dir;
}

// ---------------------------------------------------------------- Library

Library::Library()
{
    if (m_dir.isValid())
        QDir(m_dir.path()).mkpath(QStringLiteral("VIDEO"));
}

QString Library::file(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QString Library::binDir()
{
    return qEnvironmentVariable("CANTORA_BIN_DIR");
}

QString Library::sourceDir()
{
    return qEnvironmentVariable("CANTORA_SOURCE_DIR");
}

QString Library::buildDir()
{
    const QString dir = qEnvironmentVariable("CANTORA_E2E_BUILD_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : dir;
}

bool Library::addDemoSongs()
{
    const QString media = QDir(buildDir()).filePath(QStringLiteral("e2e-media"));
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedChannels);
    make.start(QStringLiteral("bash"),
               {QDir(sourceDir()).filePath(QStringLiteral("scripts/make-demo-media.sh")), media});
    if (!make.waitForFinished(180000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
        return false;
    const QString from = QDir(media).filePath(QStringLiteral("VIDEO"));
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = file(QStringLiteral("VIDEO/") + QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(source, target) && ok;
    }
    return ok;
}

bool Library::writeCatalogue(const QStringList &lines)
{
    QFile out(file(QStringLiteral("Songs.list")));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines)
        out.write((line + QStringLiteral("\r\n")).toUtf8());
    return out.flush();
}

QString Library::installProgram(const QString &name)
{
    return installProgram(name, binDir());
}

QString Library::installProgram(const QString &name, const QString &fromDir)
{
    const QString target = file(name);
    QFile::remove(target);
    if (!QFile::copy(QDir(fromDir).filePath(name), target))
        return {};
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return target;
}

void Desktop::keepShot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("CANTORA_E2E_SHOTS");
    if (dir.isEmpty() || image.isNull())
        return;
    QDir().mkpath(dir);
    image.save(QDir(dir).filePath(safeName(name) + QStringLiteral(".png")));
}
