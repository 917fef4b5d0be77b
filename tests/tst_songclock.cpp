// The song's second between mpv's readings of it, as the words are drawn
// at each frame: standing, moving at the tempo, paused, sought, stalled.

#include "player/screen/SongClock.h"

#include <QTest>

namespace {

struct Reading {
    double seconds;
    double speed;
    // Milliseconds on the same scale as whenMs, so each row sets its own time and nothing waits.
    qint64 ms;
};

} // namespace

// Must stand at global scope, outside the namespace above; it lets a list of readings be a test
// data column.
Q_DECLARE_METATYPE(QList<Reading>)

class TestSongClock final : public QObject
{
    Q_OBJECT

private slots:
    void at_data();
    void at();
};

void TestSongClock::at_data()
{
    QTest::addColumn<QList<Reading>>("readings");
    QTest::addColumn<qint64>("whenMs");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("moving");
    QTest::newRow("nothing read: the start") << QList<Reading>{} << qint64(500) << 0.0 << false;
    QTest::newRow("one reading: it holds until a second one moves")
        << QList<Reading>{{5.0, 1, 1000}} << qint64(1300) << 5.0 << false;
    QTest::newRow("moving: on by the clock between readings")
        << QList<Reading>{{5.0, 1, 1000}, {5.1, 1, 1100}} << qint64(1160) << 5.16 << true;
    // 5.075 + 0.1 s * 0.75 = 5.15.
    QTest::newRow("at three quarters' tempo: three quarters as fast")
        << QList<Reading>{{5.0, 0.75, 1000}, {5.075, 0.75, 1100}} << qint64(1200) << 5.15 << true;
    // The last reading's speed carries on from it: 5.2 + 0.1 s * 1.25 = 5.325.
    QTest::newRow("the tempo changed: the new speed from the next reading")
        << QList<Reading>{{5.0, 1, 1000}, {5.1, 1, 1100}, {5.2, 1.25, 1200}} << qint64(1300) << 5.325 << true;
    // The repeated 5.15 stops the clock, so the 300 ms after it add nothing.
    QTest::newRow("paused: a reading that stands holds the song")
        << QList<Reading>{{5.0, 1, 1000}, {5.1, 1, 1100}, {5.15, 1, 1200}, {5.15, 1, 1300}} << qint64(1600)
        << 5.15 << false;
    // The clock would stand at 5.2 here; a jump to 40 is not blended in as the small difference in
    // the next row is.
    QTest::newRow("sought: a reading far off is taken as it is")
        << QList<Reading>{{5.0, 1, 1000}, {5.1, 1, 1100}, {40.0, 1, 1200}} << qint64(1200) << 40.0 << true;
    // Carried on, the clock stands at 5.2; the reading is 0.05 ahead and 0.3 of that is added,
    // giving 5.215.
    QTest::newRow("a small difference taken up a share at a time, not all at once")
        << QList<Reading>{{5.0, 1, 1000}, {5.1, 1, 1100}, {5.25, 1, 1200}} << qint64(1200) << 5.215 << true;
    // 3.9 s have passed, but only 0.4 is added to 5.1; the clock still counts as moving.
    QTest::newRow("no reading for a while: no further than 0.4 s past the last")
        << QList<Reading>{{5.0, 1, 1000}, {5.1, 1, 1100}} << qint64(5000) << 5.5 << true;
}

// Proves each way the song's time is carried between readings.
void TestSongClock::at()
{
    QFETCH(QList<Reading>, readings);
    QFETCH(qint64, whenMs);
    QFETCH(double, expected);
    QFETCH(bool, moving);
    SongClock clock;
    for (const Reading &reading : readings)
        clock.read(reading.seconds, reading.speed, reading.ms);
    // The sums are in floating point, so they are compared within a tolerance.
    QVERIFY2(std::abs(clock.at(whenMs) - expected) < 1e-9,
             qPrintable(QStringLiteral("%1 where %2 was expected").arg(clock.at(whenMs)).arg(expected)));
    QCOMPARE(clock.moving(), moving);
}

QTEST_APPLESS_MAIN(TestSongClock)

#include "tst_songclock.moc"
