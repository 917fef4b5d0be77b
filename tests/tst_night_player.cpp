// The night after a restart, in the real windows: the queue window's rows
// and the player's playlist come back from the night's file, not playing,
// with a note; the key and each phone's songs are the same. A new night,
// or a file that must not come back, starts empty with a new key.
#include "PhoneClient.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "platform/TEdit.h"
#include "platform/TListView.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/Forms.h"
#include "player/windows/GuestRequests.h"
#include "player/windows/MediaAddress.h"
#include "player/windows/UFormMain.h"
#include "player/windows/UFormSong.h"
#include "player/windows/UFrmListSong.h"
#include "requests/NightFile.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using Requests::Night;
using Requests::NightFile::read;

namespace {

const QByteArray Songs = "Alpha.avi;.\\VIDEO\\Alpha.avi\r\n"
                         "Bravo.avi;.\\VIDEO\\Bravo.avi\r\n"
                         "Charlie.avi;.\\VIDEO\\Charlie.avi\r\n"
                         "Delta.avi;.\\VIDEO\\Delta.avi\r\n";
const QString NightJson = QStringLiteral("Night.json");

void queueAtTheKeyboard(const QString &text)
{
    FrmSong->Show();
    QVERIFY(QTest::qWaitForWindowActive(FrmSong));
    FrmSong->Edit1->setFocus();
    FrmSong->Edit1->clear();
    QTest::keyClicks(FrmSong->Edit1, text);
    QTest::keyClick(FrmSong->Edit1, Qt::Key_Return);
    QTest::keyClick(FrmSong->ListView1, Qt::Key_Return);
}

// The queue window's rows as "caption/singer/path".
QStringList rows()
{
    const TListItems &items = FrmListSong->ListView1->items();
    QStringList all;
    for (int row = 0; row < items.count(); ++row)
        all << items.caption(row) + u'/' + FrmMain->Guests->singer(row) + u'/' + items.subItem(row, 0);
    return all;
}

// Whether every row has its own entry in the player's playlist.
bool inStep(TWindowsMediaPlayer *player)
{
    const TListItems &items = FrmListSong->ListView1->items();
    if (player->currentPlaylist.count() != items.count())
        return false;
    for (int row = 0; row < items.count(); ++row) {
        const QString file = ProgramFolder() + u'/' + items.subItem(row, 0).mid(2).replace(u'\\', u'/');
        if (player->currentPlaylist.item(row) != file)
            return false;
    }
    return true;
}

struct Server {
    quint16 port = 0;
    QByteArray key;

    static Server started(GuestRequests::NightStart start = GuestRequests::NightStart::Resume)
    {
        Server server;
        if (FrmMain->Guests->startServer(QStringLiteral("./Songs.list"), start)) {
            server.port = FrmMain->Guests->server().port();
            server.key = FrmMain->Guests->server().key();
        }
        return server;
    }

    QByteArray newPhone() const { return visitAsNewPhone(port, "/api/queue?k=" + key); }

    qint64 ask(const QByteArray &phone, int song, const QString &singer) const
    {
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("song"), song}, {QStringLiteral("singer"), singer}})
                .toJson(QJsonDocument::Compact);
        const std::vector<Reply> replies = exchange(port, requestBytes("POST", "/api/requests", phone, body));
        if (replies.empty() || replies.front().status != 201)
            return 0;
        return replies.front().json().value(QStringLiteral("request")).toInteger();
    }

    // The phone's own requests among the waiting songs.
    QList<qint64> mine(const QByteArray &phone) const
    {
        const std::vector<Reply> replies = exchange(port, requestBytes("GET", "/api/queue", phone));
        QList<qint64> requests;
        if (replies.empty() || replies.front().status != 200)
            return {-1};
        for (const QJsonValue &request : replies.front().json().value(QStringLiteral("mine")).toArray())
            requests << request.toInteger();
        return requests;
    }
};

// The phone's number, from its cookies ("k=...; p=<number>.<secret>").
quint64 phoneNumber(const QByteArray &cookies)
{
    const qsizetype p = cookies.indexOf("p=");
    return cookies.mid(p + 2, cookies.indexOf('.', p) - p - 2).toULongLong();
}

} // namespace

class TestNightPlayer final : public QObject
{
    Q_OBJECT

private slots:
    void theNightComesBack();
    void theNightStartsEmpty_data();
    void theNightStartsEmpty();
};

