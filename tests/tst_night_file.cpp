// The night's file without a player: its bytes and back, the files that
// must not come back, which songs come back and in what order, the guests'
// queue saved and restored, and the writer on its own thread.
#include "ListQueue.h"
#include "TestSupport.h"
#include "requests/GuestQueue.h"
#include "requests/NightFile.h"
#include "requests/NightSaver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace Requests;

namespace {

constexpr qint64 Now = 1'800'000'000'000;
constexpr qint64 HourMs = 60 * 60 * 1000;
const QByteArray Key = "abcdefghijklmnopqrstuv";

// A night of four rows: one played, one playing, two waiting (a guest's and
// the keyboard's).
Night sampleNight()
{
    Night night;
    night.savedMs = Now - HourMs;
    night.key = Key;
    night.lastRequest = 7;
    night.lastStarted = 1;
    night.playing = true;
    night.songs = {
        {QStringLiteral("Played"), QStringLiteral(".\\VIDEO\\Played.avi"), QStringLiteral("Ann"), 3, 1, {}, true},
        {QStringLiteral("Playing ใกล้"), QStringLiteral(".\\VIDEO\\ใกล้.avi"), QStringLiteral("Bob \"B\""), 5, 2,
         "secret-of-bob_0123456", true},
        {QStringLiteral("Waiting"), QStringLiteral(".\\VIDEO\\Waiting.avi"), QStringLiteral("Ann"), 7, 1,
         "secret-of-ann_0123456", false},
        {QStringLiteral("Keyboard"), QStringLiteral(".\\VIDEO\\Keyboard.avi"), QString(), 0, 0, {}, false},
    };
    return night;
}

QJsonObject sampleObject()
{
    return QJsonDocument::fromJson(NightFile::toBytes(sampleNight())).object();
}

QByteArray bytesOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// The sample with one change made to its JSON.
QByteArray changed(const std::function<void(QJsonObject &)> &change)
{
    QJsonObject object = sampleObject();
    change(object);
    return bytesOf(object);
}

// The sample with one change made to its song at row.
QByteArray songChanged(int row, const std::function<void(QJsonObject &)> &change)
{
    return changed([&](QJsonObject &object) {
        QJsonArray songs = object.value(QStringLiteral("songs")).toArray();
        QJsonObject song = songs[row].toObject();
        change(song);
        songs[row] = song;
        object[QStringLiteral("songs")] = songs;
    });
}

QStringList names(const std::vector<NightSong> &songs)
{
    QStringList all;
    for (const NightSong &song : songs)
        all << song.name;
    return all;
}

} // namespace

class TestNightFile final : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void badFiles_data();
    void badFiles();
    void comingBack_data();
    void comingBack();
    void queueSavedAndRestored();
    void writtenWholeForTheUserAlone();
    void writerCoalescesAndAnswersAfterTheWrite();
    void writerThatCannotWriteStillAnswers();
};

// Proves: every field of a night, texts in any script and quotes included,
// comes back from its bytes as it was, tagged with the format and version.
void TestNightFile::roundTrip()
{
    const Night night = sampleNight();
    const QByteArray bytes = NightFile::toBytes(night);
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(object.value(QStringLiteral("format")).toString(), QStringLiteral("cantora-night"));
    QCOMPARE(object.value(QStringLiteral("version")).toInt(), NightFile::Version);
    QString why;
    const std::optional<Night> back = NightFile::fromBytes(bytes, &why);
    QVERIFY2(back.has_value(), qPrintable(why));
    QVERIFY(*back == night);
    // A night of no songs, nothing started, is a night too.
    Night empty;
    empty.key = Key;
    QVERIFY(NightFile::fromBytes(NightFile::toBytes(empty)) == empty);
}

