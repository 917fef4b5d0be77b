// Songs played back to back by the real player component, with the resident
// memory taken as each one starts: does it settle, and where?
//
//   cantora-soak [--songs N] [--seconds S] [--size WxH] [--fps N] [--suffix mp4|avi]
//                [--show] [--trim] [--arena-max N] [--arena-max-at-player N] [--mmap-threshold BYTES]
//                [mpv option=value ...]
//
// The songs (100 of half a second, 1280x720 by default) are made once by
// ffmpeg in a temporary folder: one short video with a stereo tone, copied
// under as many names. Sound goes to ao=null (timed, like a sound card) and,
// unless --show, the picture to vo=null; --show draws it through the render
// API in a shown window, which needs a display with OpenGL (Xvfb will do).
// Any other argument goes to the player as an extra option. --trim,
// --arena-max and --mmap-threshold try the C library's allocator settings
// (malloc_trim(0) as each song starts; mallopt before any thread exists);
// --arena-max-at-player sets the arena limit only just before the player
// is made.
// Beside the resident memory it prints what glibc's allocator holds, in use
// and free. The last line is for the benchmark (KiB; the peak is VmHWM, or
// the most that the 10 ms polls saw where that is higher):
//
//   SOAK songs=100 idle_kib=... start1_kib=... start10_kib=... start_last_kib=... growth_kib=... peak_kib=...
#include "BenchSupport.h"
#include "player/control/TWindowsMediaPlayer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace {

struct Memory {
    long rssKiB = -1; // resident now
    long hwmKiB = -1; // the most ever resident
};

// The kernel's own count, in KiB.
Memory memory()
{
    Memory m;
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return m;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            m.rssKiB = std::strtol(line + 6, nullptr, 10);
        else if (std::strncmp(line, "VmHWM:", 6) == 0)
            m.hwmKiB = std::strtol(line + 6, nullptr, 10);
    }
    std::fclose(status);
    return m;
}

double mib(long kib)
{
    return double(kib) / 1024;
}

// What glibc's allocator holds, over all its arenas.
struct Heap {
    long inUseKiB = 0;    // handed out, from the arenas
    long freeKiB = 0;     // free but kept in the arenas
    long mappedKiB = 0;   // handed out in blocks of their own (mmap)
    int arenas = 0;
};

Heap heap()
{
    const struct mallinfo2 info = mallinfo2();
    Heap h{long(info.uordblks / 1024), long(info.fordblks / 1024), long(info.hblkhd / 1024), 0};
    // malloc_info lists one <heap nr=...> per arena.
    char *text = nullptr;
    size_t size = 0;
    if (std::FILE *out = open_memstream(&text, &size)) {
        malloc_info(0, out);
        std::fclose(out);
        for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
            ++h.arenas;
        std::free(text);
    }
    return h;
}

struct Settings {
    int songs = 100;
    double seconds = 0.5;
    // A karaoke video's size, so that the decoder's frame pools are a real song's.
    int width = 1280;
    int height = 720;
    int framesPerSecond = 25;
    QString suffix = QStringLiteral("mp4");
    bool show = false;
    bool trim = false;
    int arenaMax = 0;
    int arenaMaxAtPlayer = 0;
    long mmapThreshold = 0;
    QStringList mpvOptions;
};

Settings parse(int argc, char *argv[])
{
    Settings s;
    auto value = [&](int &i) {
        if (i + 1 >= argc)
            fail(QStringLiteral("%1 needs a value").arg(argv[i]));
        return QString::fromLocal8Bit(argv[++i]);
    };
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--songs"))
            s.songs = value(i).toInt();
        else if (arg == QLatin1String("--seconds"))
            s.seconds = value(i).toDouble();
        else if (arg == QLatin1String("--size")) {
            const QStringList wh = value(i).split(u'x');
            if (wh.size() != 2)
                fail(QStringLiteral("--size takes WxH"));
            s.width = wh[0].toInt();
            s.height = wh[1].toInt();
        } else if (arg == QLatin1String("--fps"))
            s.framesPerSecond = value(i).toInt();
        else if (arg == QLatin1String("--suffix"))
            s.suffix = value(i);
        else if (arg == QLatin1String("--show"))
            s.show = true;
        else if (arg == QLatin1String("--trim"))
            s.trim = true;
        else if (arg == QLatin1String("--arena-max"))
            s.arenaMax = value(i).toInt();
        else if (arg == QLatin1String("--arena-max-at-player"))
            s.arenaMaxAtPlayer = value(i).toInt();
        else if (arg == QLatin1String("--mmap-threshold"))
            s.mmapThreshold = value(i).toLong();
        else if (arg.startsWith(QLatin1String("--")))
            fail(QStringLiteral("unknown argument %1").arg(arg));
        else
            s.mpvOptions << arg;
    }
    if (s.songs < 10 || s.seconds <= 0 || s.width < 16 || s.height < 16 || s.framesPerSecond < 1)
        fail(QStringLiteral("at least 10 songs, and a positive length, size and frame rate"));
    return s;
}

