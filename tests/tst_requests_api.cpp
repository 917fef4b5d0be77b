// The request server as the guests' phones meet it, over 127.0.0.1: the
// key, the phones' cookies, the page's files, the limits, the API's answers
// and what they do to the queue.
#include "ListQueue.h"
#include "PhoneClient.h"
#include "TestSupport.h"
#include "requests/GuestQueue.h"
#include "requests/HttpConnection.h"
#include "requests/RequestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace Requests;

namespace {

const QByteArray Markup = "<img src=x onerror=alert(1)>";
const PhoneLimits Unlimited{1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6, 1e6};

QByteArray post(const QByteArray &head, const QByteArray &body)
{
    return "POST /api/requests HTTP/1.1\r\n" + head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
           + body;
}

} // namespace

class TestRequestsApi final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void joinAddress();
    void key_data();
    void key();
    void cookiesAfterKeyedVisit();
    void guardHeaders();
    void pageFiles_data();
    void pageFiles();
    void refusals_data();
    void refusals();
    void searchRateLimit();
    void requestRateLimit();
    void wrongRequestsRateLimit_data();
    void wrongRequestsRateLimit();
    void fairTurnAndCap();
    void removal();
    void singerNames_data();
    void singerNames();
    void markupIsText();
    void idleConnectionCloses_data();
    void idleConnectionCloses();
    void searchWhileTheQueueIsBusy();

private:
    void startServer(const PhoneLimits &limits);
    // A phone that has made its first keyed visit: its cookies.
    QByteArray newPhone();
    Reply call(const QByteArray &method, const QByteArray &target, const QByteArray &cookies,
               const QByteArray &body = {});
    Reply ask(const QByteArray &phone, int song, const QString &singer);

    QTemporaryDir m_dir;
    ListQueue m_sink;
    QueueBoard m_board;
    std::unique_ptr<GuestQueue> m_queue;
    std::unique_ptr<RequestServer> m_server;
    quint16 m_port = 0;
    QByteArray m_key;
};