void TestNightFile::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("savedAgoMs");
    QTest::addColumn<QString>("why"); // a part of the reason given

    const qint64 hour = HourMs;
    QTest::newRow("empty") << QByteArray() << hour << "JSON";
    QTest::newRow("corrupt JSON") << NightFile::toBytes(sampleNight()).chopped(20) << hour << "JSON";
    QTest::newRow("a list, not an object") << QByteArray("[1, 2]") << hour << "JSON object";
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5) << hour << "JSON";
    QTest::newRow("foreign tag") << changed([](QJsonObject &o) { o[QStringLiteral("format")] = QStringLiteral("other"); })
                                 << hour << "format";
    QTest::newRow("no tag") << changed([](QJsonObject &o) { o.remove(QStringLiteral("format")); }) << hour << "format";
    QTest::newRow("newer version") << changed([](QJsonObject &o) { o[QStringLiteral("version")] = 2; }) << hour
                                   << "version 2";
    QTest::newRow("version 0") << changed([](QJsonObject &o) { o[QStringLiteral("version")] = 0; }) << hour
                               << "version";
    QTest::newRow("version as text") << changed([](QJsonObject &o) { o[QStringLiteral("version")] = QStringLiteral("1"); })
                                     << hour << "version";
    QTest::newRow("too old") << NightFile::toBytes(sampleNight()) << NightFile::KeptMs + 60000 << "minutes ago";
    QTest::newRow("from a clock far ahead") << NightFile::toBytes(sampleNight()) << -hour << "minutes ago";
    QTest::newRow("songs not a list")
        << changed([](QJsonObject &o) { o[QStringLiteral("songs")] = QStringLiteral("x"); }) << hour << "songs";
    QTest::newRow("a song not an object")
        << changed([](QJsonObject &o) { o[QStringLiteral("songs")] = QJsonArray{1, 2}; }) << hour << "not an object";
    QTest::newRow("name a number") << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("name")] = 5; }) << hour
                                   << "\"name\"";
    QTest::newRow("started as text")
        << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("started")] = QStringLiteral("no"); }) << hour
        << "\"started\"";
    QTest::newRow("request a fraction")
        << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("request")] = 6.5; }) << hour << "\"request\"";
    QTest::newRow("request beyond the counter")
        << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("request")] = 8; }) << hour << "\"request\"";
    QTest::newRow("negative phone")
        << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("phone")] = -1; }) << hour << "\"phone\"";
    QTest::newRow("request without a phone")
        << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("phone")] = 0; }) << hour << "without a phone";
    QTest::newRow("a request twice")
        << songChanged(0, [](QJsonObject &s) { s[QStringLiteral("request")] = 7; }) << hour << "twice";
    QTest::newRow("waiting without its secret")
        << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("secret")] = QString(); }) << hour << "secret";
    QTest::newRow("a secret of other characters")
        << songChanged(2, [](QJsonObject &s) { s[QStringLiteral("secret")] = QStringLiteral("a b;c"); }) << hour
        << "secret";
    QTest::newRow("a phone with two secrets")
        << songChanged(1, [](QJsonObject &s) { s[QStringLiteral("phone")] = 1; }) << hour << "two secrets";
    QTest::newRow("short key") << changed([](QJsonObject &o) { o[QStringLiteral("key")] = QStringLiteral("abc"); })
                               << hour << "\"key\"";
    QTest::newRow("no key") << changed([](QJsonObject &o) { o.remove(QStringLiteral("key")); }) << hour << "\"key\"";
    QTest::newRow("last started past the songs")
        << changed([](QJsonObject &o) { o[QStringLiteral("lastStarted")] = 4; }) << hour << "lastStarted";
    QTest::newRow("playing with nothing started") << changed([](QJsonObject &o) {
        o[QStringLiteral("lastStarted")] = -1;
    }) << hour << "playing";
    QTest::newRow("huge count of songs") << changed([](QJsonObject &o) {
        QJsonArray many;
        const QJsonObject song = o.value(QStringLiteral("songs")).toArray().at(3).toObject();
        for (int i = 0; i <= NightFile::MostSongs; ++i)
            many.append(song);
        o[QStringLiteral("songs")] = many;
        o[QStringLiteral("lastStarted")] = -1;
        o[QStringLiteral("playing")] = false;
    }) << hour << "more than";
    QTest::newRow("huge request counter")
        << changed([](QJsonObject &o) { o[QStringLiteral("lastRequest")] = 1e300; }) << hour << "lastRequest";
    QTest::newRow("a huge name") << songChanged(3, [](QJsonObject &s) {
        s[QStringLiteral("name")] = QString(NightFile::MostTextChars + 1, u'x');
    }) << hour << "\"name\"";
    QTest::newRow("larger than the bound")
        << QByteArray(NightFile::MostBytes + 1, ' ') << hour << "larger";
}

