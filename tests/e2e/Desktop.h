#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using WindowId = quint64;

// A private X desktop for one test program: its own Xvfb, openbox and,
// when asked for, a PulseAudio server with a null sink whose monitor can be
// recorded. Programs started through it see only this display and server.
// Everything it started is ended in its destructor.
class Desktop final
{
public:
    struct Options
    {
        bool audio = false;
        int width = 1024;
        int height = 768;
        // With audio: every step() starts a recording of its own, so that a
        // failure report holds the sound of the step that failed.
        bool recordSteps = false;
    };

    explicit Desktop(Options options);
    Desktop();
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool isReady() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    QString display() const { return m_display; }
    bool hasAudio() const { return !m_pulseSocket.isEmpty(); }
    QSize screenSize() const { return {m_options.width, m_options.height}; }

    // The environment for a program on this desktop: DISPLAY, the xcb
    // platform (CTest sets offscreen for the harness itself), the private
    // sound server and runtime folders.
    QProcessEnvironment clientEnvironment() const;

    struct Result
    {
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        bool ok() const { return finished && exitCode == 0; }
    };
    // Runs a helper tool (xdotool, xprop, ...) on this desktop to its end.
    Result run(const QString &program, const QStringList &args, int timeoutMs = 15000) const;

    // Starts a program on this desktop. Its output goes to files kept for
    // the failure report. The Desktop owns the process and ends it in
    // stopAll() or its destructor.
    QProcess *start(const QString &program, const QStringList &args, const QString &workingDir,
                    const QProcessEnvironment &extra = {});
    void stopAll();

    // Input, through XTEST as a person's keyboard and mouse would give it.
    bool key(const QString &keys);
    // Alt held down over the press and release of one key, as a person
    // types an Alt command (xdotool's "alt+x" lets Alt go first).
    bool altKey(const QString &keysym);
    bool type(const QString &text);
    bool click(QPoint where, int button = 1);
    bool activate(WindowId id);
    bool setKeyboardLayout(const QString &layout);

    // Windows.
    QList<WindowId> findWindows(const QString &nameRegex, bool onlyVisible = true) const;
    QList<WindowId> windowsOfProcess(qint64 pid, bool onlyVisible = true) const;
    QString windowName(WindowId id) const;
    std::optional<QRect> geometry(WindowId id) const;
    QList<WindowId> stackingOrder() const; // bottom to top, managed windows only
    WindowId activeWindow() const;
    QStringList netWmState(WindowId id) const;
    std::optional<WindowId> transientFor(WindowId id) const;

    // Waits, polling, until condition holds; false on timeout.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs, int pollMs = 50);
    // The first visible window whose name matches, or 0 on timeout.
    WindowId waitForWindow(const QString &nameRegex, int timeoutMs = 20000) const;
    bool waitForNoWindow(const QString &nameRegex, int timeoutMs = 20000) const;
    // Waits for the process to end; false on timeout.
    static bool waitForExit(QProcess *process, int timeoutMs);

    // The screen.
    QImage screenshot() const;
    bool setBackground(const QColor &colour);
    static bool isNear(QRgb pixel, const QColor &colour, int tolerance);
    // Share of the region's pixels within tolerance of colour (0..1).
    static double share(const QImage &image, const QRect &region, const QColor &colour, int tolerance);
    static int count(const QImage &image, const QRect &region, const QColor &colour, int tolerance);

    // Audio: records the null sink's monitor to a WAV file.
    bool startRecording(const QString &wavPath);
    bool stopRecording();
    QString recordingPath() const { return m_recordingPath; }
    struct Levels
    {
        double leftDb = -200;
        double rightDb = -200;
    };
    // RMS levels of each channel in dBFS over [fromMs, toMs) of a 16-bit
    // stereo WAV; nullopt when the file cannot be read.
    static std::optional<Levels> levels(const QString &wavPath, int fromMs, int toMs);
    // Length of a 16-bit stereo WAV in milliseconds.
    static std::optional<int> durationMs(const QString &wavPath);
    // Level in dBFS of one frequency in one channel (0 left, 1 right) over
    // [fromMs, toMs): a sine of that frequency alone reads as its RMS level.
    static std::optional<double> toneDb(const QString &wavPath, int channel, double hz, int fromMs, int toMs);

    // The window probe: a Qt plugin loaded into a program started with
    // probeEnvironment() that logs its top-level windows (title, class,
    // shown or not, label and message texts, widget classes) as JSON lines.
    // It only watches; the program behaves as it would without it.
    QProcessEnvironment probeEnvironment(const QString &logPath) const;
    static QList<QJsonObject> readProbe(const QString &logPath);

    // Steps: each test names what it is doing, so that a failure says where.
    void step(const QString &what);
    QString currentStep() const { return m_step; }
    // Saves a screenshot, the recording and the started programs' output to
    // a folder under the build tree, prints it with the failed step, and
    // returns the folder.
    QString saveFailure(const QString &testName);
    QString scratchDir() const { return m_scratch.path(); }
    // Keeps a picture of a moment when CANTORA_E2E_SHOTS names a folder
    // (for looking at by eye, and for the README); does nothing otherwise.
    static void keepShot(const QImage &image, const QString &name);

private:
    bool startX();
    bool startWindowManager();
    bool startPulse();
    void stopProcess(QProcess *process) const;
    QProcessEnvironment toolEnvironment() const;

    Options m_options;
    QTemporaryDir m_scratch;
    QString m_failure;
    QString m_display;
    QString m_pulseSocket;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_openbox;
    std::unique_ptr<QProcess> m_pulse;
    std::unique_ptr<QProcess> m_recorder;
    QString m_recordingPath;
    std::vector<std::unique_ptr<QProcess>> m_programs;
    QStringList m_programLogs;
    QString m_step;
    int m_steps = 0;
    int m_started = 0;
};

// A fresh library folder as a user keeps one: a VIDEO folder, Songs.list and
// the player copied in, so that the program folder is the library too.
class Library final
{
public:
    Library();
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString &relative) const;

    // Copies the demo songs (made once per build tree) into VIDEO.
    bool addDemoSongs();
    // Writes Songs.list with these lines, each ended by CR LF.
    bool writeCatalogue(const QStringList &lines);
    // Copies a built program (from CANTORA_BIN_DIR) into the folder and
    // returns its path there.
    QString installProgram(const QString &name);
    QString installProgram(const QString &name, const QString &fromDir);

    static QString binDir();
    static QString sourceDir();
    // The build-tree folder that holds generated media and failure reports.
    static QString buildDir();

private:
    QTemporaryDir m_dir;
};