void TestRequestsApi::initTestCase()
{
    qputenv("CANTORA_LAN_ADDRESS", "127.0.0.1");
    QFile catalogue(m_dir.filePath(QStringLiteral("Songs.list")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write("Yesterday;.\\VIDEO\\Yesterday\r\n"
                    "Let It Be;.\\VIDEO\\Let It Be\r\n"
                    "Café del Mar;.\\VIDEO\\Café del Mar\r\n"
                    + Markup + ";.\\VIDEO\\x\r\n");
    catalogue.close();
}

void TestRequestsApi::init()
{
    // A fresh server and queue for each test; only the tests of the rate
    // limits keep them as the night has them.
    startServer(QByteArray(QTest::currentTestFunction()).endsWith("RateLimit") ? PhoneLimits() : Unlimited);
}

void TestRequestsApi::startServer(const PhoneLimits &limits)
{
    m_server.reset();
    m_sink = ListQueue();
    m_queue = std::make_unique<GuestQueue>(m_sink, m_board);
    m_server = std::make_unique<RequestServer>(*m_queue, m_board);
    QVERIFY(m_server->start(m_dir.filePath(QStringLiteral("Songs.list")), 15150, limits));
    m_port = m_server->port();
    m_key = m_server->key();
}

QByteArray TestRequestsApi::newPhone()
{
    return visitAsNewPhone(m_port, "/?k=" + m_key);
}

Reply TestRequestsApi::call(const QByteArray &method, const QByteArray &target, const QByteArray &cookies,
                            const QByteArray &body)
{
    const std::vector<Reply> replies = exchange(m_port, requestBytes(method, target, cookies, body));
    return replies.empty() ? Reply() : replies.front();
}

Reply TestRequestsApi::ask(const QByteArray &phone, int song, const QString &singer)
{
    const QJsonObject fields{{QStringLiteral("song"), song}, {QStringLiteral("singer"), singer}};
    return call("POST", "/api/requests", phone, QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

// Proves: the join address is the LAN address the environment names, the
// port listened on and the night's key, and a new start makes a new key.
void TestRequestsApi::joinAddress()
{
    QCOMPARE(m_server->joinAddress(),
             QStringLiteral("http://127.0.0.1:%1/?k=%2").arg(m_port).arg(QString::fromLatin1(m_key)));
    QVERIFY(m_key.size() >= 22);
    QCOMPARE(QByteArray::fromBase64(m_key, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors).size(), 16);
    GuestQueue otherQueue(m_sink, m_board);
    RequestServer other(otherQueue, m_board);
    QVERIFY(other.start(m_dir.filePath(QStringLiteral("Songs.list")), 15150));
    QVERIFY(other.port() != m_port);
    QVERIFY(other.key() != m_key);
}

void TestRequestsApi::key_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("cookies");
    QTest::addColumn<int>("status");
    // "KEY" stands for the night's key.
    QTest::newRow("none") << QByteArray("/api/queue") << QByteArray() << 403;
    QTest::newRow("wrong") << QByteArray("/api/queue?k=AAAAAAAAAAAAAAAAAAAAAA") << QByteArray() << 403;
    QTest::newRow("one short") << QByteArray("/api/queue?k=KEY-") << QByteArray() << 403;
    QTest::newRow("wrong cookie") << QByteArray("/api/queue") << QByteArray("k=AAAAAAAAAAAAAAAAAAAAAA") << 403;
    // The page's files hold no secret; a phone that refuses cookies loads
    // them so, and its script sends the key.
    QTest::newRow("page without") << QByteArray("/") << QByteArray() << 200;
    QTest::newRow("script without") << QByteArray("/app.js") << QByteArray() << 200;
    QTest::newRow("style without") << QByteArray("/style.css") << QByteArray() << 200;
    QTest::newRow("page, wrong key") << QByteArray("/?k=AAAAAAAAAAAAAAAAAAAAAA") << QByteArray() << 200;
    QTest::newRow("unknown without") << QByteArray("/etc/passwd") << QByteArray() << 403;
    QTest::newRow("right") << QByteArray("/api/queue?k=KEY") << QByteArray() << 200;
    QTest::newRow("right cookie") << QByteArray("/api/queue") << QByteArray("k=KEY") << 200;
    QTest::newRow("right among others") << QByteArray("/api/search?q=x&k=KEY") << QByteArray() << 200;
}

// Proves: without the night's key, in the query or a cookie, every path
// but the page's three files gets 403 and no detail; no cookie is set
// without the key.
void TestRequestsApi::key()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, cookies);
    QFETCH(int, status);
    const QByteArray shortKey = m_key.chopped(1);
    target.replace("KEY-", shortKey).replace("KEY", m_key);
    cookies.replace("KEY", m_key);
    const Reply reply = call("GET", target, cookies);
    QCOMPARE(reply.status, status);
    if (status == 403)
        QCOMPARE(reply.body, QByteArray("Forbidden\n"));
    if (!target.contains(m_key) && !cookies.contains(m_key)) {
        QVERIFY(reply.cookies().isEmpty());
        QVERIFY(reply.header("X-Phone").isEmpty());
    }
}

// Proves: the first keyed visit sets the key and the phone's secret as
// cookies scripts cannot read, and the page's later calls need no key.
void TestRequestsApi::cookiesAfterKeyedVisit()
{
    const Reply first = call("GET", "/?k=" + m_key, QByteArray());
    QCOMPARE(first.status, 200);
    const QList<QByteArray> cookies = first.cookies();
    QCOMPARE(cookies.size(), 2);
    for (const QByteArray &cookie : cookies) {
        QVERIFY2(cookie.contains("; HttpOnly") && cookie.contains("; SameSite=Strict") && cookie.contains("; Path=/"),
                 cookie.constData());
    }
    QVERIFY(cookies[0].startsWith("k=" + m_key + ';'));
    QVERIFY(cookies[1].startsWith("p="));
    const QByteArray phone = cookies[0].split(';').front() + "; " + cookies[1].split(';').front();
    const Reply later = call("GET", "/api/queue", phone);
    QCOMPARE(later.status, 200);
    // Known: nothing set again.
    QVERIFY(later.cookies().isEmpty());
    // A made-up phone secret with the right key is a new phone.
    const Reply forged = call("GET", "/api/queue", "k=" + m_key + "; p=1.AAAAAAAAAAAAAAAAAAAAAA");
    QCOMPARE(forged.status, 200);
    QCOMPARE(forged.cookies().size(), 1);
    QVERIFY(forged.cookies().front() != cookies[1]);
}

// Proves: every answer, refusals included, carries the guard headers.
void TestRequestsApi::guardHeaders()
{
    const QByteArray phone = newPhone();
    const QList<Reply> replies = {call("GET", "/", QByteArray()), call("GET", "/", phone),
                                  call("GET", "/api/search?q=let", phone), call("GET", "/nothing", phone),
                                  exchange(m_port, "BAD\r\n\r\n").front()};
    for (const Reply &reply : replies) {
        QCOMPARE(reply.header("Content-Security-Policy"),
                 QByteArray("default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                            "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"));
        QCOMPARE(reply.header("X-Content-Type-Options"), QByteArray("nosniff"));
        QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
        QCOMPARE(reply.header("Referrer-Policy"), QByteArray("no-referrer"));
    }
}

void TestRequestsApi::pageFiles_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("resource");
    QTest::newRow("page") << QByteArray("/") << 200 << QByteArray("text/html; charset=utf-8") << ":/page/index.html";
    QTest::newRow("script") << QByteArray("/app.js") << 200 << QByteArray("text/javascript; charset=utf-8")
                            << ":/page/app.js";
    QTest::newRow("style") << QByteArray("/style.css") << 200 << QByteArray("text/css; charset=utf-8")
                           << ":/page/style.css";
    QTest::newRow("index by name") << QByteArray("/index.html") << 404 << QByteArray() << "";
    QTest::newRow("up a folder") << QByteArray("/../CMakeLists.txt") << 404 << QByteArray() << "";
    QTest::newRow("encoded up") << QByteArray("/%2e%2e/%2e%2e/etc/passwd") << 404 << QByteArray() << "";
    QTest::newRow("resource path") << QByteArray("/:/page/app.js") << 404 << QByteArray() << "";
}

// Proves: the three files come from the built-in page, with their types,
// and no other path names a file.
void TestRequestsApi::pageFiles()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QString, resource);
    const Reply reply = call("GET", target, newPhone());
    QCOMPARE(reply.status, status);
    if (status != 200)
        return;
    QCOMPARE(reply.header("Content-Type"), type);
    QFile file(resource);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(reply.body, file.readAll());
}

