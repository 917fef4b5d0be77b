// The real Cantora killed with SIGKILL at random moments while phones ask
// for songs, and started again in the same folder: every request that had
// its 201 before the kill is back in the queue, in its fair place, with
// the same key, and each phone's cookie still finds its songs. Cantora
// runs on an X server of the test's own (Xvfb): the player needs OpenGL,
// which the offscreen platform lacks.
#include "ListQueue.h"
#include "PhoneClient.h"
#include "TestSupport.h"
#include "requests/GuestQueue.h"
#include "requests/NightFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTcpSocket>

#include <csignal>
#include <random>

#include <sys/types.h>

using namespace Requests;

namespace {

// The test run's kills; scripts/night-soak.sh asks for more.
int kills()
{
    bool given = false;
    const int count = qEnvironmentVariableIntValue("CANTORA_NIGHT_KILLS", &given);
    return given && count > 0 ? count : 3;
}
constexpr int PhonesPerRound = 4;
// One request every so often: within the limits of one address.
constexpr int RequestEveryMs = 150;
constexpr int SongCount = 8;

QByteArray catalogue()
{
    QByteArray lines;
    for (int i = 0; i < SongCount; ++i)
        lines += QByteArray("Song ") + QByteArray::number(i) + ".avi;.\\VIDEO\\Song " + QByteArray::number(i)
                 + ".avi\r\n";
    return lines;
}

// A waiting song as the guests' queue shows it.
struct Waiting {
    qint64 request = 0;
    QString singer;
};

// A phone of the test, with the singer who uses it and the requests that
// had their 201.
struct Phone {
    QByteArray cookies;
    QString singer;
    QList<qint64> confirmed;
};

} // namespace

class TestNightKill final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void requestsWithTheir201SurviveSigkill();

private:
    bool startCantora();
    // The port whose server knows the key, once it answers.
    quint16 findServer(const QByteArray &key, int timeoutMs);
    std::vector<Waiting> waitingSongs(const QByteArray &cookies);
    QList<qint64> mine(const QByteArray &cookies);
    void checkTheRestoredQueue(const QList<Phone> &phones);

    QString m_program;
    QProcess m_xvfb;
    QString m_display;
    QProcess m_cantora;
    quint16 m_port = 0;
};

void TestNightKill::initTestCase()
{
    m_program = qEnvironmentVariable("CANTORA_TEST_BINARY_DIR") + QStringLiteral("/player/Cantora");
    if (!QFileInfo(m_program).isExecutable())
        QSKIP("Cantora is not built");
    // -displayfd: the server picks a free display and says which.
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    if (!m_xvfb.waitForStarted(10000))
        QSKIP("Xvfb cannot be started");
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 20000);
    m_display = u':' + QString::fromLatin1(m_xvfb.readLine().trimmed());
}

void TestNightKill::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        m_xvfb.waitForFinished(10000);
    }
}

bool TestNightKill::startCantora()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_cantora.setProcessEnvironment(environment);
    m_cantora.setWorkingDirectory(QDir::currentPath());
    m_cantora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_cantora.setStandardOutputFile(QProcess::nullDevice());
    m_cantora.start(m_program, {});
    return m_cantora.waitForStarted(10000);
}

quint16 TestNightKill::findServer(const QByteArray &key, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs && m_cantora.state() == QProcess::Running) {
        // Other tests' servers may listen on the same ports: only ours
        // knows the key.
        for (quint16 port = 5150; port < 5170; ++port) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (!probe.waitForConnected(200))
                continue;
            probe.abort();
            const std::vector<Reply> replies = exchange(port, requestBytes("GET", "/api/queue?k=" + key));
            if (!replies.empty() && replies.front().status == 200)
                return port;
        }
        QTest::qWait(100);
    }
    return 0;
}

std::vector<Waiting> TestNightKill::waitingSongs(const QByteArray &cookies)
{
    std::vector<Waiting> songs;
    const std::vector<Reply> replies = exchange(m_port, requestBytes("GET", "/api/queue", cookies));
    if (replies.empty() || replies.front().status != 200)
        return songs;
    for (const QJsonValue &song : replies.front().json().value(QStringLiteral("next")).toArray()) {
        songs.push_back(Waiting{song[QStringLiteral("request")].toInteger(), song[QStringLiteral("singer")].toString()});
    }
    return songs;
}

QList<qint64> TestNightKill::mine(const QByteArray &cookies)
{
    QList<qint64> requests;
    const std::vector<Reply> replies = exchange(m_port, requestBytes("GET", "/api/queue", cookies));
    if (replies.empty() || replies.front().status != 200)
        return {-1};
    for (const QJsonValue &request : replies.front().json().value(QStringLiteral("mine")).toArray())
        requests << request.toInteger();
    return requests;
}

