// The rules behind the guests' requests, without a server: the fair turn
// over a sequence of requests, starts and removals, and the search's rule
// for words, letter case, accents and Thai, which for a single ASCII word
// agrees with the search window's.
#include "TestSupport.h"
#include "platform/TListView.h"
#include "player/windows/UFormSong.h"
#include "requests/FairTurn.h"
#include "ListQueue.h"
#include "requests/GuestQueue.h"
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

CANTORA_TEST_MAIN(TestRequestsRules)
#include "tst_requests_rules.moc"