void TestRequestsApi::refusals_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    // "COOKIES" stands for a keyed phone's cookies.
    const QByteArray head = "Host: 127.0.0.1\r\nContent-Type: application/json\r\nCookie: COOKIES\r\n";
    const QByteArray body4k(4096 - 13, 'a');
    QTest::newRow("garbage") << QByteArray("hello\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("HTTP/2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("space in target") << "GET /a b HTTP/1.1\r\n" + head + "\r\n" << 400;
    QTest::newRow("bare LF") << QByteArray("GET / HTTP/1.1\nHost: 127.0.0.1\r\n\r\n") << 400;
    QTest::newRow("header without colon") << "GET / HTTP/1.1\r\nHost x\r\n" + head + "\r\n" << 400;
    QTest::newRow("folded header") << "GET / HTTP/1.1\r\n" + head + " folded\r\n\r\n" << 400;
    QTest::newRow("header section 9 KiB") << "GET / HTTP/1.1\r\n" + head + "X: " + QByteArray(9000, 'a') + "\r\n\r\n"
                                          << 431;
    QTest::newRow("endless header") << "GET / HTTP/1.1\r\nX: " + QByteArray(9000, 'a') << 431;
    QTest::newRow("post without length") << "POST /api/requests HTTP/1.1\r\n" + head + "\r\n{}" << 411;
    QTest::newRow("chunked") << "POST /api/requests HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                             << 411;
    QTest::newRow("body over 4 KiB") << "POST /api/requests HTTP/1.1\r\n" + head + "Content-Length: 4097\r\n\r\n"
                                     << 413;
    QTest::newRow("huge length") << "POST /api/requests HTTP/1.1\r\n" + head + "Content-Length: 99999999999\r\n\r\n"
                                 << 400;
    QTest::newRow("negative length") << "POST /api/requests HTTP/1.1\r\n" + head + "Content-Length: -1\r\n\r\n" << 400;
    QTest::newRow("two lengths") << "POST /api/requests HTTP/1.1\r\n" + head
                                        + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}"
                                 << 400;
    QTest::newRow("body of 4 KiB is read") << "POST /api/requests HTTP/1.1\r\n" + head
                                                  + "Content-Length: 4096\r\n\r\n{\"singer\": \"" + body4k + "\"}"
                                           << 400;
    QTest::newRow("not JSON") << post(head, "abc") << 400;
    QTest::newRow("array") << post(head, "[0, \"Ann\"]") << 400;
    QTest::newRow("song as text") << post(head, "{\"song\":\"1\",\"singer\":\"Ann\"}") << 400;
    QTest::newRow("singer as number") << post(head, "{\"song\":1,\"singer\":7}") << 400;
    QTest::newRow("no singer") << post(head, "{\"song\":1}") << 400;
    QTest::newRow("no such song") << post(head, "{\"song\":99,\"singer\":\"Ann\"}") << 400;
    QTest::newRow("negative song") << post(head, "{\"song\":-1,\"singer\":\"Ann\"}") << 400;
    QTest::newRow("half a song") << post(head, "{\"song\":0.5,\"singer\":\"Ann\"}") << 400;
    QTest::newRow("search of 101") << "GET /api/search?q=" + QByteArray(101, 'a') + " HTTP/1.1\r\n" + head + "\r\n"
                                   << 400;
    QTest::newRow("search of 100") << "GET /api/search?q=" + QByteArray(100, 'a') + " HTTP/1.1\r\n" + head + "\r\n"
                                   << 200;
    QTest::newRow("search of 100 Thai") << "GET /api/search?q=" + QByteArray("%E0%B8%81").repeated(100)
                                                 + " HTTP/1.1\r\n" + head + "\r\n"
                                          << 200;
    QTest::newRow("bad page") << "GET /api/search?q=a&page=-1 HTTP/1.1\r\n" + head + "\r\n" << 400;
    QTest::newRow("delete a search") << "DELETE /api/search HTTP/1.1\r\n" + head + "\r\n" << 405;
    QTest::newRow("post the page") << "POST / HTTP/1.1\r\n" + head + "Content-Length: 0\r\n\r\n" << 405;
    QTest::newRow("get requests") << "GET /api/requests HTTP/1.1\r\n" + head + "\r\n" << 405;
    QTest::newRow("remove unknown") << "DELETE /api/requests/77 HTTP/1.1\r\n" + head + "\r\n" << 404;
    QTest::newRow("remove nonsense") << "DELETE /api/requests/x HTTP/1.1\r\n" + head + "\r\n" << 404;
    QTest::newRow("unknown path") << "GET /api/songs HTTP/1.1\r\n" + head + "\r\n" << 404;
}