// Every confirmed request waits; the queue is the fair turn's order of the
// requests in it, in the order they came; each phone's own are its.
void TestNightKill::checkTheRestoredQueue(const QList<Phone> &phones)
{
    const std::vector<Waiting> restored = waitingSongs(phones.front().cookies);
    QSet<qint64> waiting;
    QMap<qint64, QString> singers;
    for (const Waiting &song : restored) {
        QVERIFY2(song.request > 0, "only the phones' songs were queued");
        waiting.insert(song.request);
        singers.insert(song.request, song.singer);
    }
    for (const Phone &phone : phones) {
        for (const qint64 request : phone.confirmed)
            QVERIFY2(waiting.contains(request), qPrintable(QStringLiteral("request %1 of %2 had its 201, and is lost")
                                                               .arg(request)
                                                               .arg(phone.singer)));
    }
    // The fair turn, fed the same requests in the order of their numbers.
    ListQueue sink;
    QueueBoard board;
    GuestQueue model(sink, board);
    for (auto it = singers.cbegin(); it != singers.cend(); ++it)
        QCOMPARE(model.request(QString::number(it.key()), QString(), it.value(), 1).status, 201);
    QStringList order;
    for (const Waiting &song : restored)
        order << QString::number(song.request);
    QCOMPARE(order, sink.names);
    // A phone's cookie finds the songs of its singer, and only those. A
    // phone with none waiting is forgotten, as its cookie would make a new
    // one: only the ones with songs are asked, paced within the read limit.
    for (const Phone &phone : phones) {
        QList<qint64> own;
        for (const Waiting &song : restored) {
            if (song.singer == phone.singer)
                own << song.request;
        }
        if (own.isEmpty())
            continue;
        QCOMPARE(mine(phone.cookies), own);
        QTest::qWait(30);
    }
}

// Proves: a request answered 201 is on disk before its answer, so a kill
// at any moment keeps it; the restored queue keeps the fair turn's order,
// the key and the phones; the night goes on from there, over three kills.
void TestNightKill::requestsWithTheir201SurviveSigkill()
{
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("Songs.list"), catalogue());
    const auto stop = qScopeGuard([this] {
        if (m_cantora.state() != QProcess::NotRunning) {
            m_cantora.kill();
            m_cantora.waitForFinished(10000);
        }
    });
    const unsigned seed = std::random_device()();
    qInfo("seed %u", seed);
    std::mt19937 random(seed);
    QList<Phone> phones;
    QByteArray key;
    const int killCount = kills();
    for (int round = 0; round <= killCount; ++round) {
        QVERIFY(startCantora());
        if (round == 0) {
            // The night's key is saved as the server starts.
            QTRY_VERIFY_WITH_TIMEOUT(
                NightFile::read(QStringLiteral("Night.json"), QDateTime::currentMSecsSinceEpoch()).has_value(), 30000);
            key = NightFile::read(QStringLiteral("Night.json"), QDateTime::currentMSecsSinceEpoch())->key;
        }
        // The same key: a server that made a new one is never found.
        m_port = findServer(key, 30000);
        QVERIFY2(m_port != 0, "no server knows the night's key");
        if (round > 0)
            checkTheRestoredQueue(phones);
        if (round == killCount)
            break;

        // New phones and singers each round, so that the caps leave room.
        const qsizetype first = phones.size();
        for (int i = 0; i < PhonesPerRound; ++i) {
            const QByteArray cookies = visitAsNewPhone(m_port, "/api/queue?k=" + key);
            QVERIFY(!cookies.isEmpty());
            phones << Phone{cookies, QStringLiteral("Singer %1-%2").arg(round).arg(i), {}};
        }
        const int killAfterMs = std::uniform_int_distribution<int>(0, 1500)(random);
        qInfo("round %d: kill after %d ms", round, killAfterMs);
        bool killed = false;
        QTimer::singleShot(killAfterMs, this, [&] {
            ::kill(pid_t(m_cantora.processId()), SIGKILL);
            killed = true;
        });
        // The timer sets killed while a request or the pause waits.
        for (int i = 0;; ++i) {
            if (killed)
                break;
            Phone &phone = phones[first + i % PhonesPerRound];
            const int song = std::uniform_int_distribution<int>(0, SongCount - 1)(random);
            const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("song"), song},
                                                              {QStringLiteral("singer"), phone.singer}})
                                        .toJson(QJsonDocument::Compact);
            const std::vector<Reply> replies =
                exchange(m_port, requestBytes("POST", "/api/requests", phone.cookies, body));
            if (!replies.empty() && replies.front().status == 201)
                phone.confirmed << replies.front().json().value(QStringLiteral("request")).toInteger();
            QTest::qWait(RequestEveryMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_cantora.state(), QProcess::NotRunning, 10000);
        QCOMPARE(m_cantora.exitStatus(), QProcess::CrashExit);
    }
    qsizetype confirmed = 0;
    for (const Phone &phone : phones)
        confirmed += phone.confirmed.size();
    qInfo("%lld requests had their 201", qlonglong(confirmed));
}

CANTORA_TEST_MAIN(TestNightKill)
#include "tst_night_kill.moc"
