// What a changed key and a changed tempo cost the processor: one audio-only
// song played by the real player component in every key from -6 to +6, then
// at every tempo from 75 to 125 %, then in another key at another tempo,
// each time from its own start to its end, with the processor time of the
// whole process taken over the play.
//
//   cantora-key-cpu [--seconds S]
//
// The song (a held chord with a soft noise under it, MP3, 8 s by default) is
// made once by ffmpeg in a temporary folder. Sound goes to ao=null, which
// keeps real time as a sound card does. The song as it is (its own key, at
// 100 %) is played before the lowest key, between -1 and +1, after the
// highest, between 95 and 105 % and at the end, and its median is the
// baseline. The last line is for the benchmark:
//
//   RESULT key_cpu_ms_per_s=... own_key_cpu_ms_per_s=... tempo_cpu_ms_per_s=... key_tempo_cpu_ms_per_s=...
//
// key_cpu_ms_per_s is the median over the twelve other keys of the processor
// milliseconds per second of song, less the same for the song as it is.
// tempo_cpu_ms_per_s is the same over the ten other tempos in the song's own
// key, and key_tempo_cpu_ms_per_s over +3 at 120 % and -3 at 80 %, each per
// second of playing (at 120 % a second plays 1.2 s of the song).
#include "BenchSupport.h"
#include "player/control/TWindowsMediaPlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <vector>

#include <sys/resource.h>

namespace {

// A held A major chord over a low A, with pink noise 20 dB under it, as a
// song's sound is both tonal and noisy.
void makeSong(const QString &path, double seconds)
{
    const QString chord = QStringLiteral(
        "0.1*(0.8*sin(2*PI*110*t)+sin(2*PI*220*t)+sin(2*PI*277.18*t)+sin(2*PI*329.63*t)"
        "+0.5*sin(2*PI*440*t)+0.5*sin(2*PI*554.37*t)+0.5*sin(2*PI*659.26*t))");
    const QString length = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("aevalsrc=exprs=%1|%1:s=44100:d=%2").arg(chord, length),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("anoisesrc=color=pink:amplitude=0.05:sample_rate=44100:duration=") + length,
                  QStringLiteral("-filter_complex"),
                  QStringLiteral("[1:a]aformat=channel_layouts=stereo[n];[0:a][n]amix=inputs=2:normalize=0[a]"),
                  QStringLiteral("-map"), QStringLiteral("[a]"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                  QStringLiteral("-b:a"), QStringLiteral("192k"), path});
    if (!ffmpeg.waitForStarted(30000))
        fail(QStringLiteral("cannot run ffmpeg: %1").arg(ffmpeg.errorString()));
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        fail(QStringLiteral("ffmpeg could not make %1: %2")
                 .arg(path, QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed()));
}

struct Play {
    int key = 0;
    int tempo = 100;
};

// Processor milliseconds per second of playing, playing the song once in
// that key at that tempo.
double play(TWindowsMediaPlayer &player, const QString &url, Play how, double seconds)
{
    player.setURL(url);
    waitFor([&] { return player.playState() == wmppsPaused && player.controls.audioTrack().number > 0; }, 10000,
            QStringLiteral("opening the song"));
    player.settings.setKey(how.key);
    player.settings.setTempo(how.tempo);
    if (player.settings.key() != how.key || player.settings.tempo() != how.tempo)
        fail(QStringLiteral("the song did not go to key %1 at %2 %").arg(how.key).arg(how.tempo));
    const double playing = seconds * 100 / how.tempo;
    const double start = processorSeconds();
    player.controls.play();
    waitFor([&] { return player.playState() == wmppsStopped; }, int(playing * 1000) + 30000,
            QStringLiteral("playing the song"));
    return (processorSeconds() - start) * 1000 / playing;
}

} // namespace

int main(int argc, char *argv[])
{
    double seconds = 8;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            fail(QStringLiteral("unknown argument %1").arg(argv[i]));
    }
    if (seconds < 1)
        fail(QStringLiteral("a song of at least a second"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString song = folder.filePath(QStringLiteral("song.mp3"));
    makeSong(song, seconds);
    const QString url = QUrl::fromLocalFile(song).toString(QUrl::FullyEncoded);

    std::vector<Play> plays;
    for (const int key : {0, -6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 0})
        plays.push_back({key, 100});
    for (const int tempo : {75, 80, 85, 90, 95, 100, 105, 110, 115, 120, 125})
        plays.push_back({0, tempo});
    plays.push_back({3, 120});
    plays.push_back({-3, 80});
    plays.push_back({0, 100});

    std::vector<double> asItIs, otherKeys, otherTempos, both;
    std::printf("processor time per second of playing a %.0f s song (ms), by key and tempo:\n", seconds);
    try {
        TWindowsMediaPlayer player(nullptr, {QStringLiteral("ao=null"), QStringLiteral("vo=null")});
        for (const Play how : plays) {
            const double cost = play(player, url, how, seconds);
            if (how.key == 0 && how.tempo == 100)
                asItIs.push_back(cost);
            else if (how.tempo == 100)
                otherKeys.push_back(cost);
            else if (how.key == 0)
                otherTempos.push_back(cost);
            else
                both.push_back(cost);
            std::printf("  %+d at %d %%: %.1f\n", how.key, how.tempo, cost);
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }
    const double own = median(asItIs);
    const double added = median(otherKeys) - own;
    const double tempoAdded = median(otherTempos) - own;
    const double bothAdded = median(both) - own;
    std::printf("a changed key adds %.1f ms of processor time per second of song (its own key: %.1f ms)\n", added,
                own);
    std::printf("a changed tempo adds %.1f ms per second of playing; a changed key and tempo together %.1f ms\n",
                tempoAdded, bothAdded);
    std::printf("RESULT key_cpu_ms_per_s=%.1f own_key_cpu_ms_per_s=%.1f tempo_cpu_ms_per_s=%.1f "
                "key_tempo_cpu_ms_per_s=%.1f\n",
                added, own, tempoAdded, bothAdded);
    std::fflush(stdout);
    // As the program itself leaves: no teardown to wait for.
    std::_Exit(0);
}