// Proves: each malformed or oversized request gets its status, and none
// changes the queue.
void TestRequestsApi::refusals()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, status);
    raw.replace("COOKIES", newPhone());
    const std::vector<Reply> replies = exchange(m_port, raw);
    QCOMPARE(int(replies.size()), 1);
    QCOMPARE(replies.front().status, status);
    QVERIFY(m_sink.names.isEmpty());
    // The server still answers.
    QCOMPARE(call("GET", "/api/queue", newPhone()).status, 200);
}

// Proves: a phone searching far faster than anyone types gets 429, and
// another phone is not held back by it. The searches go in one write, so
// that far more than the burst arrive at once.
void TestRequestsApi::searchRateLimit()
{
    const QByteArray phone = newPhone();
    const QByteArray one = requestBytes("GET", "/api/search?q=let", phone);
    const std::vector<Reply> replies = exchange(m_port, one.repeated(40), 40);
    QCOMPARE(int(replies.size()), 40);
    QCOMPARE(replies.front().status, 200);
    QCOMPARE(replies.back().status, 429);
    QCOMPARE(call("GET", "/api/search?q=let", newPhone()).status, 200);
}

void TestRequestsApi::wrongRequestsRateLimit_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("no such path") << QByteArray("GET") << QByteArray("/nothing") << 404;
    QTest::newRow("wrong method") << QByteArray("DELETE") << QByteArray("/api/queue") << 405;
}

// Proves: answers that refuse a request still cost the phone a token, so a
// phone pouring them in gets 429 like any other, and another phone is not
// held back by it.
void TestRequestsApi::wrongRequestsRateLimit()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    const QByteArray phone = newPhone();
    const std::vector<Reply> replies = exchange(m_port, requestBytes(method, target, phone).repeated(40), 40);
    QCOMPARE(int(replies.size()), 40);
    QCOMPARE(replies.front().status, status);
    QCOMPARE(replies.back().status, 429);
    QCOMPARE(call("GET", "/api/queue", newPhone()).status, 200);
}