// One short song, as a library's files come: H.264 and AAC in .mp4, or
// MPEG-4 and MP3 in .avi; a colour and a tone of its own on each channel.
void makeSong(const Settings &s, const QString &path)
{
    const bool avi = s.suffix == QLatin1String("avi");
    const QString seconds = QString::number(s.seconds);
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=s=%1x%2:r=%3:d=%4").arg(s.width).arg(s.height).arg(s.framesPerSecond).arg(seconds),
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + seconds,
                     QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=660:sample_rate=44100:duration=") + seconds,
                     QStringLiteral("-filter_complex"),
                     QStringLiteral("[1:a][2:a]join=inputs=2:channel_layout=stereo[a]"),
                     QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("[a]")};
    if (avi)
        args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-q:v") << QStringLiteral("4")
             << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("veryfast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
             << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << QStringLiteral("-b:a") << QStringLiteral("96k") << QStringLiteral("-shortest") << path;

    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForStarted(30000))
        fail(QStringLiteral("cannot run ffmpeg: %1").arg(ffmpeg.errorString()));
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        fail(QStringLiteral("ffmpeg could not make %1: %2")
                 .arg(path, QString::fromLocal8Bit(ffmpeg.readAllStandardError()).trimmed()));
}

} // namespace

