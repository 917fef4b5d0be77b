// The gap between queued songs: from one song's last picture (and sound) to
// the next one's first, on a real display and a real sound server.
//
//   cantora-song-gap
//
// It makes 7 songs of 3 s with ffmpeg (1080p H.264 and AAC; a colour and a
// tone of their own), starts its own Xvfb, openbox and PulseAudio server with
// a null sink (the real-display suite's Desktop), records the sink, and runs
// itself on that display with --play, which plays the songs back to back
// in 960x540 windows, three turns each, the first a warm-up that does not
// count: first through the player component (TWindowsMediaPlayer), then
// through a bare mpv client on mpv's own playlist drawing the same way
// (GapBaseline). Pictures are timed as they
// show (GapPictureLog), sound from the recording (soundGaps). The last line:
//
//   RESULT gap_picture_ms=... gap_sound_ms=... gap_picture_ratio=... gap_sound_ratio=... ...
#include "BenchSupport.h"
#include "Desktop.h"
#include "GapBaseline.h"
#include "GapPicture.h"
#include "GapSongs.h"
#include "GapSound.h"
#include "SoundAnalysis.h"
#include "player/control/TWindowsMediaPlayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Serves events until done() holds; fails after timeoutMs.
void serveUntil(const std::function<bool()> &done, int timeoutMs, const char *what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            fail(QStringLiteral("timed out: %1").arg(QLatin1String(what)));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void pause(int ms)
{
    QElapsedTimer timer;
    timer.start();
    serveUntil([&] { return timer.elapsed() >= ms; }, ms + 1000, "a pause");
}

constexpr int PlayTimeoutMs = int(GapSongCount * (GapSongSeconds + 5) * 1000);
// Turns that each player takes and that count.
constexpr int Rounds = 2;
// Turns before those, that count for neither: the first turn after the
// display and the sound server start was three to six times slower, in
// picture and sound, for whichever player took it.
constexpr int WarmUpRounds = 1;
constexpr int AllRounds = WarmUpRounds + Rounds;

void printPictures(const char *who, const GapPictureLog &log)
{
    std::printf("PICTURE %s", who);
    for (double gap : pictureGaps(log.pictures()))
        std::printf(" %.1f", gap);
    std::printf("\n");
    std::fflush(stdout);
}

void playOurs(const QString &folder, bool counts)
{
    TWindowsMediaPlayer player;
    player.resize(960, 540);
    player.show();
    GapPictureLog log(player);
    pause(1000);
    for (int i = 0; i < GapSongCount; ++i)
        player.currentPlaylist.appendItem(
            player.mediaCollection.add(QUrl::fromLocalFile(gapSongPath(folder, i)).toString(QUrl::FullyEncoded)));
    player.controls.play();
    serveUntil([&] { return log.hasSeen(GapSongCount - 1) && player.playState() == wmppsStopped; }, PlayTimeoutMs,
               "the player component's songs");
    if (counts)
        printPictures("ours", log);
}

void playBaseline(const QString &folder, bool counts)
{
    GapBaseline baseline;
    baseline.resize(960, 540);
    baseline.show();
    GapPictureLog log(baseline);
    bool idle = false;
    QObject::connect(&baseline.mpv(), &MpvController::idle, [&] { idle = true; });
    pause(1000);
    for (int i = 0; i < GapSongCount; ++i)
        baseline.mpv().command({QStringLiteral("loadfile"), gapSongPath(folder, i), QStringLiteral("append")});
    idle = false;
    baseline.mpv().set(Mpv::PlaylistPos, 0);
    serveUntil([&] { return log.hasSeen(GapSongCount - 1) && idle; }, PlayTimeoutMs, "the baseline's songs");
    if (counts)
        printPictures("baseline", log);
}

// On the private display: both players, one after the other.
int play(int argc, char *argv[], const QString &folder)
{
    QApplication app(argc, argv);
    try {
        // Taken in turns, so that other work on a shared machine weighs on
        // both alike.
        for (int round = 0; round < AllRounds; ++round) {
            playOurs(folder, round >= WarmUpRounds);
            pause(1500);
            playBaseline(folder, round >= WarmUpRounds);
            pause(1500);
        }
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }
    std::_Exit(0);
}

std::vector<double> numbers(const QString &line)
{
    std::vector<double> values;
    for (const QString &word : line.split(u' ', Qt::SkipEmptyParts).mid(2))
        values.push_back(word.toDouble());
    return values;
}

void printList(const char *what, const std::vector<double> &values)
{
    std::printf("  %-20s", what);
    for (double v : values)
        std::printf(" %6.1f", v);
    std::printf("   median %.1f\n", median(values));
}

QString ratio(double ours, double baseline)
{
    return baseline > 0 ? QString::number(ours / baseline, 'f', 2) : QStringLiteral("n/a");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--play") == 0)
        return play(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc != 1)
        fail(QStringLiteral("takes no arguments"));

    QCoreApplication app(argc, argv);
    QTemporaryDir songs;
    if (!songs.isValid())
        fail(QStringLiteral("cannot make a temporary folder"));
    const QString made = makeGapSongs(songs.path());
    if (!made.isEmpty())
        fail(made);

    Desktop desktop(Desktop::Options{true, 1280, 720, false});
    if (!desktop.isReady())
        fail(desktop.failure());
    const QString wav = QDir(songs.path()).filePath(QStringLiteral("sound.wav"));
    if (!desktop.sound()->startRecording(wav) || !desktop.sound()->waitForSound(10000))
        fail(QStringLiteral("cannot record the sound server"));

    QProcess child;
    child.setProcessEnvironment(desktop.clientEnvironment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play"), songs.path()});
    if (!child.waitForFinished(2 * AllRounds * PlayTimeoutMs + 30000) || child.exitCode() != 0)
        fail(QStringLiteral("the players did not play the songs through"));
    desktop.sound()->stopRecording();

    std::vector<double> picture[2];
    for (const QString &line : QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n')) {
        const int who = line.startsWith(QLatin1String("PICTURE ours"))       ? 0
                        : line.startsWith(QLatin1String("PICTURE baseline")) ? 1
                                                                              : -1;
        if (who >= 0) {
            const std::vector<double> gaps = numbers(line);
            picture[who].insert(picture[who].end(), gaps.begin(), gaps.end());
        }
    }
    const auto sound = StereoSound::read(wav);
    if (!sound)
        fail(QStringLiteral("cannot read the recording"));
    std::vector<std::vector<double>> heard = soundGaps(*sound);
    // Each player's run of songs is the last one that holds every change.
    heard.erase(std::remove_if(heard.begin(), heard.end(), [](const auto &gaps) { return gaps.size() + 1 < GapSongCount; }),
                heard.end());
    if (heard.size() != 2 * AllRounds || picture[0].empty() || picture[1].empty())
        fail(QStringLiteral("not every song change was seen and heard (%1 runs heard)").arg(heard.size()));
    heard.erase(heard.begin(), heard.begin() + 2 * WarmUpRounds);
    // The runs came in turns: ours, then the baseline's.
    std::vector<double> heardBy[2];
    for (size_t run = 0; run < heard.size(); ++run)
        heardBy[run % 2].insert(heardBy[run % 2].end(), heard[run].begin(), heard[run].end());

    std::printf("%d changes a turn, %d turns each, between songs of %.0f s, 1080p H.264 at %d fps and AAC, in 960x540 windows (ms):\n",
                GapSongCount - 1, Rounds, GapSongSeconds, GapFramesPerSecond);
    printList("picture, ours", picture[0]);
    printList("picture, baseline", picture[1]);
    printList("sound, ours", heardBy[0]);
    printList("sound, baseline", heardBy[1]);
    const double pictureOurs = median(picture[0]);
    const double pictureBase = median(picture[1]);
    const double soundOurs = median(heardBy[0]);
    const double soundBase = median(heardBy[1]);
    std::printf("RESULT gap_picture_ms=%.1f gap_sound_ms=%.1f gap_picture_ratio=%s gap_sound_ratio=%s "
                "gap_picture_baseline_ms=%.1f gap_sound_baseline_ms=%.1f\n",
                pictureOurs, soundOurs, qPrintable(ratio(pictureOurs, pictureBase)),
                qPrintable(ratio(soundOurs, soundBase)), pictureBase, soundBase);
    std::fflush(stdout);
    return 0;
}