// Proves: song requests beyond the burst get 429 and queue nothing more.
void TestRequestsApi::requestRateLimit()
{
    const QByteArray phone = newPhone();
    QByteArray raw;
    for (int i = 0; i < 12; ++i) {
        const QByteArray body = "{\"song\":0,\"singer\":\"S" + QByteArray::number(i) + "\"}";
        raw += requestBytes("POST", "/api/requests", phone, body);
    }
    const std::vector<Reply> replies = exchange(m_port, raw, 12);
    QCOMPARE(int(replies.size()), 12);
    int taken = 0;
    for (const Reply &reply : replies) {
        QVERIFY(reply.status == 201 || reply.status == 429);
        taken += reply.status == 201;
    }
    QVERIFY(taken >= 3);
    QCOMPARE(replies.back().status, 429);
    QCOMPARE(m_sink.names.size(), taken);
}

// Proves: requests take the fair turn into the player's queue, a guest's
// fourth waiting song is refused with a clear message, and GET /api/queue
// shows the order, the singers and the phone's own requests.
void TestRequestsApi::fairTurnAndCap()
{
    const QByteArray ann = newPhone();
    const QByteArray bob = newPhone();
    QCOMPARE(ask(ann, 0, QStringLiteral("Ann")).status, 201);
    QCOMPARE(ask(ann, 1, QStringLiteral("Ann")).status, 201);
    QCOMPARE(ask(bob, 2, QStringLiteral("Bob")).status, 201);
    m_queue->queueFromKeyboard(QStringLiteral("Host's"), QStringLiteral(".\\VIDEO\\h"));
    QCOMPARE(ask(ann, 0, QStringLiteral("Ann")).status, 201);
    const Reply fourth = ask(bob, 1, QStringLiteral("ann"));
    QCOMPARE(fourth.status, 409);
    QCOMPARE(fourth.json().value(QStringLiteral("error")).toString(), QStringLiteral("ann already has 3 songs waiting."));
    // Ann, Ann; Bob joins round one after Ann's first; the keyboard too;
    // Ann's third starts round three.
    QCOMPARE(m_sink.names, QStringList({"Yesterday", "Café del Mar", "Host's", "Let It Be", "Yesterday"}));
    QCOMPARE(m_sink.paths.at(3), QStringLiteral(".\\VIDEO\\Let It Be"));
    const QJsonObject queue = call("GET", "/api/queue", ann).json();
    QVERIFY(queue.value(QStringLiteral("now")).isNull());
    QStringList singers;
    QList<bool> fromPhone;
    for (const QJsonValue &song : queue.value(QStringLiteral("next")).toArray()) {
        singers << song.toObject().value(QStringLiteral("singer")).toString();
        fromPhone << !song.toObject().value(QStringLiteral("request")).isNull();
    }
    QCOMPARE(singers, QStringList({"Ann", "Bob", "", "Ann", "Ann"}));
    QCOMPARE(fromPhone, QList<bool>({true, true, false, true, true}));
    QCOMPARE(queue.value(QStringLiteral("mine")).toArray().size(), 3);
    // The first starts: it shows as now, and Ann may ask for another.
    m_queue->started(0);
    const QJsonObject now = call("GET", "/api/queue", ann).json().value(QStringLiteral("now")).toObject();
    QCOMPARE(now.value(QStringLiteral("name")).toString(), QStringLiteral("Yesterday"));
    QCOMPARE(now.value(QStringLiteral("singer")).toString(), QStringLiteral("Ann"));
    QCOMPARE(ask(ann, 2, QStringLiteral("Ann")).status, 201);
}