// Proves: a file that is damaged, foreign, newer, old or out of its bounds
// gives no night (so the night starts empty) with its reason, and the
// read leaves the file as it was.
void TestNightFile::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, savedAgoMs);
    QFETCH(QString, why);
    TemporaryCurrentDir dir;
    // The time of the save is the sample's: "now" moves instead.
    const qint64 now = sampleNight().savedMs + savedAgoMs;
    dir.write(QStringLiteral("Night.json"), bytes);
    QString reason;
    QVERIFY(!NightFile::read(QStringLiteral("Night.json"), now, &reason).has_value());
    QVERIFY2(reason.contains(why), qPrintable(reason));
    QCOMPARE(dir.read(QStringLiteral("Night.json")), bytes);
}

void TestNightFile::comingBack_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("lastStarted");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("back");
    // Rows: a name each, "*" after it for a started one.
    QTest::newRow("nothing started") << "A B C" << -1 << false << "A B C";
    QTest::newRow("the playing song first") << "A* B* C D" << 1 << true << "B C D";
    QTest::newRow("stopped after a song") << "A* B* C D" << 1 << false << "C D";
    QTest::newRow("played out") << "A* B*" << 1 << false << "";
    // Enter on a later row skips the ones before it, as the guests' queue does.
    QTest::newRow("a chosen row") << "A B C* D" << 2 << true << "C D";
    QTest::newRow("one started earlier waits no more") << "A B* C* D E* F" << 2 << true << "C D F";
}

// Proves: the song that was playing comes back first, then the waiting
// ones in order; played and passed-over songs do not; none is started.
void TestNightFile::comingBack()
{
    QFETCH(QString, rows);
    QFETCH(int, lastStarted);
    QFETCH(bool, playing);
    QFETCH(QString, back);
    Night night;
    night.lastStarted = lastStarted;
    night.playing = playing;
    for (const QString &row : rows.split(u' ', Qt::SkipEmptyParts))
        night.songs.push_back(NightSong{row.left(1), {}, {}, 0, 0, {}, row.endsWith(u'*')});
    const std::vector<NightSong> songs = NightFile::comingBack(night);
    QCOMPARE(names(songs).join(u' '), back);
    for (const NightSong &song : songs)
        QVERIFY(!song.started);
}

// Proves: the guests' queue saves its rows with the sink's paths, its turn
// and its counter, keeps a phone's secret only while its song waits, and a
// queue restored from it places the next request as the first would have.
void TestNightFile::queueSavedAndRestored()
{
    ListQueue sink;
    QueueBoard board;
    GuestQueue first(sink, board);
    int changes = 0;
    first.setOnChange([&] { ++changes; });
    first.queueFromKeyboard(QStringLiteral("K1"), QStringLiteral("k1.avi"));
    QCOMPARE(first.request(QStringLiteral("Ann1"), QStringLiteral("a1.avi"), QStringLiteral("Ann"), 1, "sa").status, 201);
    QCOMPARE(first.request(QStringLiteral("Ann2"), QStringLiteral("a2.avi"), QStringLiteral("Ann"), 1, "sa").status, 201);
    QCOMPARE(first.request(QStringLiteral("Bob1"), QStringLiteral("b1.avi"), QStringLiteral("Bob"), 2, "sb").status, 201);
    first.started(first.nextPosition());
    QVERIFY(changes >= 5);

    Night night = first.saved();
    QCOMPARE(night.lastRequest, 3);
    QCOMPARE(night.lastStarted, 0);
    QVERIFY(night.playing);
    QCOMPARE(int(night.songs.size()), 4);
    // K1 plays; Ann1 Bob1 Ann2 wait, in rounds.
    QCOMPARE(names(night.songs).join(u' '), QStringLiteral("K1 Ann1 Bob1 Ann2"));
    QCOMPARE(night.songs[2].path, QStringLiteral("b1.avi"));
    QCOMPARE(night.songs[2].secret, QByteArray("sb"));

    // Restored: the playing K1 waits first now; the turn goes on from there.
    ListQueue sinkAgain;
    QueueBoard boardAgain;
    GuestQueue again(sinkAgain, boardAgain);
    again.restore(NightFile::comingBack(night), night.lastRequest);
    QCOMPARE(sinkAgain.names.join(u' '), QStringLiteral("K1 Ann1 Bob1 Ann2"));
    QCOMPARE(sinkAgain.paths.join(u' '), QStringLiteral("k1.avi a1.avi b1.avi a2.avi"));
    QCOMPARE(int(boardAgain.read().next.size()), 4);
    QVERIFY(!boardAgain.read().now.has_value());
    const DeskAnswer carl = again.request(QStringLiteral("Carl1"), QString(), QStringLiteral("Carl"), 3, "sc");
    QCOMPARE(carl.request, 4);
    QCOMPARE(sinkAgain.names.join(u' '), QStringLiteral("K1 Ann1 Bob1 Carl1 Ann2"));
    // Bob's phone may still take its song back; Ann's may not take Bob's.
    QCOMPARE(again.remove(3, 1).status, 403);
    QCOMPARE(again.remove(3, 2).status, 204);

    // While Ann1 plays it keeps her phone's secret; once nothing plays,
    // only her waiting Ann2 does.
    again.started(0);
    again.started(1);
    const Night later = again.saved();
    QCOMPARE(later.songs[1].secret, QByteArray("sa"));
    QVERIFY(later.songs[0].secret.isEmpty());
    again.stopped();
    QVERIFY(again.saved().songs[1].secret.isEmpty());
    QCOMPARE(again.saved().songs[3].secret, QByteArray("sa"));
}

