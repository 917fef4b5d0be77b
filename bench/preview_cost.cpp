// What the live preview costs: while the picture is on the second screen,
// how many copies a second reach the preview on the host's screen, and how
// much processor time the preview adds to the player.
//
//   cantora-preview-cost
//
// It makes two songs with ffmpeg, 1280x720 and 10 s: one at 30 fps, one
// at 1 fps. It starts its own Xorg with two screens (the real-display
// suite's Desktop, twoScreens) and openbox, and runs itself on that
// display twice, the player component playing a song round and round, full
// size on the second screen, as Cantora's picture does after Alt+M:
// - with the 30 fps song and the preview shown for 8 s, counting the
//   copies that the preview showed (preview_fps);
// - with the 1 fps song, whose picture is drawn again ten times a second
//   whether the preview is on or off, in six rounds of 4 s off then 4 s
//   on, taking the process's processor time (all its threads: mpv's and
//   the software GL's too). The preview's cost is on less off; a song that
//   hardly decodes keeps the machine's noise out of it, as a 30 fps song's
//   frames, dropped or not as the machine's other work comes and goes, do
//   not (there the rounds differ by 100 ms a second and more).
// The last line:
//
//   RESULT preview_fps=... preview_cpu_ms_per_s=... preview_cpu_error_ms_per_s=... player_cpu_ms_per_s=...
//
// preview_cpu_ms_per_s is the mean over the rounds of the processor time a
// second with the preview on less that with it off, and
// preview_cpu_error_ms_per_s that mean's standard error;
// player_cpu_ms_per_s, the still song's player with the preview off.
#include "BenchSupport.h"
#include "Desktop.h"
#include "player/control/PicturePreview.h"
#include "player/control/TWindowsMediaPlayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <vector>

namespace {

constexpr int PhaseMs = 4000;
// Off and on in turns, so that the machine's other work falls on both alike.
constexpr int Rounds = 6;

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's processor time, all threads, in ms.
double cpuMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

void makeSong(const QString &folder, const QString &name, int fps)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1280x720:rate=%1").arg(fps),
                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "10", "-c:v", "libx264",
                  "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                  QDir(folder).filePath(name)});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        fail(QStringLiteral("ffmpeg could not make the song"));
}

// On the private display: the picture on the second screen, the preview
// on the first. With still, the cost in turns; else the copies a second.
int play(int argc, char *argv[], const QString &song, bool still)
{
    QApplication app(argc, argv);
    try {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2)
            fail(QStringLiteral("one screen only"));
        TWindowsMediaPlayer player(nullptr, {QStringLiteral("loop-file=inf"), QStringLiteral("ao=null")});
        player.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        player.setGeometry(screens[1]->geometry());
        player.show();
        PicturePreview preview(player);
        player.currentPlaylist.appendItem(player.mediaCollection.add(QUrl::fromLocalFile(song).toString()));
        player.controls.play();
        runFor(3000);
        if (player.playState() != wmppsPlaying)
            fail(QStringLiteral("the song does not play"));
        if (!still) {
            preview.setShown(true);
            runFor(1000);
            const qint64 before = preview.framesShown();
            QElapsedTimer wall;
            wall.start();
            runFor(2 * PhaseMs);
            std::printf("FPS %.2f\n", double(preview.framesShown() - before) * 1000.0 / double(wall.elapsed()));
            std::fflush(stdout);
            preview.setShown(false);
            return 0;
        }
        // The picture drawn ten times a second both ways, as a video would
        // have it drawn, so that only the copies differ.
        QTimer redraw;
        QObject::connect(&redraw, &QTimer::timeout, &player, qOverload<>(&QWidget::update));
        redraw.start(100);
        double offMs = 0;
        std::vector<double> differences;
        for (int round = 0; round < Rounds; ++round) {
            double off = 0;
            for (const bool on : {false, true}) {
                preview.setShown(on);
                // The window settles before the phase is timed.
                runFor(500);
                const double before = cpuMs();
                QElapsedTimer wall;
                wall.start();
                runFor(PhaseMs);
                const double used = (cpuMs() - before) * 1000.0 / double(wall.elapsed());
                if (on) {
                    differences.push_back(used - off);
                } else {
                    off = used;
                    offMs += used / Rounds;
                }
                std::fprintf(stderr, "  preview %s: %.0f ms of processor a second\n", on ? "on " : "off", used);
            }
        }
        double mean = 0;
        for (const double d : differences)
            mean += d / Rounds;
        double variance = 0;
        for (const double d : differences)
            variance += (d - mean) * (d - mean) / (Rounds - 1);
        std::printf("COST %.1f %.1f %.1f\n", mean, std::sqrt(variance / Rounds), offMs);
        std::fflush(stdout);
        preview.setShown(false);
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }
    return 0;
}

// The child's last line, split, or a failure.
QList<QByteArray> runChild(const Desktop &desktop, const QString &song, const char *mode, const char *word,
                           qsizetype figures)
{
    QProcess child;
    child.setProcessEnvironment(desktop.clientEnvironment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(mode), song});
    if (!child.waitForFinished(180000) || child.exitCode() != 0)
        fail(QStringLiteral("the player did not finish"));
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> last = out.isEmpty() ? QList<QByteArray>() : out.last().split(' ');
    if (last.size() != figures + 1 || last[0] != word)
        fail(QStringLiteral("the player said nothing useful"));
    return last;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && (qstrcmp(argv[1], "--fps") == 0 || qstrcmp(argv[1], "--cost") == 0))
        return play(argc, argv, QString::fromLocal8Bit(argv[2]), qstrcmp(argv[1], "--cost") == 0);
    if (argc != 1)
        fail(QStringLiteral("usage: cantora-preview-cost"));

    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("cannot make a temporary folder"));
    makeSong(folder.path(), QStringLiteral("moving.mp4"), 30);
    makeSong(folder.path(), QStringLiteral("still.mp4"), 1);

    Desktop desktop(Desktop::Options{.width = 1280, .height = 720, .twoScreens = true});
    if (!desktop.isReady())
        fail(desktop.failure());
    const QList<QByteArray> fps = runChild(desktop, folder.filePath(QStringLiteral("moving.mp4")), "--fps", "FPS", 1);
    const QList<QByteArray> cost = runChild(desktop, folder.filePath(QStringLiteral("still.mp4")), "--cost", "COST", 3);
    std::printf("1280x720 songs on the second screen of two, the preview on the first; %d s each way for its cost\n",
                Rounds * PhaseMs / 1000);
    std::printf("RESULT preview_fps=%s preview_cpu_ms_per_s=%s preview_cpu_error_ms_per_s=%s player_cpu_ms_per_s=%s\n",
                fps[1].constData(), cost[1].constData(), cost[2].constData(), cost[3].constData());
    std::fflush(stdout);
    return 0;
}
