// The rules behind the guests' requests, without a server: the fair turn
// over a sequence of requests, starts and removals, and the search's rule
// for words, letter case, accents and Thai, which for a single ASCII word
// agrees with the search window's.
#include "TestSupport.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "platform/TListView.h"
#include "player/windows/UFormSong.h"
#include "requests/FairTurn.h"
#include "ListQueue.h"
#include "CatalogueLines.h"
#include "MidiSongs.h"
#include "player/screen/ScreenNote.h"
#include "requests/GuestAddress.h"
#include "requests/GuestQueue.h"
#include "requests/PhoneBook.h"
#include "requests/SearchIndex.h"

using namespace Requests;

namespace {

const QStringList Songs = {
    QStringLiteral("Let It Be"),
    QStringLiteral("Yesterday"),
    QStringLiteral("Café del Mar"),
    QStringLiteral("CAFE SOCIETY"),
    QStringLiteral("Été indien"),
    QStringLiteral("Ελπίδα"),
    QStringLiteral("Ночь"),
    QStringLiteral("ใกล้"),
    QStringLiteral("ไกล"),
    QStringLiteral("Blue Bayou - Linda Ronstadt"),
    QStringLiteral("Be My Baby"),
    QStringLiteral("Lettuce 2000"),
};

QStringList found(const SearchIndex &index, const QString &text)
{
    QStringList names;
    for (const int song : index.search(text, 0).songs)
        names << index.name(song);
    return names;
}

} // namespace

class TestRequestsRules final : public QObject
{
    Q_OBJECT

private slots:
    void fairTurn_data();
    void fairTurn();
    void refusalNamesTheSingerAsTyped();
    void search_data();
    void search();
    void singleAsciiWordAgreesWithTheSearchWindow_data();
    void singleAsciiWordAgreesWithTheSearchWindow();
    void pages();
    void mostWords();
    void ncnSongsByTheirTitle();
    void guestsWaitingInAll();
    void addressForms_data();
    void addressForms();
    void addressTableForgetsTheOldest();
    void noteKeepsToItsLine();
};

void TestRequestsRules::fairTurn_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("queue");
    // Steps, space-separated: "Ann" a request of Ann's (her songs are named
    // Ann1, Ann2, ...); "-" a song at the keyboard (K1, K2, ...); ">" the
    // next waiting song starts; "xAnn2" Ann's second is removed. The queue,
    // every song of the night in order; "!" marks a refused request.
    QTest::newRow("keyboard only appends") << "- - - > -" << "K1 K2 K3 K4";
    QTest::newRow("one singer") << "Ann Ann Ann" << "Ann1 Ann2 Ann3";
    QTest::newRow("fourth refused") << "Ann Ann Ann Ann" << "Ann1 Ann2 Ann3 !";
    QTest::newRow("name's case and spaces") << "Ann ANN  ann Ann" << "Ann1 Ann2 Ann3 !";
    QTest::newRow("rounds") << "Ann Ann Bob Carl Bob" << "Ann1 Bob1 Carl1 Ann2 Bob2";
    QTest::newRow("late singer joins round one") << "Ann Ann Ann Bob" << "Ann1 Bob1 Ann2 Ann3";
    QTest::newRow("keyboard is a singer") << "Ann Ann - Bob -" << "Ann1 K1 Bob1 Ann2 K2";
    QTest::newRow("keyboard has no cap") << "- - - - Ann" << "K1 Ann1 K2 K3 K4";
    QTest::newRow("started leaves the waiting") << "Ann Ann Ann > Ann Bob" << "Ann1 Ann2 Bob1 Ann3 Ann4";
    QTest::newRow("rounds count from the next song") << "Ann Bob > > Carl Ann" << "Ann1 Bob1 Carl1 Ann2";
    QTest::newRow("removal frees a place") << "Ann Ann Ann xAnn2 Ann" << "Ann1 Ann3 Ann4";
    QTest::newRow("removal reorders rounds") << "Ann Ann Bob xAnn1 Carl" << "Bob1 Ann2 Carl1";
}