// Proves: a phone removes its own waiting song (204), not another's (403),
// nor an unknown one (404), and the queue loses only that song.
void TestRequestsApi::removal()
{
    const QByteArray ann = newPhone();
    const QByteArray bob = newPhone();
    const qint64 annsSong = ask(ann, 0, QStringLiteral("Ann")).json().value(QStringLiteral("request")).toInteger();
    const qint64 bobsSong = ask(bob, 1, QStringLiteral("Bob")).json().value(QStringLiteral("request")).toInteger();
    QVERIFY(annsSong > 0 && bobsSong > 0);
    QCOMPARE(call("DELETE", "/api/requests/" + QByteArray::number(bobsSong), ann).status, 403);
    QCOMPARE(call("DELETE", "/api/requests/" + QByteArray::number(bobsSong + 100), ann).status, 404);
    const QJsonArray mine = call("GET", "/api/queue", ann).json().value(QStringLiteral("mine")).toArray();
    QCOMPARE(mine, QJsonArray({annsSong}));
    const Reply removed = call("DELETE", "/api/requests/" + QByteArray::number(annsSong), ann);
    QCOMPARE(removed.status, 204);
    QVERIFY(removed.body.isEmpty());
    QCOMPARE(m_sink.names, QStringList({"Let It Be"}));
    QCOMPARE(call("DELETE", "/api/requests/" + QByteArray::number(annsSong), ann).status, 404);
    // A started song stays.
    m_queue->started(0);
    QCOMPARE(call("DELETE", "/api/requests/" + QByteArray::number(bobsSong), bob).status, 409);
    QCOMPARE(m_sink.names, QStringList({"Let It Be"}));
}

void TestRequestsApi::singerNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain") << "Ann" << 201 << "Ann";
    QTest::newRow("trimmed") << "  Ann  Lee \t" << 201 << "Ann Lee";
    QTest::newRow("controls gone") << "A\u0007n\u001bn\u202e" << 201 << "Ann";
    QTest::newRow("40") << QString(40, u'x') << 201 << QString(40, u'x');
    QTest::newRow("40 Thai") << QString(40, QChar(0x0E01)) << 201 << QString(40, QChar(0x0E01));
    QTest::newRow("41") << QString(41, u'x') << 400 << "";
    QTest::newRow("empty") << "" << 400 << "";
    QTest::newRow("blank") << " \t " << 400 << "";
    QTest::newRow("controls only") << "\u0001\u0002" << 400 << "";
    QTest::newRow("composed") << QStringLiteral("Jose\u0301") << 201 << QStringLiteral("Jos\u00e9");
    QTest::newRow("a pile of marks") << QStringLiteral("a") + QString(39, QChar(0x0301)) << 201
                                     << QStringLiteral("\u00e1\u0301");
    QTest::newRow("marks on each letter") << QStringLiteral("\u00e1\u0302\u0303b\u0301\u0302\u0303") << 201
                                          << QStringLiteral("\u00e1\u0302b\u0301\u0302");
    QTest::newRow("Vietnamese") << QStringLiteral("Nguy\u1ec5n") << 201 << QStringLiteral("Nguy\u1ec5n");
    QTest::newRow("Thai vowel and tone") << QStringLiteral("\u0E01\u0E34\u0E48") << 201
                                         << QStringLiteral("\u0E01\u0E34\u0E48");
    QTest::newRow("Hangul filler") << QStringLiteral("\u3164") << 400 << "";
    QTest::newRow("fillers and space") << QStringLiteral("\u3164 \u2800\uFFA0") << 400 << "";
    QTest::newRow("filler in a name") << QStringLiteral("Ann\u3164Lee") << 201 << "Ann Lee";
    QTest::newRow("marks alone") << QString(3, QChar(0x0301)) << 400 << "";
    QTest::newRow("percent two") << "Ann %2" << 201 << "Ann %2";
}

// Proves: a singer's name is composed, loses control characters, blank
// fillers, outer spaces and marks piled past two on one letter, and is
// refused with nothing visible or over 40 characters.
void TestRequestsApi::singerNames()
{
    QFETCH(QString, typed);
    QFETCH(int, status);
    QFETCH(QString, kept);
    const QByteArray phone = newPhone();
    QCOMPARE(ask(phone, 0, typed).status, status);
    const QJsonArray next = call("GET", "/api/queue", phone).json().value(QStringLiteral("next")).toArray();
    QCOMPARE(next.size(), status == 201 ? 1 : 0);
    if (status == 201)
        QCOMPARE(next.first().toObject().value(QStringLiteral("singer")).toString(), kept);
}