// Proves: a night made of keyboard songs and two phones' requests, saved by
// the program, comes back in a program started over its file: the same
// rows, singers and paths, each with its playlist entry, nothing playing,
// a note with the count, the same key; each phone's cookie still finds its
// own songs, and new requests and phones are numbered after the old ones.
void TestNightPlayer::theNightComesBack()
{
    QByteArray saved;
    QStringList before;
    QByteArray ann;
    QByteArray bob;
    QList<qint64> annsSongs;
    QList<qint64> bobsSongs;
    QByteArray key;
    {
        Program program(Songs);
        const Server server = Server::started();
        QVERIFY(server.port != 0);
        key = server.key;
        queueAtTheKeyboard(QStringLiteral("alpha"));
        ann = server.newPhone();
        bob = server.newPhone();
        annsSongs << server.ask(ann, 2, QStringLiteral("Ann")) << server.ask(ann, 3, QStringLiteral("Ann"));
        bobsSongs << server.ask(bob, 1, QStringLiteral("Bob"));
        QVERIFY(!annsSongs.contains(0) && !bobsSongs.contains(0));
        queueAtTheKeyboard(QStringLiteral("bravo"));
        before = rows();
        QCOMPARE(before.size(), 5);
        QVERIFY(FrmMain->Guests->nightSaver()->flush(10000));
        saved = program.dir.read(NightJson);
        // The program's own file, for the user alone.
        QVERIFY(read(NightJson, QDateTime::currentMSecsSinceEpoch()).has_value());
#ifndef Q_OS_WIN
        QCOMPARE(QFile::permissions(NightJson) & QFileDevice::Permissions(0x7077),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    }

    Program program(Songs);
    program.dir.write(NightJson, saved);
    const Server server = Server::started();
    QVERIFY(server.port != 0);
    QCOMPARE(rows(), before);
    QTRY_VERIFY(inStep(program.player()));
    QCOMPARE(program.player()->lastNote(), QStringLiteral("5 songs came back from the last session"));
    QCOMPARE(server.key, key);
    QTest::qWait(300);
    QVERIFY(program.player()->playState() != wmppsPlaying);
    QCOMPARE(server.mine(ann), annsSongs);
    QCOMPARE(server.mine(bob), bobsSongs);
    // A stranger's phone has none of them.
    const QByteArray carl = server.newPhone();
    QVERIFY(phoneNumber(carl) > std::max(phoneNumber(ann), phoneNumber(bob)));
    QCOMPARE(server.mine(carl), QList<qint64>());
    QCOMPARE(server.ask(carl, 0, QStringLiteral("Carl")), bobsSongs.last() + 1);
    // Saved again as it goes on, with the same key.
    QVERIFY(FrmMain->Guests->nightSaver()->flush(10000));
    const std::optional<Night> now = read(NightJson, QDateTime::currentMSecsSinceEpoch());
    QVERIFY(now.has_value());
    QCOMPARE(now->key, key);
    QCOMPARE(int(now->songs.size()), 6);
}

void TestNightPlayer::theNightStartsEmpty_data()
{
    QTest::addColumn<QString>("file"); // what stands as Night.json
    QTest::addColumn<bool>("newNight");
    QTest::newRow("a new night asked for") << "recent" << true;
    QTest::newRow("corrupt") << "corrupt" << false;
    QTest::newRow("foreign") << "foreign" << false;
    QTest::newRow("older than 12 hours") << "old" << false;
    QTest::newRow("a folder in its place") << "folder" << false;
}

// Proves: with --new-night's start, or a file that does not come back, the
// queue is empty, no note shows, the key is new and the saved phones are
// strangers; the program goes on, and its first save replaces the file
// (where it can).
void TestNightPlayer::theNightStartsEmpty()
{
    QFETCH(QString, file);
    QFETCH(bool, newNight);
    Program program(Songs);
    const QByteArray oldKey = "abcdefghijklmnopqrstuv";
    Night night;
    night.savedMs = QDateTime::currentMSecsSinceEpoch();
    night.key = oldKey;
    night.lastRequest = 1;
    night.songs = {{QStringLiteral("Alpha.avi"), QStringLiteral(".\\VIDEO\\Alpha.avi"), QStringLiteral("Ann"), 1, 1,
                    "secret-of-ann_0123456", false}};
    if (file == u"old")
        night.savedMs -= Requests::NightFile::KeptMs + 60000;
    QByteArray bytes = Requests::NightFile::toBytes(night);
    if (file == u"corrupt")
        bytes.chop(10);
    if (file == u"foreign")
        bytes.replace("cantora-night", "another-night");
    if (file == u"folder")
        QVERIFY(QDir().mkdir(NightJson));
    else
        program.dir.write(NightJson, bytes);

    const Server server = Server::started(newNight ? GuestRequests::NightStart::New
                                                   : GuestRequests::NightStart::Resume);
    QVERIFY(server.port != 0);
    QCOMPARE(FrmListSong->ListView1->items().count(), 0);
    QCOMPARE(program.player()->lastNote(), QString());
    QVERIFY(server.key != oldKey);
    // The old key, with the old phone's cookie, is refused.
    QCOMPARE(server.mine("k=" + oldKey + "; p=1.secret-of-ann_0123456"), QList<qint64>({-1}));
    QVERIFY(FrmMain->Guests->nightSaver()->flush(10000));
    if (file == u"folder") {
        QVERIFY(QFileInfo(NightJson).isDir());
        QVERIFY(FrmMain->Guests->nightSaver()->failures() >= 1);
    } else {
        const std::optional<Night> now = read(NightJson, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(now.has_value());
        QCOMPARE(now->key, server.key);
        QVERIFY(now->songs.empty());
    }
}

CANTORA_TEST_MAIN(TestNightPlayer)
#include "tst_night_player.moc"
