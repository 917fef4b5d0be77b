// The guests' phones against the player: does a busy request server cost
// the video frames, and how fast do the phones' searches come back?
//
//   cantora-phone-load [--video WIDTHxHEIGHT]
//
// It makes a catalogue of 100,000 songs and a 30 fps song of 10 s (720p
// unless --video names another size; a size that the machine plays without
// dropping frames shows what the phones alone cost) with ffmpeg, starts its own Xvfb, openbox and PulseAudio server (the
// real-display suite's Desktop), and runs itself on that display with
// --play: the player component plays the song round and round, full size,
// with the request server beside it in the same process, as in Cantora.
// The video plays 30 s quiet, then 30 s while 50 simulated phones on
// 127.0.0.1 type searches (each keystroke a search, about 6 a second) and
// now and then ask for a song (the phones at a lower priority than the
// player, as they are other devices). mpv's frame-drop-count and
// vo-delayed-frame-count are read over each half. The last line:
//
//   RESULT phone_search_p50_ms=... phone_search_p95_ms=... phone_dropped_frames_load=...
//          phone_dropped_frames_quiet=... phone_delayed_frames_load=... phone_delayed_frames_quiet=...
//          phone_search_work_p50_ms=... phone_search_work_p95_ms=...
//          phone_search_seen_p50_ms=... phone_search_seen_p95_ms=...
//
// An answer's time ends when its last byte arrives, as the kernel stamps
// it; "seen" ends when the simulated phone, which waits for the processor
// as a real phone would not, read it.
// The last two are the search's own work over the same catalogue, timed
// alone before the display starts: what the answers cost beside waiting
// for a processor.
#include "BenchSupport.h"
#include "ArrivalSocket.h"
#include "Desktop.h"
#include "ListQueue.h"
#include "platform/ThreadPriority.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "requests/GuestQueue.h"
#include "requests/RequestServer.h"
#include "requests/SearchIndex.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSize>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int Songs = 100000;
constexpr int Phones = 50;
constexpr int PhaseMs = 30000;
// A phone's pause between keystrokes.
constexpr int KeystrokeMs = 150;

void serveUntil(const std::function<bool()> &done, int timeoutMs, const char *what)
{
    QElapsedTimer timer;
    timer.start();
    // The loop sleeps between events, and the tick wakes it to look again:
    // a loop that only polled would take a whole core from the player and
    // its server, and time that instead of the server.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            fail(QStringLiteral("timed out: %1").arg(QLatin1String(what)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Words of a made-up language, so that the names share syllables as real
// ones share words.
QStringList words()
{
    const QStringList syllables = {"ka", "ro", "mi", "sun", "la", "te", "no", "vi", "da", "ré", "lo", "ve", "ยา", "ma", "tor", "el"};
    QStringList all;
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i) {
        QString word;
        const int parts = 2 + int(random.bounded(2));
        for (int p = 0; p < parts; ++p)
            word += syllables[int(random.bounded(syllables.size()))];
        all << word;
    }
    return all;
}

void makeLibrary(const QString &folder, const QSize &video)
{
    const QStringList vocabulary = words();
    QRandomGenerator random(11);
    QByteArray catalogue;
    for (int i = 0; i < Songs; ++i) {
        QString name;
        const int count = 2 + int(random.bounded(4));
        for (int w = 0; w < count; ++w)
            name += (w ? QStringLiteral(" ") : QString()) + vocabulary[int(random.bounded(vocabulary.size()))];
        name += QStringLiteral(" %1.mp4").arg(i);
        catalogue += name.toUtf8() + ";.\\VIDEO\\" + name.toUtf8() + "\r\n";
    }
    QFile file(QDir(folder).filePath(QStringLiteral("Songs.list")));
    if (!file.open(QIODevice::WriteOnly) || file.write(catalogue) != catalogue.size())
        fail(QStringLiteral("cannot write the catalogue"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(video.width()).arg(video.height()), "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=48000", "-t", "10", "-c:v", "libx264", "-preset", "veryfast",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", QDir(folder).filePath(QStringLiteral("song.mp4"))});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        fail(QStringLiteral("ffmpeg could not make the song"));
}

// On the private display: the player and the server, quiet, then loaded
// until the parent leaves a file named "done".
int play(int argc, char *argv[], const QString &folder, const QSize &video)
{
    QApplication app(argc, argv);
    try {
        TWindowsMediaPlayer player(nullptr, {QStringLiteral("loop-file=inf")});
        player.resize(video);
        player.show();
        ListQueue sink;
        Requests::QueueBoard board;
        Requests::GuestQueue queue(sink, board);
        Requests::RequestServer server(queue, board);
        if (!server.start(QDir(folder).filePath(QStringLiteral("Songs.list")), 15150))
            fail(QStringLiteral("no free port"));
        const QString song = QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("song.mp4"))).toString();
        player.currentPlaylist.appendItem(player.mediaCollection.add(song));
        player.controls.play();
        QElapsedTimer timer;
        timer.start();
        serveUntil([&] { return timer.elapsed() > 3000; }, 10000, "the song's start");
        if (player.playState() != wmppsPlaying)
            fail(QStringLiteral("the song does not play"));
        // mpv counts from each start of the song: the counts are summed
        // over its rounds, read ten times a second.
        qint64 dropped = 0;
        qint64 delayed = 0;
        qint64 lastDropped = player.droppedFrames();
        qint64 lastDelayed = player.delayedFrames();
        QTimer counter;
        QObject::connect(&counter, &QTimer::timeout, [&] {
            const qint64 d = player.droppedFrames();
            const qint64 l = player.delayedFrames();
            dropped += d >= lastDropped ? d - lastDropped : d;
            delayed += l >= lastDelayed ? l - lastDelayed : l;
            lastDropped = d;
            lastDelayed = l;
        });
        counter.start(100);
        timer.restart();
        serveUntil([&] { return timer.elapsed() > PhaseMs; }, PhaseMs + 5000, "the quiet half");
        std::printf("QUIET %lld %lld\n", dropped, delayed);
        dropped = 0;
        delayed = 0;
        std::printf("READY %d %s\n", server.port(), server.key().constData());
        std::fflush(stdout);
        const QString done = QDir(folder).filePath(QStringLiteral("done"));
        serveUntil([&] { return QFile::exists(done); }, 3 * PhaseMs, "the phones");
        std::printf("LOAD %lld %lld\n", dropped, delayed);
        std::fflush(stdout);
    } catch (const std::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }
    std::_Exit(0);
}

