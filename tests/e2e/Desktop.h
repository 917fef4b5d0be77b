#pragma once

#include "Harness.h"
#include "SoundServer.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

using WindowId = quint64;

// A private X desktop for one test program: its own X server (Xvfb, or
// Xorg's dummy driver for two screens), openbox and,
// when asked for, a sound server (SoundServer). Programs started through it
// see only this display and server. It names each step of a test, and on a
// failure keeps the screen, the sound and every log. Everything it started
// is ended in its destructor.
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
        // Two screens side by side, each width x height (a mode that the
        // dummy driver knows, such as 1280x720): Xorg with the dummy
        // driver in place of Xvfb, whose one output cannot be split. The
        // second screen, right of the first, is plugged in at the start.
        bool twoScreens = false;
    };

    explicit Desktop(Options options);
    Desktop();
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool isReady() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    QString display() const { return m_display; }
    QSize screenSize() const { return {m_options.width, m_options.height}; }
    // The second screen's place, right of the first (twoScreens).
    QRect secondScreen() const { return {QPoint(m_options.width, 0), screenSize()}; }
    // Plugs the second screen in, or pulls it out (twoScreens), as a cable
    // would: the X server's RandR output gets its mode or loses it.
    bool plugSecondScreen(bool in);
    // The sound server, or null without audio.
    SoundServer *sound() const { return m_sound.get(); }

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
    bool movePointer(QPoint where);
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
    // The first visible window whose name matches, or 0 on timeout.
    WindowId waitForWindow(const QString &nameRegex, int timeoutMs = 20000) const;
    bool waitForNoWindow(const QString &nameRegex, int timeoutMs = 20000) const;

    // The screen (read it with Screen::).
    QImage screenshot() const;
    bool setBackground(const QColor &colour);

    // Steps: each test names what it is doing, so that a failure says where.
    void step(const QString &what);
    QString currentStep() const { return m_step; }
    // Saves a screenshot, the recording and the started programs' output to
    // a folder under the build tree, prints it with the failed step, and
    // returns the folder.
    QString saveFailure(const QString &testName);
    QString scratchDir() const { return m_scratch.path(); }

private:
    bool startX();
    // The X server's arguments: Xvfb's, or Xorg's with its dummy
    // configuration written to the scratch folder.
    QStringList xServerArguments(QString *program);
    bool setUpScreens();
    bool startWindowManager();
    QProcessEnvironment toolEnvironment() const;
    QString scratchFile(const QString &name) const;

    Options m_options;
    QTemporaryDir m_scratch;
    QString m_failure;
    QString m_display;
    std::unique_ptr<QProcess> m_xvfb; // or Xorg
    std::unique_ptr<QProcess> m_openbox;
    std::unique_ptr<SoundServer> m_sound;
    std::vector<std::unique_ptr<QProcess>> m_programs;
    QStringList m_programLogs;
    QString m_step;
    int m_steps = 0;
    int m_started = 0;
};
