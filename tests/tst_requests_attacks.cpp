// The request server against a hostile guest on the venue's network, over
// 127.0.0.0/8 (each attacker and phone at an address of its own): every
// attack is refused or bounded, and a real phone is still answered.
#include "ListQueue.h"
#include "PhoneClient.h"
#include "TestSupport.h"
#include "requests/GuestApi.h"
#include "requests/GuestQueue.h"
#include "requests/HttpConnection.h"
#include "requests/RequestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

using namespace Requests;

namespace {

// A million for every value keeps these rates out of play, so the rows started with it meet the
// other bounds: connections, waiting songs and header checks.
const PhoneLimits Unlimited{1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6};
// Differs from what attacker() returns and from LocalHost, so a limit counted per address and used
// up by a row's other traffic does not touch it.
const QHostAddress RealPhone(QStringLiteral("127.0.0.2"));

enum class Attack {
    IdleSockets,
    IdleSocketsManyAddresses,
    PipeliningWithoutReading,
    OnePhoneManyNames,
    NewPhonesOneAddress,
    SearchesSpreadOverPhones,
    ForeignHost,
    ForeignOrigin,
    FormPost,
};

// A raw socket from one loopback address, which never reads unless told:
// what the server holds for it stays in the server.
class RawSocket final
{
public:
    // Connects while blocking, so m_connected is settled when the constructor returns. It tells
    // that the kernel finished the handshake, not that the server has kept the connection.
    RawSocket(const QHostAddress &from, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A small window: what the peer does not take stays with the server.
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // The port stays zero for the bind, which lets the kernel pick one; only the source
        // address is fixed, and that is what the server sees as the peer.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(from.toIPv4Address());
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // The same structure now becomes the destination, so this has to follow the bind.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawSocket() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    bool connected() const { return m_connected; }
    // MSG_DONTWAIT keeps a full buffer from blocking the test, and bytes that do not fit are
    // dropped. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
    // SIGPIPE that would end the process.
    void send(const QByteArray &bytes) { (void)::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT); }
    // Whether the server has closed it (what it sent before is passed over).
    bool closedByServer()
    {
        char bytes[4096];
        // An end of stream shows only after the bytes queued ahead of it are read, hence the loop.
        // A result of 0 is an orderly close and an error such as ECONNRESET counts as closed too;
        // EAGAIN means nothing is pending and the connection is still open.
        for (;;) {
            const ssize_t got = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return true;
            if (got < 0)
                return false;
        }
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

QHostAddress attacker(int n)
{
    return QHostAddress(QStringLiteral("127.0.%1.%2").arg(2 + n / 250).arg(1 + n % 250));
}

// The second field of statm is the resident size in pages. The server runs in this process, so
// answers it holds in its own memory are counted, while those in the kernel's socket buffers are
// not. Gives 0 if the file cannot be opened.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Each look also drains the sockets, so a row that depends on answers staying unread must not call
// it.
int openCount(std::vector<std::unique_ptr<RawSocket>> &sockets)
{
    int open = 0;
    for (auto &socket : sockets)
        open += !socket->closedByServer();
    return open;
}

} // namespace

Q_DECLARE_METATYPE(Attack)

class TestRequestsAttacks final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void attacks_data();
    void attacks();

private:
    void startServer(const PhoneLimits &limits);
    Reply call(const QByteArray &method, const QByteArray &target, const QByteArray &cookies = {},
               const QByteArray &body = {}, const QHostAddress &from = RealPhone);
    QByteArray newPhone(const QHostAddress &from);
    Reply ask(const QByteArray &phone, const QString &singer, const QHostAddress &from);
    // A real phone's look at the queue: answered, with the queue.
    void realPhoneIsAnswered();