// Proves: a song or singer name that looks like markup comes back as JSON
// text, never as markup, and with a type that no browser sniffs.
void TestRequestsApi::markupIsText()
{
    const QByteArray phone = newPhone();
    const Reply found = call("GET", "/api/search?q=onerror", phone);
    QCOMPARE(found.header("Content-Type"), QByteArray("application/json"));
    const QJsonArray songs = found.json().value(QStringLiteral("songs")).toArray();
    QCOMPARE(songs.size(), 1);
    QCOMPARE(songs.first().toObject().value(QStringLiteral("name")).toString(), QString::fromUtf8(Markup));
    QCOMPARE(songs.first().toObject().value(QStringLiteral("id")).toInt(), 3);
    QCOMPARE(ask(phone, 3, QString::fromUtf8(Markup).left(40)).status, 201);
    const QJsonObject queued = call("GET", "/api/queue", phone).json().value(QStringLiteral("next")).toArray().first().toObject();
    QCOMPARE(queued.value(QStringLiteral("name")).toString(), QString::fromUtf8(Markup));
    QCOMPARE(queued.value(QStringLiteral("singer")).toString(), QString::fromUtf8(Markup).left(40));
}

// Proves: a connection that sends nothing, or half a request, is closed by
// the server once the idle bound has passed, and not before. The rows use a
// short bound; one waits out the night's own.
void TestRequestsApi::idleConnectionCloses_data()
{
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<QByteArray>("sent");
    const QByteArray half = "GET /api/queue HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    QTest::newRow("nothing sent") << 400 << QByteArray();
    QTest::newRow("half a request") << 400 << half;
    QTest::newRow("half a request, the night's bound") << HttpConnection::IdleMs << half;
}

void TestRequestsApi::idleConnectionCloses()
{
    QFETCH(int, idleMs);
    QFETCH(QByteArray, sent);
    const bool nightsBound = idleMs == HttpConnection::IdleMs;
    if (nightsBound && underSanitizers())
        QSKIP("The night's own idle bound is waited out in the plain build's run of this test");
    HttpConnection::setIdleMs(idleMs);
    const auto restore = qScopeGuard([] { HttpConnection::setIdleMs(HttpConnection::IdleMs); });

    QElapsedTimer sinceConnect;
    sinceConnect.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(socket.waitForConnected(30000));
    socket.write(sent);
    // With a short bound, closed well before the night's bound would close
    // it, so that a bound not taken up shows here.
    const int closedWithinMs = nightsBound ? 60000 : HttpConnection::IdleMs - 1000;
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, closedWithinMs);
    // Not before the bound; a coarse timer may fire a little early.
    QVERIFY2(sinceConnect.elapsed() >= idleMs * 9 / 10, qPrintable(QString::number(sinceConnect.elapsed())));
}

// Proves: while a song request waits for the GUI thread, which holds the
// queue and is busy (here it runs no events at all), another phone's search
// is answered; the request is then taken once the GUI thread is free.
void TestRequestsApi::searchWhileTheQueueIsBusy()
{
    using namespace std::chrono_literals;
    const QByteArray ann = newPhone();
    const QByteArray bob = newPhone();
    QTcpSocket annsPhone;
    annsPhone.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(annsPhone.waitForConnected(30000));
    annsPhone.write(requestBytes("POST", "/api/requests", ann, "{\"song\":0,\"singer\":\"Ann\"}"));
    QVERIFY(annsPhone.waitForBytesWritten(30000));

    std::promise<Reply> searched;
    std::future<Reply> answer = searched.get_future();
    std::thread bobsPhone([&] {
        std::this_thread::sleep_for(300ms); // Ann's request reaches the server first
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        socket.waitForConnected(30000);
        socket.write(requestBytes("GET", "/api/search?q=let", bob));
        socket.waitForBytesWritten(30000);
        QByteArray bytes;
        Reply reply;
        while (!parseReply(bytes, reply) && socket.waitForReadyRead(30000))
            bytes += socket.readAll();
        searched.set_value(reply);
    });
    const bool answeredMeanwhile = answer.wait_for(30s) == std::future_status::ready;
    bobsPhone.join();
    QVERIFY(answeredMeanwhile);
    const Reply search = answer.get();
    QCOMPARE(search.status, 200);
    QCOMPARE(search.json().value(QStringLiteral("songs")).toArray().size(), 1);

    QByteArray bytes;
    Reply taken;
    QVERIFY(QTest::qWaitFor([&] { bytes += annsPhone.readAll(); return parseReply(bytes, taken); }, 30000));
    QCOMPARE(taken.status, 201);
    QCOMPARE(m_sink.names, QStringList({"Yesterday"}));
}

CANTORA_TEST_MAIN(TestRequestsApi)
#include "tst_requests_api.moc"
