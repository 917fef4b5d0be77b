// What MIDI karaoke songs cost: the SoundFont's memory, the time from the
// play command to the first sound, and the processor time per second of
// song of the synthesis (through the real player component and mpv) and of
// the lyric sweep (drawn at 60 frames a second, 1280x720).
//
//   cantora-midi-cost [--seconds S]
//
// The song is made here: a band of six channels (chords, bass, strings,
// melody, drums) with words on every beat, S seconds long (30 by default).
// Sound goes to ao=null, which keeps real time as a sound card does. The
// last line is for the benchmark:
//
//   RESULT midi_cpu_ms_per_s=... midi_start_ms=... midi_rss_mib=...
//
// midi_cpu_ms_per_s is the player process's processor milliseconds per
// second of song while it plays, plus the sweep's drawing per second;
// midi_start_ms the median of five starts from the play command to mpv's
// first sound position past zero; midi_rss_mib the resident memory that
// taking the first synthesiser (loading the SoundFont) adds.
#include "BenchSupport.h"
#include "MidiSongs.h"

#include "player/control/TWindowsMediaPlayer.h"
#include "player/midi/SoundFont.h"
#include "player/midi/SongLyrics.h"
#include "player/screen/LyricSweep.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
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

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no /proc/self/status"));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    fail(QStringLiteral("no VmRSS"));
}

// A band's song with words on every beat, as a .kar.
QByteArray bandSong(double seconds)
{
    MidiSongs::Song song;
    song.programs = {{0, 73}, {1, 0}, {2, 33}, {3, 48}, {4, 25}, {9, 0}};
    static const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    for (double beat = 0, bar = 0; beat < seconds; beat += 0.5, bar = std::floor(beat / 2)) {
        const int *chord = chords[int(bar) % 4];
        for (int i = 0; i < 3; ++i) {
            song.notes.append({beat, 0.45, 1, chord[i], 70});
            song.notes.append({beat, 0.45, 4, chord[i] - 12, 60});
        }
        song.notes.append({beat, 0.45, 2, chord[0] - 24, 90});
        song.notes.append({beat, 0.5, 3, chord[2] + 12, 50});
        song.notes.append({beat, 0.4, 0, chord[int(beat * 2) % 3] + 12, 100});
        song.notes.append({beat, 0.1, 9, 36, 100});
        song.notes.append({beat + 0.25, 0.1, 9, 42, 70});
        const QByteArray start = int(beat * 2) % 8 == 0 ? QByteArray("/") : QByteArray();
        song.texts.append({beat, 1, start + QStringLiteral("ลา").toUtf8(), 2});
    }
    song.texts.prepend({0, 1, "@KMIDI KARAOKE FILE", 2});
    return MidiSongs::midiFile(song);
}

} // namespace

int main(int argc, char *argv[])
{
    double seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            fail(QStringLiteral("unknown argument %1").arg(argv[i]));
    }
    if (seconds < 5)
        fail(QStringLiteral("a song of at least five seconds"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("band.kar"));
    QFile file(path);
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bandSong(seconds)) < 0)
        fail(QStringLiteral("cannot write the song"));
    file.close();
    const QString url = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);

    const double before = residentMiB();
    SoundFont::shared().take();
    const double rss = residentMiB() - before;
    std::printf("the SoundFont (%s) adds %.1f MiB\n", qPrintable(SoundFont::shared().file()), rss);

    double playing = 0;
    std::vector<double> starts;
    try {
        TWindowsMediaPlayer player(nullptr, {QStringLiteral("ao=null"), QStringLiteral("vo=null")});
        for (int i = 0; i < 5; ++i) {
            player.setURL(url);
            waitFor([&] { return player.playState() == wmppsPaused; }, 10000, QStringLiteral("opening the song"), 50);
            player.controls.stop();
            waitFor([&] { return player.playState() == wmppsStopped; }, 10000, QStringLiteral("stopping"), 50);
            QElapsedTimer clock;
            clock.start();
            player.controls.play();
            waitFor([&] { return player.soundPosition() > 0; }, 10000, QStringLiteral("the first sound"), 1);
            starts.push_back(double(clock.nsecsElapsed()) / 1e6);
            player.controls.stop();
            waitFor([&] { return player.playState() == wmppsStopped; }, 10000, QStringLiteral("stopping"), 50);
        }
        player.setURL(url);
        waitFor([&] { return player.playState() == wmppsPaused; }, 10000, QStringLiteral("opening the song"), 50);
        const double start = processorSeconds();
        player.controls.play();
        waitFor([&] { return player.playState() == wmppsStopped; }, int(seconds * 1000) + 30000,
                QStringLiteral("playing the song"), 50);
        playing = (processorSeconds() - start) * 1000 / (seconds + 2);
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }

    // The sweep, drawn as the room sees it for ten seconds of the song.
    LyricSweep sweep;
    sweep.setTimeline(SongLyrics::forPath(path));
    QImage picture(1280, 720, QImage::Format_RGB32);
    const double drawStart = processorSeconds();
    for (int frame = 0; frame < 600; ++frame) {
        picture.fill(Qt::black);
        QPainter painter(&picture);
        sweep.paint(painter, picture.size(), 2.0 + frame / 60.0);
    }
    const double sweepCost = (processorSeconds() - drawStart) * 1000 / 10;

    const double start = median(starts);
    std::printf("synthesis and playing: %.1f ms a second; the sweep at 60 frames a second: %.1f ms a second\n",
                playing, sweepCost);
    std::printf("from the play command to the first sound: %.0f ms (median of %zu)\n", start, starts.size());
    std::printf("RESULT midi_cpu_ms_per_s=%.1f midi_start_ms=%.0f midi_rss_mib=%.1f\n", playing + sweepCost, start, rss);
    return 0;
}