// Proves: the fair turn's order over requests, keyboard songs, starts and
// removals; and that a keyboard-only night keeps today's order.
void TestRequestsRules::fairTurn()
{
    QFETCH(QString, steps);
    QFETCH(QString, queue);
    ListQueue sink;
    QueueBoard board;
    GuestQueue guests(sink, board);
    QHash<QString, int> songsOf;
    QHash<QString, qint64> requests;
    QStringList refused;
    for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step == u"-") {
            guests.queueFromKeyboard(QStringLiteral("K%1").arg(++songsOf[QString()]), QString());
        } else if (step == u">") {
            guests.started(guests.nextPosition());
        } else if (step.startsWith(u'x')) {
            QCOMPARE(guests.remove(requests.value(step.mid(1)), 1).status, 204);
        } else {
            const QString key = step.toCaseFolded();
            const QString name = QStringLiteral("Ann%1").replace(QStringLiteral("Ann"), step.left(1).toUpper() + key.mid(1))
                                     .arg(songsOf[key] + 1);
            const DeskAnswer answer = guests.request(name, QString(), step, 1);
            if (answer.status == 201) {
                ++songsOf[key];
                requests.insert(name, answer.request);
            } else {
                QCOMPARE(answer.status, 409);
                refused << QStringLiteral("!");
            }
        }
    }
    QCOMPARE((sink.names + refused).join(u' '), queue);
    // The published queue: the waiting songs, in that order.
    QStringList waiting;
    for (const QueuedSong &song : board.read().next)
        waiting << song.name;
    QStringList expected;
    for (const int position : guests.waiting())
        expected << sink.names[position];
    QCOMPARE(waiting, expected);
}

// Proves: the message that refuses a fourth song quotes the singer's name as
// typed, even where the name holds what looks like a placeholder.
void TestRequestsRules::refusalNamesTheSingerAsTyped()
{
    ListQueue sink;
    QueueBoard board;
    GuestQueue guests(sink, board);
    const QString singer = QStringLiteral("Ann %2 %1");
    for (int song = 0; song < FairTurn::MostWaiting; ++song)
        QCOMPARE(guests.request(QStringLiteral("Song"), QString(), singer, 1).status, 201);
    const DeskAnswer fourth = guests.request(QStringLiteral("Song"), QString(), singer, 1);
    QCOMPARE(fourth.status, 409);
    QCOMPARE(fourth.error, QStringLiteral("Ann %2 %1 already has 3 songs waiting."));
}

void TestRequestsRules::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("one word") << "yes" << QStringList{"Yesterday"};
    QTest::newRow("words in any order") << "be it" << QStringList{"Let It Be"};
    QTest::newRow("every word needed") << "ronstadt blue" << QStringList{"Blue Bayou - Linda Ronstadt"};
    QTest::newRow("no such word") << "be zebra" << QStringList{};
    QTest::newRow("spaces around") << "  mar   del " << QStringList{"Café del Mar"};
    QTest::newRow("e finds é") << "cafe" << QStringList{"Café del Mar", "CAFE SOCIETY"};
    QTest::newRow("é finds e") << "CAFÉ" << QStringList{"Café del Mar", "CAFE SOCIETY"};
    QTest::newRow("accent at the start") << "ete" << QStringList{"Été indien"};
    QTest::newRow("Greek without tonos") << "ελπιδα" << QStringList{"Ελπίδα"};
    QTest::newRow("Cyrillic case") << "НОЧЬ" << QStringList{"Ночь"};
    QTest::newRow("Thai exact") << "ใกล้" << QStringList{"ใกล้"};
    // Without its tone mark it is another word, and must not find ใกล้.
    QTest::newRow("Thai marks kept") << "ไกล" << QStringList{"ไกล"};
    QTest::newRow("Thai vowel kept") << "กล้" << QStringList{"ใกล้"};
    QTest::newRow("digits") << "2000" << QStringList{"Lettuce 2000"};
    QTest::newRow("a word repeated") << "be be be" << QStringList{"Let It Be", "Be My Baby"};
    QTest::newRow("a word inside another") << "let lettuce" << QStringList{"Lettuce 2000"};
}

// Proves: every typed word must occur in the name, in any order, with case
// and Latin, Greek and Cyrillic accents ignored both ways, and Thai marks
// kept.
void TestRequestsRules::search()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    SearchIndex index;
    index.setNames(Songs);
    QCOMPARE(found(index, typed), names);
}

void TestRequestsRules::singleAsciiWordAgreesWithTheSearchWindow_data()
{
    QTest::addColumn<QString>("word");
    for (const char *word : {"be", "BE", "let", "a", "Y", "day", "-", "2000", "ou", "xyz", "society", "del"})
        QTest::newRow(word) << QString::fromLatin1(word);
}

