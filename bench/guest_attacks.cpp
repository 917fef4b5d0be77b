// A hostile guest against the request server over a 100,000-song
// catalogue, in one process as in Cantora, on 127.0.0.0/8:
//
//   cantora-guest-attacks
//
// 1. The costliest searches that a guest can type (many short words, a
//    word in every name, the last page), each timed alone: worst_search_ms.
// 2. Slot holding: 1,000 sockets from 127.0.0.1 that send nothing, each
//    reopened as the server closes it, for 10 s, while a real phone at
//    127.0.0.2 asks for the queue every 200 ms: its slowest answer is
//    legit_answer_ms_during_slot_attack.
// 3. Pipelining without reading: 64 connections, each from an address of
//    its own, asking for the page's script again and again as fast as the
//    server takes the requests, reading nothing, each reopened as the
//    server closes it, for 10 s, while the phone asks as before.
// The process's resident memory is read before the attacks and through
// them: guest_flood_rss_growth_mib is the most it grew. The last line:
//
//   RESULT worst_search_ms=... legit_answer_ms_during_slot_attack=... guest_flood_rss_growth_mib=...
#include "ListQueue.h"
#include "requests/GuestQueue.h"
#include "requests/RequestServer.h"
#include "requests/SearchIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int Songs = 100000;
constexpr int AttackMs = 10000;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "cantora-guest-attacks: %s\n", what);
    std::_Exit(1);
}

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        fail("cannot read /proc/self/statm");
    return double(statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A blocking socket from that loopback address to the server; -1 when the
// server would not have it.
int connectFrom(quint32 from, quint16 port, bool smallWindow)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (smallWindow) {
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(from);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed it, without reading what it sent.
bool closedByServer(int fd)
{
    pollfd polled{fd, POLLRDHUP, 0};
    return ::poll(&polled, 1, 0) > 0 && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// One request, its whole answer read; its time in ms, or -1 for none. The
// answer's phone cookie, when it gives one, goes to cookie.
double timedAnswer(quint16 port, const QByteArray &request, QByteArray *cookie = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = connectFrom(0x7f000002, port, false);
    if (fd < 0)
        return -1;
    (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray got;
    char bytes[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd, bytes, sizeof bytes, 0)) > 0) {
        got.append(bytes, n);
        const qsizetype head = got.indexOf("\r\n\r\n");
        const qsizetype length = got.indexOf("Content-Length: ");
        if (head > 0 && length > 0 && got.size() >= head + 4 + got.mid(length + 16, 12).split('\r').front().toInt())
            break;
    }
    ::close(fd);
    const qsizetype set = got.indexOf("Set-Cookie: p=");
    if (cookie && set > 0)
        *cookie = got.mid(set + 12, got.indexOf(';', set) - set - 12);
    return got.startsWith("HTTP/1.1 200") ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

// Keeps `count` attacking sockets open until stop, each reopened once the
// server closes it, and sends `sent` on each again and again, as fast as
// the server takes it, reading nothing.
void holdSockets(std::atomic<bool> &stop, quint16 port, int count, bool manyAddresses, const QByteArray &sent)
{
    std::vector<int> fds(size_t(count), -1);
    while (!stop) {
        for (int i = 0; i < count && !stop; ++i) {
            int &fd = fds[size_t(i)];
            if (fd >= 0 && closedByServer(fd)) {
                ::close(fd);
                fd = -1;
            }
            if (fd < 0)
                fd = connectFrom(manyAddresses ? 0x7f010000 + quint32(i) + 1 : 0x7f000001, port, true);
            while (fd >= 0 && !sent.isEmpty()
                   && ::send(fd, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

double worstSearchMs(const QString &catalogue)
{
    Requests::SearchIndex index;
    index.load(catalogue);
    const int lastPage = (Songs - 1) / Requests::SearchIndex::PageSize;
    QString manyWords;
    for (char32_t c = U'a'; c <= U'z'; ++c)
        manyWords += QString::fromUcs4(&c, 1) + u' ';
    const QList<QPair<QString, int>> searches = {
        {manyWords.left(100), lastPage},
        {QStringLiteral("a b c d e f g h i j k l m n o p q r s t u v w x y z"), 0},
        {QString(50, u'a').replace(QStringLiteral("aa"), QStringLiteral("a ")), lastPage},
        {QStringLiteral("mp4 ka ro mi la te no vi da lo"), lastPage},
        {QStringLiteral("mp4"), lastPage},
        {QStringLiteral("e a o i"), lastPage},
        {QString(100, QChar(0x0E22)), 0},
        {QStringLiteral("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz q"), 0},
    };
    double worst = 0;
    for (const auto &[text, page] : searches) {
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            QElapsedTimer timer;
            timer.start();
            (void)index.search(text, page);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        std::printf("search %-40s page %5d: %.2f ms\n", qPrintable(text.left(40)), page, times[times.size() / 2]);
        worst = std::max(worst, times[times.size() / 2]);
    }
    return worst;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("CANTORA_LAN_ADDRESS", "127.0.0.1");
    QTemporaryDir folder;
    const QString catalogue = QDir(folder.path()).filePath(QStringLiteral("Songs.list"));
    {
        QByteArray lines;
        QRandomGenerator random(11);
        const QStringList syllables = {"ka", "ro", "mi", "sun", "la", "te", "no", "vi", "da", "ré", "lo", "ve", "ยา", "ma"};
        for (int i = 0; i < Songs; ++i) {
            QString name;
            for (int w = 0, words = 2 + int(random.bounded(4)); w < words; ++w)
                name += syllables[int(random.bounded(syllables.size()))] + syllables[int(random.bounded(syllables.size()))]
                        + u' ';
            name += QStringLiteral("%1.mp4").arg(i);
            lines += name.toUtf8() + ";.\\VIDEO\\" + name.toUtf8() + "\r\n";
        }
        QFile file(catalogue);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            fail("cannot write the catalogue");
    }
    const double worstSearch = worstSearchMs(catalogue);

    ListQueue sink;
    Requests::QueueBoard board;
    Requests::GuestQueue queue(sink, board);
    Requests::RequestServer server(queue, board);
    if (!server.start(catalogue, 15350))
        fail("no port");
    const quint16 port = server.port();
    const QByteArray key = server.key();
    // The catalogue is read and a phone answered: the idle size.
    QByteArray phone;
    QElapsedTimer loading;
    loading.start();
    while (timedAnswer(port, "GET /?k=" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", &phone) < 0
           && loading.elapsed() < 60000)
        QCoreApplication::processEvents();
    if (phone.isEmpty())
        fail("the server gave no phone");
    const QByteArray ask = "GET /api/queue?k=" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + phone + "\r\n\r\n";
    const double idle = residentMiB();
    double most = idle;

    // Runs the attack with a real phone asking meanwhile; its slowest answer.
    const auto attack = [&](int count, bool manyAddresses, const QByteArray &sent) {
        std::atomic<bool> stop = false;
        std::thread attacker(holdSockets, std::ref(stop), port, count, manyAddresses, sent);
        double slowest = 0;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < AttackMs) {
            QCoreApplication::processEvents();
            const double answer = timedAnswer(port, ask);
            slowest = std::max(slowest, answer < 0 ? 2000.0 : answer);
            most = std::max(most, residentMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        stop = true;
        attacker.join();
        return slowest;
    };
    const double slotAttack = attack(1000, false, QByteArray());
    const QByteArray pipelined = "GET /app.js?k=" + key + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const double pipelineAttack = attack(64, true, pipelined);
    std::printf("slowest answer: %.1f ms with idle sockets, %.1f ms with pipelining\n", slotAttack, pipelineAttack);
    std::printf("resident: %.1f MiB idle, %.1f MiB at most\n", idle, most);
    std::printf("RESULT worst_search_ms=%.2f legit_answer_ms_during_slot_attack=%.1f guest_flood_rss_growth_mib=%.1f\n",
                worstSearch, slotAttack, most - idle);
    return 0;
}
