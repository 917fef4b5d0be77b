// The queue's policy on its own, against a playlist that does what mpv's
// does with the same commands: which entry play starts, where a chosen or
// inserted song goes, and that the player's playlist always holds the
// queue's songs in the queue's order.
#include "player/queue/PlayQueue.h"
#include "TestSupport.h"

#include <QStringList>

namespace {

// mpv's playlist as far as the queue can see it, and the commands it got.
class FakePlaylist final : public PlayerPlaylist
{
public:
    void append(const QString &url) override
    {
        entries.append(url);
        log << QStringLiteral("append ") + url;
    }
    void move(int from, int to) override
    {
        // As mpv's playlist-move: the entry goes before the one now at "to".
        const QString moved = entries[from];
        entries.insert(to, moved);
        entries.removeAt(from < to ? from : from + 1);
        log << QStringLiteral("move %1 %2").arg(from).arg(to);
    }
    void play(int entry) override
    {
        openNow = entry;
        log << QStringLiteral("play %1").arg(entry);
    }
    void step(int by) override
    {
        openNow += by;
        log << QStringLiteral("step %1").arg(by);
    }
    int current() const override { return openNow; }
    void remove(int entry) override
    {
        entries.removeAt(entry);
        log << QStringLiteral("remove %1").arg(entry);
    }

    QStringList entries;
    QStringList log;
    int openNow = -1;
};

} // namespace

class TestPlayQueue final : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

void TestPlayQueue::steps_data()
{
    // Steps, comma-separated: "+a" queues a; "insert 1 x"; "choose x" or
    // "choose x 2" (with the row's entry); "play" from stopped; "stop";
    // "step 1" or "step -1" (Ctrl+F, Ctrl+B); "open 2": the player opens
    // entry 2 (the queue hears of it); "end": the playlist has run out.
    QTest::addColumn<QString>("script");
    // The commands that reached the player's playlist, in order.
    QTest::addColumn<QString>("commands");
    // The queue's songs at the end.
    QTest::addColumn<QString>("songs");

    QTest::newRow("queued songs keep their order and start nothing") << "+a, +b" << "append a, append b" << "a b";
    QTest::newRow("play from stopped starts the first") << "+a, +b, play" << "append a, append b, play 0" << "a b";
    QTest::newRow("an empty queue plays nothing") << "play, stop" << "" << "";
    QTest::newRow("stop comes back to the song it stopped")
        << "+a, +b, play, open 0, step 1, open 1, stop, end, play"
        << "append a, append b, play 0, step 1, play 1" << "a b";
    QTest::newRow("at either end, Ctrl+B and Ctrl+F stay")
        << "+a, +b, play, open 0, step -1, step 1, open 1, step 1" << "append a, append b, play 0, step 1" << "a b";
    QTest::newRow("no song open: Ctrl+F stays") << "+a, +b, step 1" << "append a, append b" << "a b";

    QTest::newRow("a chosen row plays its own entry") << "+a, +b, +a, play, open 0, choose a 2"
                                                      << "append a, append b, append a, play 0, play 2" << "a b a";
    QTest::newRow("a chosen song without its row: the first entry that holds it")
        << "+a, +b, +b, choose b 0" << "append a, append b, append b, play 1" << "a b b";
    QTest::newRow("a song not queued goes right after the one open")
        << "+a, +b, +c, play, open 0, choose x"
        << "append a, append b, append c, play 0, append x, move 3 1, play 1" << "a x b c";
    QTest::newRow("a song not queued, nothing open: last") << "+a, choose x" << "append a, append x, play 1"
                                                           << "a x";
    QTest::newRow("a song not queued, the last one open: last")
        << "+a, +b, play, open 1, choose x" << "append a, append b, play 0, append x, play 2" << "a b x";
    QTest::newRow("play comes back to the chosen song until it starts")
        << "+a, +b, +c, choose c, play, open 2, end, play"
        << "append a, append b, append c, play 2, play 2, play 0" << "a b c";
    QTest::newRow("choosing forgets where stop was")
        << "+a, +b, +c, play, open 1, stop, choose a, open 0, end, play"
        << "append a, append b, append c, play 0, play 0, play 2" << "a b c";

    QTest::newRow("run out: a song queued late plays next")
        << "+a, +b, play, open 0, open 1, end, +c, play" << "append a, append b, play 0, append c, play 2"
        << "a b c";
    QTest::newRow("run out: then a song passed over")
        << "+a, +b, +c, +d, play, open 0, choose c 2, open 2, open 3, end, play"
        << "append a, append b, append c, append d, play 0, play 2, play 1" << "a b c d";
    QTest::newRow("run out, all played: the top, and the night begins again")
        << "+a, +b, play, open 0, open 1, end, play, open 0, end, play"
        << "append a, append b, play 0, play 0, play 1" << "a b";

    QTest::newRow("insert in the middle") << "+a, +b, insert 1 x" << "append a, append b, append x, move 2 1"
                                          << "a x b";
    QTest::newRow("insert at the top") << "+a, +b, insert 0 x" << "append a, append b, append x, move 2 0"
                                       << "x a b";
    QTest::newRow("insert past the end goes last") << "+a, insert 9 x" << "append a, append x" << "a x";
    QTest::newRow("insert above the stopped song: stop still comes back to it")
        << "+a, +b, play, open 1, stop, end, insert 0 x, play"
        << "append a, append b, play 0, append x, move 2 0, play 2" << "x a b";
    QTest::newRow("insert above the last started: the songs after it come first")
        << "+a, +b, +c, play, open 0, open 1, end, insert 1 x, play"
        << "append a, append b, append c, play 0, append x, move 3 1, play 3" << "a x b c";
    QTest::newRow("insert above the chosen song: play still comes back to it")
        << "+a, +b, choose b, insert 0 x, play" << "append a, append b, play 1, append x, move 2 0, play 2"
        << "x a b";
}

// Each script's commands reach the player's playlist, which ends holding
// the queue's songs in the queue's order.
void TestPlayQueue::steps()
{
    QFETCH(QString, script);
    QFETCH(QString, commands);
    QFETCH(QString, songs);

    FakePlaylist playlist;
    PlayQueue queue(playlist);
    for (const QString &step : script.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
        const QStringList word = step.split(u' ');
        if (step.startsWith(u'+'))
            queue.append(step.mid(1));
        else if (word[0] == QLatin1String("insert"))
            queue.insert(word[1].toInt(), word[2]);
        else if (word[0] == QLatin1String("choose"))
            queue.choose(word[1], word.size() > 2 ? word[2].toInt() : -1);
        else if (word[0] == QLatin1String("play"))
            QCOMPARE(queue.playFromStop(), queue.count() > 0);
        else if (word[0] == QLatin1String("stop"))
            queue.stopping();
        else if (word[0] == QLatin1String("step"))
            queue.step(word[1].toInt());
        else if (word[0] == QLatin1String("open"))
            queue.started(playlist.openNow = word[1].toInt());
        else if (word[0] == QLatin1String("end"))
            playlist.openNow = -1;
        else
            QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }

    QCOMPARE(playlist.log.join(QStringLiteral(", ")), commands);
    QStringList queued;
    for (int entry = 0; entry < queue.count(); ++entry)
        queued << queue.url(entry);
    QCOMPARE(queued.join(u' '), songs);
    QCOMPARE(playlist.entries, queued);
}

CANTORA_TEST_MAIN(TestPlayQueue)
#include "tst_playqueue.moc"