// Proves: for a single ASCII word, the phones find the songs that the
// search window's rule (FindSongItem) finds, over the names without
// accented Latin letters, where the phones deliberately find more.
void TestRequestsRules::singleAsciiWordAgreesWithTheSearchWindow()
{
    QFETCH(QString, word);
    QStringList plain;
    for (const QString &name : Songs) {
        if (name != u"Café del Mar" && name != u"Été indien")
            plain << name;
    }
    SearchIndex index;
    index.setNames(plain);
    TListView view;
    view.addColumn(QStringLiteral("Song Name"), 100);
    QStringList window;
    for (const QString &name : plain) {
        view.items().clear();
        view.items().setCaption(view.items().add(), name);
        if (FindSongItem(&view, word, 1) == 0)
            window << name;
    }
    QCOMPARE(found(index, word), window);
}

// Proves: results come 50 a page, in catalogue order, and "more" says
// whether another page has any.
void TestRequestsRules::pages()
{
    QStringList names;
    for (int i = 0; i < 120; ++i)
        names << QStringLiteral("Song %1").arg(i);
    SearchIndex index;
    index.setNames(names);
    const SearchIndex::Page first = index.search(QStringLiteral("song"), 0);
    QCOMPARE(int(first.songs.size()), 50);
    QCOMPARE(first.songs.front(), 0);
    QVERIFY(first.more);
    const SearchIndex::Page last = index.search(QStringLiteral("song"), 2);
    QCOMPARE(int(last.songs.size()), 20);
    QCOMPARE(last.songs.front(), 100);
    QVERIFY(!last.more);
    QVERIFY(index.search(QStringLiteral("song"), 3).songs.empty());
    QVERIFY(index.search(QStringLiteral("song"), 100000).songs.empty());
    QVERIFY(!index.search(QStringLiteral("song"), 100000).more);
    QVERIFY(!index.search(QStringLiteral("song 11"), 0).more);
    QCOMPARE(int(index.search(QString(), 0).songs.size()), 50);
}

// Proves: a search looks for its five longest words alone, so that no text
// costs more; the shortest beyond them are passed over.
void TestRequestsRules::mostWords()
{
    SearchIndex index;
    index.setNames({QStringLiteral("aaaaaaa bbbbbb ccccc dddd eee")});
    QCOMPARE(index.search(QStringLiteral("g ff eee dddd ccccc bbbbbb aaaaaaa"), 0).songs.size(), size_t(1));
    QCOMPARE(index.search(QStringLiteral("ggg dddd ccccc bbbbbb aaaaaaa"), 0).songs.size(), size_t(0));
}

// Proves: an NCN song's lyrics show the guests its title and artist, from
// the TIS-620 lines they begin with, and are found by them and by the code
// that names their file; its other files and other songs keep their names.
void TestRequestsRules::ncnSongsByTheirTitle()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    MidiSongs::writeSongs(folder.filePath(QStringLiteral("VIDEO")));
    const QString catalogue = folder.filePath(QStringLiteral("Songs.list"));
    QFile file(catalogue);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(CatalogueLines::bytes({CatalogueLines::line(QStringLiteral("NCN/Song/TEST0001.mid")),
                                      CatalogueLines::line(QStringLiteral("NCN/Lyrics/TEST0001.lyr")),
                                      CatalogueLines::line(QStringLiteral("NCN/Cursor/TEST0001.cur")),
                                      CatalogueLines::line(QStringLiteral("Missing/GONE.lyr")),
                                      CatalogueLines::line(QStringLiteral("Red Sunset.mp4"))}));
    file.close();
    SearchIndex index;
    index.load(catalogue);
    QCOMPARE(index.count(), 5);
    const QString titled = MidiSongs::title() + QStringLiteral(" - ") + MidiSongs::artist();
    QCOMPARE(index.name(1), titled);
    QCOMPARE(index.name(0), QStringLiteral("TEST0001.mid"));
    QCOMPARE(index.name(3), QStringLiteral("GONE.lyr"));
    QCOMPARE(index.name(4), QStringLiteral("Red Sunset.mp4"));
    QCOMPARE(index.search(MidiSongs::title(), 0).songs, std::vector<int>{1});
    QCOMPARE(index.search(QStringLiteral("cantora"), 0).songs, std::vector<int>{1});
    QCOMPARE(index.search(QStringLiteral("TEST0001"), 0).songs, std::vector<int>({0, 1, 2}));
}