// One phone: types a word a letter at a time, each letter a search, and
// asks for a song after every fourth word. An answer's time runs from its
// request's sending to the arrival of its last byte; seen, to the moment
// that this process read it.
class Phone final : public QObject
{
public:
    Phone(quint16 port, const QByteArray &key, const QStringList &vocabulary, int number, std::vector<double> &times,
          std::vector<double> &seen)
        : m_socket(port, [this](const QByteArray &bytes, qint64 arrivalNs) { read(bytes, arrivalNs); }),
          m_key(key), m_vocabulary(vocabulary), m_number(number), m_times(times), m_seen(seen), m_random(number)
    {
        send("GET /?k=" + m_key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false);
    }
    void stop() { m_stopped = true; }

private:
    void send(const QByteArray &bytes, bool timed)
    {
        m_timed = timed;
        m_sentNs = m_socket.send(bytes);
    }
    void read(const QByteArray &bytes, qint64 arrivalNs)
    {
        m_reply += bytes;
        const qsizetype end = m_reply.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const qsizetype lengthAt = m_reply.indexOf("Content-Length: ");
        const qsizetype length = lengthAt < 0 ? 0 : m_reply.mid(lengthAt + 16, m_reply.indexOf("\r\n", lengthAt) - lengthAt - 16).toLongLong();
        if (m_reply.size() < end + 4 + length)
            return;
        if (m_cookies.isEmpty()) {
            for (const QByteArray &line : m_reply.first(end).split('\n')) {
                if (line.startsWith("Set-Cookie: "))
                    m_cookies += (m_cookies.isEmpty() ? "" : "; ") + line.mid(12).split(';').front();
            }
        }
        if (m_timed) {
            m_times.push_back(double(arrivalNs - m_sentNs) / 1e6);
            m_seen.push_back(double(ArrivalSocket::now() - m_sentNs) / 1e6);
        }
        m_reply.clear();
        if (!m_stopped)
            QTimer::singleShot(KeystrokeMs, this, &Phone::next);
    }
    void next()
    {
        // A keystroke already due when the phones stopped: the player may
        // have gone by now.
        if (m_stopped)
            return;
        if (m_typed == m_word.size()) {
            if (++m_words % 4 == 0) {
                const QByteArray body = "{\"song\":" + QByteArray::number(m_random.bounded(Songs)) + ",\"singer\":\"Phone "
                                        + QByteArray::number(m_number) + "\"}";
                send("POST /api/requests HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + m_cookies + "\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body,
                     false);
                m_word.clear();
                m_typed = 0;
                return;
            }
            m_word = m_vocabulary[int(m_random.bounded(m_vocabulary.size()))];
            m_typed = 0;
        }
        ++m_typed;
        const QByteArray q = QUrl::toPercentEncoding(m_word.left(m_typed));
        send("GET /api/search?q=" + q + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + m_cookies + "\r\n\r\n", true);
    }

    ArrivalSocket m_socket;
    QByteArray m_key;
    const QStringList &m_vocabulary;
    int m_number;
    std::vector<double> &m_times;
    std::vector<double> &m_seen;
    QRandomGenerator m_random;
    qint64 m_sentNs = 0;
    QByteArray m_reply;
    QByteArray m_cookies;
    QString m_word;
    qsizetype m_typed = 0;
    int m_words = 0;
    bool m_timed = false;
    bool m_stopped = false;
};