int main(int argc, char *argv[])
{
    const Settings s = parse(argc, argv);
    // Before the first thread exists, so that every arena obeys them.
    if (s.arenaMax > 0)
        mallopt(M_ARENA_MAX, s.arenaMax);
    if (s.mmapThreshold > 0)
        mallopt(M_MMAP_THRESHOLD, int(s.mmapThreshold));
    if (!s.show && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString first = folder.filePath(QStringLiteral("song-001.") + s.suffix);
    makeSong(s, first);
    QStringList urls;
    for (int song = 1; song <= s.songs; ++song) {
        const QString path = folder.filePath(QStringLiteral("song-%1.").arg(song, 3, 10, QChar(u'0')) + s.suffix);
        if (song > 1 && !QFile::copy(first, path))
            fail(QStringLiteral("cannot copy to %1").arg(path));
        urls << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }

    QStringList options{QStringLiteral("ao=null")};
    if (!s.show)
        options << QStringLiteral("vo=null");
    options << s.mpvOptions;

    // Resident memory as each song starts, by the song's number; -1 for a
    // song whose start no poll saw (a very busy machine).
    std::vector<long> atStart(size_t(s.songs), -1);
    std::vector<Heap> heapAtStart(size_t(s.songs));
    int started = 0;
    long idleKiB = -1;
    long polledPeakKiB = 0;
    double playSeconds = 0;
    double playCpuSeconds = 0;
    Memory end;
    try {
        // Where the player's own constructor would set it: Qt's threads
        // already have their arenas, mpv's have none yet.
        if (s.arenaMaxAtPlayer > 0)
            mallopt(M_ARENA_MAX, s.arenaMaxAtPlayer);
        TWindowsMediaPlayer player(nullptr, options);
        if (s.show) {
            player.resize(640, 360);
            player.show();
        }
        for (const QString &url : urls)
            player.currentPlaylist.appendItem(player.mediaCollection.add(url));
        if (player.currentPlaylist.count() != s.songs)
            fail(QStringLiteral("the playlist holds %1 songs").arg(player.currentPlaylist.count()));
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        idleKiB = memory().rssKiB;

        // mpv's events are drained on this thread, so the loop must run;
        // a short poll sees each song start well within its half second.
        QString lastPath;
        bool lastStarted = false;
        bool ended = false;
        const QRegularExpression songNumber(QStringLiteral("song-(\\d+)\\.[^/]*$"));
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            try {
                polledPeakKiB = std::max(polledPeakKiB, memory().rssKiB);
                const QString path = player.currentPath();
                if (!path.isEmpty() && path != lastPath) {
                    lastPath = path;
                    const int song = songNumber.match(path).captured(1).toInt();
                    if (song < 1 || song > s.songs)
                        fail(QStringLiteral("an unknown song started: %1").arg(path));
                    // What a trim after each song would leave.
                    if (s.trim)
                        malloc_trim(0);
                    atStart[size_t(song - 1)] = memory().rssKiB;
                    heapAtStart[size_t(song - 1)] = heap();
                    ++started;
                    lastStarted = song == s.songs;
                }
                if (lastStarted && player.playState() == wmppsStopped) {
                    ended = true;
                    app.quit();
                }
            } catch (const std::exception &error) {
                fail(QString::fromUtf8(error.what()));
            }
        });
        const auto timeout = std::chrono::milliseconds(int(s.songs * (s.seconds + 2) * 1000) + 60000);
        QTimer::singleShot(timeout, &app, [&] {
            fail(QStringLiteral("only %1 of %2 songs started in time").arg(started).arg(s.songs));
        });
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = processorSeconds();
        player.controls.play();
        poll.start();
        app.exec();
        playSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        playCpuSeconds = processorSeconds() - startCpu;
        if (!ended)
            fail(QStringLiteral("the event loop ended early"));
        end = memory();
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }

    std::printf("%d songs of %.1f s (%dx%d, %d fps, .%s) in %.1f s, %.1f s of processor time; options: %s%s\n",
                s.songs, s.seconds, s.width, s.height, s.framesPerSecond, qPrintable(s.suffix), playSeconds,
                playCpuSeconds, qPrintable(options.join(u' ')),
                s.trim ? ", malloc_trim(0) as each song starts" : "");
    std::printf("resident memory (MiB) as each song starts; idle before the first: %.1f\n", mib(idleKiB));
    for (size_t i = 0; i < atStart.size(); i += 10) {
        std::printf("  %3zu:", i + 1);
        for (size_t j = i; j < std::min(atStart.size(), i + 10); ++j) {
            if (atStart[j] < 0)
                std::printf(" %6s", "-");
            else
                std::printf(" %6.1f", mib(atStart[j]));
        }
        std::printf("\n");
    }
    if (started < s.songs)
        std::printf("(%d songs started unseen between two polls)\n", s.songs - started);
    std::printf("glibc's allocator as songs start (MiB): in use / free in arenas / own mappings, arenas\n");
    std::vector<size_t> shown{0, 1, 2, 4, 9, 19, size_t(s.songs - 1)};
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    for (size_t i : shown) {
        if (i >= size_t(s.songs) || atStart[i] < 0)
            continue;
        const Heap &h = heapAtStart[i];
        std::printf("  %3zu: %6.1f / %6.1f / %6.1f, %d\n", i + 1, mib(h.inUseKiB), mib(h.freeKiB), mib(h.mappedKiB),
                    h.arenas);
    }
    // The 10th song's start, or the next one seen; the last one's always is.
    const auto tenth = std::find_if(atStart.begin() + 9, atStart.end(), [](long kib) { return kib >= 0; });
    const long start10 = *tenth;
    const long startLast = atStart.back();
    // The kernel's counts lag a little per thread; take the higher of the two.
    const long peakKiB = std::max(end.hwmKiB, polledPeakKiB);
    std::printf("growth from song 10 to song %d: %.1f MiB; peak: %.1f MiB (sampled %.1f MiB); after the last: %.1f MiB\n",
                s.songs, mib(startLast - start10), mib(peakKiB), mib(polledPeakKiB), mib(end.rssKiB));
    std::printf("SOAK songs=%d idle_kib=%ld start1_kib=%ld start10_kib=%ld start_last_kib=%ld growth_kib=%ld "
                "peak_kib=%ld end_kib=%ld cpu_ms=%.0f\n",
                s.songs, idleKiB, *std::find_if(atStart.begin(), atStart.end(), [](long kib) { return kib >= 0; }), start10, startLast, startLast - start10, peakKiB, end.rssKiB,
                playCpuSeconds * 1000);
    std::fflush(stdout);
    // As the program itself leaves: no teardown to wait for.
    std::_Exit(0);
}