// Proves: the guests' songs waiting are bounded in all, with a message the
// page shows, while the keyboard still queues; a song sung frees a place.
void TestRequestsRules::guestsWaitingInAll()
{
    ListQueue sink;
    QueueBoard board;
    GuestQueue guests(sink, board);
    for (int i = 0; i < GuestQueue::MostGuestsWaiting; ++i) {
        const QString singer = QStringLiteral("Singer %1").arg(i);
        QCOMPARE(guests.request(QStringLiteral("Song"), QString(), singer, quint64(i + 1)).status, 201);
    }
    const DeskAnswer refused = guests.request(QStringLiteral("Song"), QString(), QStringLiteral("Late"), 999);
    QCOMPARE(refused.status, 409);
    QCOMPARE(refused.error, QStringLiteral("The queue is full for now. Ask again once a few songs have been sung."));
    guests.queueFromKeyboard(QStringLiteral("Host's"), QString());
    QCOMPARE(sink.names.size(), GuestQueue::MostGuestsWaiting + 1);
    guests.started(0);
    QCOMPARE(guests.request(QStringLiteral("Song"), QString(), QStringLiteral("Late"), 999).status, 201);
}

void TestRequestsRules::addressForms_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("counted");
    QTest::newRow("IPv4") << "192.168.1.20" << QByteArray("192.168.1.20");
    QTest::newRow("IPv4 mapped") << "::ffff:192.168.1.20" << QByteArray("192.168.1.20");
    QTest::newRow("IPv6") << "2001:db8:1:2:aaaa:bbbb:cccc:dddd" << QByteArray("2001:db8:1:2::/64");
    QTest::newRow("IPv6, same /64") << "2001:db8:1:2::1" << QByteArray("2001:db8:1:2::/64");
    QTest::newRow("IPv6, next /64") << "2001:db8:1:3::1" << QByteArray("2001:db8:1:3::/64");
    QTest::newRow("link-local") << "fe80::1234:5678" << QByteArray("fe80::/64");
}

// Proves: an address counts as itself for IPv4, in either form, and by its
// /64 for IPv6, from which one device takes as many as it likes.
void TestRequestsRules::addressForms()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, counted);
    QCOMPARE(guestAddress(QHostAddress(address)), counted);
}

// Proves: when the table of addresses is full, the address seen longest ago
// is forgotten and no other: an address that used up its new phones does
// not get them back because others came.
void TestRequestsRules::addressTableForgetsTheOldest()
{
    PhoneLimits limits;
    limits.newPhonesPerSecond = 0;
    limits.newPhonesBurst = 1;
    PhoneBook phones(limits);
    qint64 now = 1000;
    PhoneBook::Address &first = phones.address("10.0.0.1", now);
    QVERIFY(phones.add("10.0.0.1", first, now));
    QVERIFY(!phones.add("10.0.0.1", first, now));
    for (int i = 0; i < PhoneBook::MostAddresses * 2; ++i) {
        ++now;
        // The busy address is seen again now and then; the others once.
        if (i % 100 == 0)
            QVERIFY(!phones.add("10.0.0.1", phones.address("10.0.0.1", now), now));
        phones.address("10.1." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250), now);
    }
    ++now;
    QVERIFY(!phones.add("10.0.0.1", phones.address("10.0.0.1", now), now));
    // One seen once, long ago, was forgotten: it starts afresh.
    QVERIFY(phones.add("10.1.0.0", phones.address("10.1.0.0", now), now));
}

// Proves: a note too wide for the picture, as a guest's name of wide
// letters or piled marks makes it, keeps to its line: nothing is drawn past
// the right margin or below the line.
void TestRequestsRules::noteKeepsToItsLine()
{
    QWidget widget;
    ScreenNote note(widget);
    note.show(QStringLiteral("Now singing: ") + QString(40, QChar(0xFDFD)) + QStringLiteral("a")
              + QString(15, QChar(0x0301)) + QString(15, QChar(0x0316)));
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QPainter painter(&picture);
    note.paint(painter, picture.size());
    painter.end();
    QRect drawn;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != QColor(Qt::darkBlue).rgb())
                drawn |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!drawn.isEmpty());
    QVERIFY2(drawn.right() < picture.width() - 8, qPrintable(QString::number(drawn.right())));
    QVERIFY2(drawn.bottom() < picture.height() / 4, qPrintable(QString::number(drawn.bottom())));
}

CANTORA_TEST_MAIN(TestRequestsRules)
#include "tst_requests_rules.moc"
