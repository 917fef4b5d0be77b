/*
 * Runs a private pulseaudio as a child process, records its null sink with parecord, and judges
 * the growing WAV file while the recorder still writes it. The constructor returns only once the
 * sink answers or m_failure is set, so callers check isReady() first. toolEnvironment() points
 * pactl and parecord at the server's socket. waitForSound() and listen() read the whole file again
 * through recorded() on each try.
 */
#include "SoundServer.h"

#include "Harness.h"

#include <QDir>

#include <csignal>

SoundServer::SoundServer(const QString &folder, const QProcessEnvironment &environment)
    : m_folder(folder)
    , m_environment(environment)
{
    const QString runtime = QDir(m_folder).filePath(QStringLiteral("run"));
    const QString socket = QDir(runtime).filePath(QStringLiteral("pulse.sock"));
    // Only the server gets this changed copy. The tools run in m_environment with PULSE_SERVER
    // added, so they find the server by its socket and not through a runtime folder.
    QProcessEnvironment env = m_environment;
    env.insert(QStringLiteral("HOME"), QDir(m_folder).filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), QDir(runtime).filePath(QStringLiteral("pulse")));
    env.remove(QStringLiteral("DISPLAY")); // no X11 bell or session modules
    // The server stays in the foreground (--daemonize=no), so it remains this QProcess's child and
    // the destructor can end it.
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(env);
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(QDir(m_folder).filePath(QStringLiteral("pulseaudio.log")));
    // -n: no default script, so only these two modules load and nothing of
    // the machine's own sound set-up is touched.
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                     QStringLiteral("module-null-sink sink_name=e2e rate=44100 channels=2"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socket)});
    if (!m_server->waitForStarted(10000)) {
        m_failure = QStringLiteral("cannot start pulseaudio: %1").arg(m_server->errorString());
        return;
    }
    // Set before the wait below, because pactl's environment is built from it.
    m_socket = socket;
    // A started process need not accept connections yet, so pactl is asked again until it lists
    // the e2e sink.
    const bool up = waitUntil(
        [this] {
            QProcess pactl;
            pactl.setProcessEnvironment(toolEnvironment());
            pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
            return pactl.waitForFinished(15000) && pactl.readAllStandardOutput().contains("e2e");
        },
        20000, 100);
    if (!up)
        m_failure = QStringLiteral("pulseaudio did not come up");
}

SoundServer::~SoundServer()
{
    // The recorder ends first, while the server it reads from is still there.
    if (m_recorder)
        stopRecording();
    stopProcess(m_server.get());
}

void SoundServer::addClientEnvironment(QProcessEnvironment &environment) const
{
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_socket);
}

QProcessEnvironment SoundServer::toolEnvironment() const
{
    QProcessEnvironment env = m_environment;
    addClientEnvironment(env);
    return env;
}

bool SoundServer::startRecording(const QString &wavPath)
{
    // One recording at a time: a second start is refused until stopRecording() has cleared
    // m_recorder.
    if (!isReady() || m_recorder)
        return false;
    m_recorder = std::make_unique<QProcess>();
    m_recorder->setProcessEnvironment(toolEnvironment());
    m_recorder->setProcessChannelMode(QProcess::MergedChannels);
    m_recorder->setStandardOutputFile(QDir(m_folder).filePath(QStringLiteral("parecord.log")));
    m_recorder->start(QStringLiteral("parecord"),
                      {QStringLiteral("--device=e2e.monitor"), QStringLiteral("--file-format=wav"),
                       QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                       wavPath});
    // After a failed start isRecording() is false again, and m_recordingPath still names the
    // earlier recording, if there was one.
    if (!m_recorder->waitForStarted(10000)) {
        m_recorder.reset();
        return false;
    }
    m_recordingPath = wavPath;
    return true;
}

bool SoundServer::stopRecording()
{
    if (!m_recorder)
        return false;
    // SIGINT lets parecord write the WAV sizes before it ends.
    ::kill(static_cast<pid_t>(m_recorder->processId()), SIGINT);
    // A recorder that ignores SIGINT for 5 seconds is ended by stopProcess() and the result is
    // false. The path is kept either way, so recorded() still works afterwards.
    const bool ok = m_recorder->waitForFinished(5000);
    if (!ok)
        stopProcess(m_recorder.get());
    m_recorder.reset();
    return ok;
}

QStringList SoundServer::logs() const
{
    return {QDir(m_folder).filePath(QStringLiteral("pulseaudio.log"))};
}

std::optional<StereoSound> SoundServer::recorded() const
{
    // The recorder writes the WAV sizes only when it ends; until then the
    // rest of the file is taken as the sound.
    return m_recordingPath.isEmpty() ? std::nullopt : StereoSound::read(m_recordingPath);
}

bool SoundServer::waitForSound(int timeoutMs) const
{
    return waitUntil(
        [this] {
            const auto sound = recorded();
            return sound && sound->seconds() > 0;
        },
        timeoutMs);
}

QString SoundServer::listen(const Judge &judge, int timeoutMs, int notBeforeMs) const
{
    const auto before = recorded();
    // With 12.0 s recorded and notBeforeMs 500, start is 12.5. The first judgement then waits for
    // 13.5 s of recording, where to is 13.4 and from is 12.5.
    const double start = (before ? before->seconds() : 0) + notBeforeMs / 1000.0;
    // This text stands if the judge is never called.
    QString verdict = QStringLiteral("no second of sound was recorded after the change");
    waitUntil(
        [&] {
            const auto sound = recorded();
            if (!sound)
                return false;
            // The last second, less its final moment, which may not be
            // written whole yet.
            const double to = sound->seconds() - 0.1;
            const double from = to - 0.9;
            if (from < start)
                return false;
            // A bad verdict is not final: the window moves on with the recording and is judged
            // again until it passes or time runs out. The time limit is lengthened by notBeforeMs,
            // so that the skipped stretch does not use it up.
            verdict = judge(*sound, from, to);
            return verdict.isEmpty();
        },
        timeoutMs + notBeforeMs, 200);
    return verdict;
}