    // The order of these members matters at destruction, which runs backwards: the server goes
    // first, then the queue, then the board and sink they were built on.
    QTemporaryDir m_dir;
    ListQueue m_sink;
    QueueBoard m_board;
    std::unique_ptr<GuestQueue> m_queue;
    std::unique_ptr<RequestServer> m_server;
    quint16 m_port = 0;
    QByteArray m_key;
};

void TestRequestsAttacks::initTestCase()
{
    qputenv("CANTORA_LAN_ADDRESS", "127.0.0.1");
    QFile catalogue(m_dir.filePath(QStringLiteral("Songs.list")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    // Writes lines such as "Song 3;.\VIDEO\Song 3". The file is closed when this function returns,
    // so it is complete before a server is given it.
    for (int i = 0; i < 20; ++i)
        catalogue.write("Song " + QByteArray::number(i) + ";.\\VIDEO\\Song " + QByteArray::number(i) + "\r\n");
}

// Runs after every row, failed ones included, so the old server is gone before the next row asks
// for the same port.
void TestRequestsAttacks::cleanup()
{
    m_server.reset();
}

// Gives the row an empty sink with a new queue and server over it, so songs queued by one row do
// not count in the next. The board is kept.
void TestRequestsAttacks::startServer(const PhoneLimits &limits)
{
    m_sink = ListQueue();
    m_queue = std::make_unique<GuestQueue>(m_sink, m_board);
    m_server = std::make_unique<RequestServer>(*m_queue, m_board);
    QVERIFY(m_server->start(m_dir.filePath(QStringLiteral("Songs.list")), 15250, limits));
    // Port and key are read back from the running server, and the helpers below build their
    // requests from them, so this must come before any call().
    m_port = m_server->port();
    m_key = m_server->key();
}

Reply TestRequestsAttacks::call(const QByteArray &method, const QByteArray &target, const QByteArray &cookies,
                                const QByteArray &body, const QHostAddress &from)
{
    // Waits for one reply. If none comes, the caller compares a default Reply instead of reaching
    // into an empty vector.
    const std::vector<Reply> replies = exchange(m_port, requestBytes(method, target, cookies, body), 1, from);
    return replies.empty() ? Reply() : replies.front();
}

QByteArray TestRequestsAttacks::newPhone(const QHostAddress &from)
{
    // Sent without cookies, so the server sees a visitor it does not know yet; the key in the
    // address lets it in. Later requests carry only the cookies.
    const Reply visit = call("GET", "/?k=" + m_key, {}, {}, from);
    QByteArrayList cookies;
    for (const QByteArray &cookie : visit.cookies())
        cookies << cookie.split(';').front();
    return cookies.join("; ");
}

Reply TestRequestsAttacks::ask(const QByteArray &phone, const QString &singer, const QHostAddress &from)
{
    // The song is the same each time, so requests differ only by phone, singer and address.
    const QJsonObject fields{{QStringLiteral("song"), 1}, {QStringLiteral("singer"), singer}};
    return call("POST", "/api/requests", phone, QJsonDocument(fields).toJson(QJsonDocument::Compact), from);
}

void TestRequestsAttacks::realPhoneIsAnswered()
{
    // Comes from RealPhone by default, with the key and no cookie. A failed check leaves only this
    // helper, but still marks the row as failed.
    const Reply reply = call("GET", "/api/queue?k=" + m_key);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.json().contains(QStringLiteral("next")));
}

void TestRequestsAttacks::attacks_data()
{
    QTest::addColumn<Attack>("attack");
    QTest::newRow("idle sockets, no key, one address") << Attack::IdleSockets;
    QTest::newRow("idle sockets, no key, many addresses") << Attack::IdleSocketsManyAddresses;
    QTest::newRow("pipelining without reading") << Attack::PipeliningWithoutReading;
    QTest::newRow("one phone, many names") << Attack::OnePhoneManyNames;
    QTest::newRow("new phones from one address") << Attack::NewPhonesOneAddress;
    QTest::newRow("searches spread over phones") << Attack::SearchesSpreadOverPhones;
    QTest::newRow("a name not ours in Host") << Attack::ForeignHost;
    QTest::newRow("another site's page posts") << Attack::ForeignOrigin;
    QTest::newRow("a form posts") << Attack::FormPost;
}

// Proves, for each attack: the server refuses it or bounds what it costs,
// and a real phone at another address is still answered.
void TestRequestsAttacks::attacks()
{
    QFETCH(Attack, attack);
    const bool rateLimits = attack == Attack::SearchesSpreadOverPhones;
    // Only the search row tests the rates, so it gets the default limits; elsewhere they could
    // refuse a quick run of requests before the bound under test is reached.
    startServer(rateLimits ? PhoneLimits() : Unlimited);
    // Declared outside the switch so the connections stay open until the row ends. They are held
    // by pointer because a RawSocket can be neither copied nor moved.
    std::vector<std::unique_ptr<RawSocket>> sockets;
    switch (attack) {
    case Attack::IdleSockets: {
        // Held open, sending nothing: one address keeps a few slots at most,
        // and a phone at that same address still gets in.
        for (int i = 0; i < 400; ++i) {
            sockets.push_back(std::make_unique<RawSocket>(QHostAddress::LocalHost, m_port));
            QVERIFY(sockets.back()->connected());
        }
        // Polled, because connecting succeeds before the server has decided which connections to
        // keep.
        QTRY_VERIFY_WITH_TIMEOUT(openCount(sockets) <= RequestServer::MostConnectionsPerAddress, 30000);
        realPhoneIsAnswered();
        QCOMPARE(call("GET", "/api/queue?k=" + m_key, {}, {}, QHostAddress::LocalHost).status, 200);
        // Those left close once their first byte is overdue.
        QTRY_COMPARE_WITH_TIMEOUT(openCount(sockets), 0, HttpConnection::FirstByteMs + 30000);
        break;
    }
    case Attack::IdleSocketsManyAddresses: {
        // More than the server's table, each from an address of its own:
        // the quietest gives way to each new one.
        for (int i = 0; i < RequestServer::MostConnections + 16; ++i) {
            // One connection per address keeps the limit per address out of it, leaving the size
            // of the whole table as the bound that acts.
            sockets.push_back(std::make_unique<RawSocket>(attacker(i), m_port));
            QVERIFY(sockets.back()->connected());
        }
        QTRY_VERIFY_WITH_TIMEOUT(openCount(sockets) <= RequestServer::MostConnections, 30000);
        realPhoneIsAnswered();
        break;
    }
    case Attack::PipeliningWithoutReading: {
        // Every slot, each asking for the page's script (the largest answer)
        // again and again and taking none of the answers: what waits for
        // them is bounded per connection, and stalled ones give way.
        const qint64 before = residentBytes();
        // One request fewer than MostRequests, so the batch itself stays below that count.
        const QByteArray asked = requestBytes("GET", "/app.js?k=" + m_key).repeated(HttpConnection::MostRequests - 1);
        for (int i = 0; i < RequestServer::MostConnections; ++i) {
            sockets.push_back(std::make_unique<RawSocket>(attacker(i), m_port));
            QVERIFY(sockets.back()->connected());
            sockets.back()->send(asked);
        }
        // Lets the event loop run, so the server has time to read the requests and pile up answers
        // before memory is measured.
        QTest::qWait(2000);
        // Shifting by 20 divides by 1048576 and rounds down, so growth of 10485760 bytes reads as
        // 10. This is the whole process, the test's own buffers included.
        const qint64 grownMiB = (residentBytes() - before) >> 20;
        qInfo("grown by %lld MiB", grownMiB);
        // Sanitizers add memory of their own to the resident size, so the bound only means
        // something in a plain build.
        if (!underSanitizers())
            QVERIFY2(grownMiB < 32, qPrintable(QString::number(grownMiB)));
        realPhoneIsAnswered();
        break;
    }
    case Attack::OnePhoneManyNames: {
        const QByteArray phone = newPhone(attacker(0));
        for (int i = 0; i < GuestApi::MostWaitingPerPhone; ++i)
            QCOMPARE(ask(phone, QStringLiteral("Name %1").arg(i), attacker(0)).status, 201);
        // The name is new but the phone is not, so this refusal shows that the count follows the
        // phone and not the singer.
        const Reply refused = ask(phone, QStringLiteral("One more"), attacker(0));
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.json().value(QStringLiteral("error")).toString(),
                 QStringLiteral("This phone already has 6 songs waiting."));
        // Another phone elsewhere can still queue, so the refusal did not come from a limit on the
        // whole queue.
        QCOMPARE(ask(newPhone(RealPhone), QStringLiteral("Ann"), RealPhone).status, 201);
        break;
    }
    case Attack::NewPhonesOneAddress: {
        // A fresh phone for each song, each under a new name.
        for (int i = 0; i < GuestApi::MostWaitingPerAddress; ++i)
            QCOMPARE(ask(newPhone(attacker(0)), QStringLiteral("Name %1").arg(i), attacker(0)).status, 201);
        // Each phone so far has one song, so the limit per phone cannot be what refuses this one;
        // the count for the address is.
        const Reply refused = ask(newPhone(attacker(0)), QStringLiteral("One more"), attacker(0));
        QCOMPARE(refused.status, 409);
        QCOMPARE(refused.json().value(QStringLiteral("error")).toString(),
                 QStringLiteral("Your network already has 6 songs waiting."));
        QCOMPARE(ask(newPhone(RealPhone), QStringLiteral("Ann"), RealPhone).status, 201);
        break;
    }
    case Attack::SearchesSpreadOverPhones: {
        // Eight phones at one address, each at its own limit at once: the
        // address's limit holds them together to four phones' worth.
        const PhoneLimits night;
        const int phones = 8;
        // Each phone sends exactly its own burst, so any refusals come from the limit the phones
        // share.
        const int each = int(night.searchesBurst);
        std::vector<QByteArray> cookies;
        for (int i = 0; i < phones; ++i)
            cookies.push_back(newPhone(attacker(0)));
        // Started after the visits and just before the first search, so the refill allowed for
        // below covers only the time spent searching.
        QElapsedTimer elapsed;
        elapsed.start();
        int answered = 0;
        for (const QByteArray &phone : cookies) {
            const QByteArray searches = requestBytes("GET", "/api/search?q=song", phone).repeated(each);
            for (const Reply &reply : exchange(m_port, searches, each, attacker(0)))
                answered += reply.status == 200;
        }
        const double addressBurst = night.searchesBurst * night.phonesPerAddress;
        // The shared burst plus what refills meanwhile. With a burst of 10, 1 search per second, 4
        // phones per address and 500 ms, that would be 40 + 2 = 42 answered out of 80 sent.
        const double most = addressBurst + night.searchesPerSecond * night.phonesPerAddress * elapsed.elapsed() / 1000.0;
        QVERIFY2(answered <= most, qPrintable(QStringLiteral("%1 of %2").arg(answered).arg(phones * each)));
        // The lower bound matters as well: without it, a server that refused every search would
        // pass.
        QVERIFY(answered >= addressBurst);
        QCOMPARE(call("GET", "/api/search?q=song&k=" + m_key).status, 200);
        break;
    }
    case Attack::ForeignHost: {
        // A name that a stranger's DNS points at us, or none at all.
        for (const QByteArray &host : {QByteArray("Host: evil.example\r\n"), QByteArray("Host: 127.0.0.1.evil\r\n"),
                                       QByteArray("Host: 10.9.9.9:15250\r\n"), QByteArray()}) {
            // Each entry is a whole header line, so the empty one makes a request with no Host at
            // all. The key is right, which leaves the host as the reason for refusal.
            const QByteArray raw = "GET /?k=" + m_key + " HTTP/1.1\r\n" + host + "\r\n";
            const std::vector<Reply> replies = exchange(m_port, raw, 1, attacker(0));
            QCOMPARE(int(replies.size()), 1);
            QCOMPARE(replies.front().status, 421);
            // The refusal must not hand out cookies either, or a page under a foreign name would
            // still gain a phone's identity.
            QVERIFY(replies.front().cookies().isEmpty());
        }
        // The server's own names must keep working. The port is not what decides: "localhost:80"
        // is accepted although the server was asked to listen on 15250.
        for (const QByteArray &host : {QByteArray("127.0.0.1"), QByteArray("127.0.0.1:15250"),
                                       QByteArray("localhost:80"), QByteArray("[::1]:15250")}) {
            const QByteArray raw = "GET /api/queue?k=" + m_key + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
            QCOMPARE(exchange(m_port, raw, 1, attacker(0)).front().status, 200);
        }
        break;
    }
    case Attack::ForeignOrigin:
    case Attack::FormPost: {
        const QByteArray phone = newPhone(attacker(0));
        const QByteArray body = R"({"song":1,"singer":"Ann"})";
        // Ends without the blank line, so that each request can add its own headers before the
        // body. Cookie and length are valid in all of them.
        const QByteArray head = "POST /api/requests HTTP/1.1\r\nHost: 127.0.0.1:15250\r\nCookie: " + phone
                                + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        // Each case has one thing wrong: a foreign Origin with the right content type, or no
        // Origin with text/plain, which an HTML form can send.
        const QByteArray refused = attack == Attack::ForeignOrigin
                                       ? "Content-Type: application/json\r\nOrigin: http://evil.example\r\n"
                                       : "Content-Type: text/plain\r\n";
        QCOMPARE(exchange(m_port, head + refused + "\r\n" + body, 1, attacker(0)).front().status,
                 attack == Attack::ForeignOrigin ? 403 : 415);
        // Checked before the accepted request below, which puts a song in the sink.
        QVERIFY(m_sink.names.isEmpty());
        // The same head and body with the server's own Origin are accepted, which ties the refusal
        // to the headers. The charset shows that a parameter after the type is allowed.
        const QByteArray own = "Content-Type: application/json; charset=utf-8\r\nOrigin: http://127.0.0.1:15250\r\n";
        QCOMPARE(exchange(m_port, head + own + "\r\n" + body, 1, attacker(0)).front().status, 201);
        break;
    }
    }
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestRequestsAttacks)
#include "tst_requests_attacks.moc"