QSize videoSize(const char *text)
{
    const QList<QByteArray> sides = QByteArray(text).split('x');
    const QSize size(sides.value(0).toInt(), sides.value(1).toInt());
    if (sides.size() != 2 || size.width() < 16 || size.height() < 16 || size.width() > 1280 || size.height() > 720
        || size.width() % 2 || size.height() % 2)
        fail(QStringLiteral("a video size is WIDTHxHEIGHT, even, from 16x16 to 1280x720"));
    return size;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The search's own work, without a network or a player: every prefix of
// 200 of the words, one search each, on this thread.
std::vector<double> searchWork(const QString &folder, const QStringList &vocabulary)
{
    Requests::SearchIndex index;
    index.load(QDir(folder).filePath(QStringLiteral("Songs.list")));
    std::vector<double> times;
    QElapsedTimer clock;
    for (const QString &word : vocabulary.mid(0, 200)) {
        for (qsizetype typed = 1; typed <= word.size(); ++typed) {
            clock.start();
            const Requests::SearchIndex::Page page = index.search(word.left(typed), 0);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (page.songs.empty() && typed == word.size())
                fail(QStringLiteral("a word of the catalogue found nothing"));
        }
    }
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--play") == 0)
        return play(argc, argv, QString::fromLocal8Bit(argv[2]), videoSize(argv[3]));
    QSize video(1280, 720);
    if (argc == 3 && qstrcmp(argv[1], "--video") == 0)
        video = videoSize(argv[2]);
    else if (argc != 1)
        fail(QStringLiteral("usage: cantora-phone-load [--video WIDTHxHEIGHT]"));

    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("cannot make a temporary folder"));
    makeLibrary(folder.path(), video);
    const std::vector<double> work = searchWork(folder.path(), words());

    Desktop desktop(Desktop::Options{true, 1280, 720, false});
    if (!desktop.isReady())
        fail(desktop.failure());
    QProcess child;
    child.setProcessEnvironment(desktop.clientEnvironment());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--play"), folder.path(),
                                                       QStringLiteral("%1x%2").arg(video.width()).arg(video.height())});
    QByteArray out;
    const auto line = [&](const char *start) -> QByteArray {
        serveUntil([&] {
            out += child.readAllStandardOutput();
            return out.contains(QByteArray("\n") + start) || out.startsWith(start) || child.state() == QProcess::NotRunning;
        }, 3 * PhaseMs, start);
        const qsizetype at = out.startsWith(start) ? 0 : out.indexOf(QByteArray("\n") + start) + 1;
        const qsizetype end = out.indexOf('\n', at);
        if (end < 0)
            fail(QStringLiteral("the player stopped early"));
        return out.mid(at, end - at);
    };
    const QList<QByteArray> quiet = line("QUIET").split(' ');
    const QList<QByteArray> ready = line("READY").split(' ');
    if (quiet.size() != 3 || ready.size() != 3)
        fail(QStringLiteral("the player said nothing useful"));
    const auto port = quint16(ready[1].toUInt());
    const QByteArray key = ready[2];

    // The phones are other people's devices: here they take the processor
    // only when the player leaves it.
    lowerThisThreadsPriority();
    const QStringList vocabulary = words();
    std::vector<double> times;
    std::vector<double> seen;
    std::vector<std::unique_ptr<Phone>> phones;
    for (int i = 0; i < Phones; ++i)
        phones.push_back(std::make_unique<Phone>(port, key, vocabulary, i + 1, times, seen));
    QElapsedTimer timer;
    timer.start();
    serveUntil([&] { return timer.elapsed() > PhaseMs; }, PhaseMs + 5000, "the phones' half");
    for (auto &phone : phones)
        phone->stop();
    QFile done(folder.filePath(QStringLiteral("done")));
    if (!done.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot tell the player"));
    done.close();
    const QList<QByteArray> load = line("LOAD").split(' ');
    child.waitForFinished(10000);
    if (load.size() != 3)
        fail(QStringLiteral("the player said nothing of the load"));

    std::printf("%d songs, %d phones for %d s (%zu searches), a 30 fps %dx%d song on the private display\n", Songs,
                Phones, PhaseMs / 1000, times.size(), video.width(), video.height());
    std::printf("RESULT phone_search_p50_ms=%.1f phone_search_p95_ms=%.1f phone_dropped_frames_load=%s "
                "phone_dropped_frames_quiet=%s phone_delayed_frames_load=%s phone_delayed_frames_quiet=%s "
                "phone_search_work_p50_ms=%.2f phone_search_work_p95_ms=%.2f phone_search_seen_p50_ms=%.1f "
                "phone_search_seen_p95_ms=%.1f\n",
                percentile(times, 0.5), percentile(times, 0.95), load[1].constData(), quiet[1].constData(),
                load[2].constData(), quiet[2].constData(), percentile(work, 0.5), percentile(work, 0.95),
                percentile(seen, 0.5), percentile(seen, 0.95));
    std::fflush(stdout);
    return 0;
}