// Proves: the file is replaced whole, carries the night, and is readable
// and writable by the user alone, even where one was there before.
void TestNightFile::writtenWholeForTheUserAlone()
{
    TemporaryCurrentDir dir;
    dir.write(QStringLiteral("Night.json"), "an older file, open to all");
    QFile::setPermissions(QStringLiteral("Night.json"), QFileDevice::Permissions(0x6666));
    const QByteArray bytes = NightFile::toBytes(sampleNight());
    QVERIFY(NightFile::write(QStringLiteral("Night.json"), bytes));
    QCOMPARE(dir.read(QStringLiteral("Night.json")), bytes);
#ifndef Q_OS_WIN
    // Owner, group and others (the "user" bits mirror the owner's).
    QCOMPARE(QFile::permissions(QStringLiteral("Night.json")) & QFileDevice::Permissions(0x7077),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    QVERIFY(NightFile::read(QStringLiteral("Night.json"), Now).has_value());
    // No temporary file is left beside it.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("Night.json")}));
}

// Proves: the writing is the saver's thread's, so nights handed over
// during a write are coalesced to the latest; afterWrites answers only once the night
// handed over before it is on disk.
void TestNightFile::writerCoalescesAndAnswersAfterTheWrite()
{
    TemporaryCurrentDir dir;
    Night night = sampleNight();
    for (int i = 0; i < 2000; ++i)
        night.songs.push_back(night.songs.back());
    night.playing = false;
    night.lastStarted = -1;
    for (NightSong &song : night.songs)
        song.started = false;
    // All waiting now: Ann's played song needs her phone's secret too.
    night.songs[0].secret = night.songs[2].secret;
    QVERIFY(NightFile::fromBytes(NightFile::toBytes(night)).has_value());
    NightSaver saver(QStringLiteral("Night.json"));
    constexpr int Saves = 200;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Saves; ++i) {
        night.lastRequest = 7 + i;
        saver.save(night);
    }
    // For the record only: a shared machine makes any bound on time flaky.
    qInfo("%.3f ms a save", double(clock.nsecsElapsed()) / 1e6 / Saves);
    bool answered = false;
    qint64 onDisk = -1;
    saver.afterWrites(this, [&] {
        answered = true;
        const std::optional<Night> written = NightFile::read(QStringLiteral("Night.json"), night.savedMs);
        onDisk = written ? written->lastRequest : -1;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 60000);
    QCOMPARE(onDisk, 7 + Saves - 1);
    QVERIFY2(saver.writes() < Saves, qPrintable(QString::number(saver.writes())));
    QCOMPARE(saver.failures(), 0);
    // With nothing to write, it answers at once.
    bool atOnce = false;
    saver.afterWrites(this, [&] { atOnce = true; });
    QVERIFY(atOnce);
}

// Proves: a writer that cannot write (a folder stands in the file's place)
// counts the failure and still answers, so no guest waits on a bad disk;
// the folder is left as it was.
void TestNightFile::writerThatCannotWriteStillAnswers()
{
    TemporaryCurrentDir dir;
    QVERIFY(QDir().mkdir(QStringLiteral("Night.json")));
    QVERIFY(!NightFile::read(QStringLiteral("Night.json"), Now).has_value());
    NightSaver saver(QStringLiteral("Night.json"));
    saver.save(sampleNight());
    bool answered = false;
    saver.afterWrites(this, [&] { answered = true; });
    QTRY_VERIFY(answered);
    QCOMPARE(saver.failures(), 1);
    QVERIFY(QFileInfo(QStringLiteral("Night.json")).isDir());
}

CANTORA_TEST_MAIN(TestNightFile)
#include "tst_night_file.moc"
