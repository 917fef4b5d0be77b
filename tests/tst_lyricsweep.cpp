// A MIDI song's words as drawn, read back from the pixels: where the sung
// colour has come to, a Thai mark coloured with its letter, the next line
// up before it is due, long lines wrapped between words, the title first.

#include "player/screen/LyricSweep.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <algorithm>

namespace {

const QSize Screen(1280, 720);
// A picture behind the words that no colour of theirs is near.
const QColor Behind(0x00, 0x5A, 0x00);

enum class Ink { None, Plain, Sung };

// White letters, blue once sung; the black edge and the picture are no ink.
Ink inkOf(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if (r > 215 && g > 215 && b > 215)
        return Ink::Plain;
    if (r < 110 && g > 130 && g < 210 && b > 215)
        return Ink::Sung;
    return Ink::None;
}

// A line of the given words, each cluster at its own second: cluster i of
// the line at start + i * step. A mark's own unit gets a later time, which
// must not count: a cluster's time is its first unit's.
LyricLine line(const QString &text, double start, double step)
{
    LyricLine made{text, {}, false};
    int cluster = -1;
    // Simple and independent of the code under test: clusters here are a
    // letter with the marks that follow it.
    for (qsizetype unit = 0; unit < text.size(); ++unit) {
        const QChar::Category kind = text[unit].category();
        const bool mark = kind == QChar::Mark_NonSpacing || kind == QChar::Mark_SpacingCombining;
        if (!mark)
            ++cluster;
        made.times << start + cluster * step + (mark ? step / 2 : 0);
    }
    return made;
}

LyricTimeline timeline(const QList<LyricLine> &lines, const QString &title = {}, const QString &artist = {})
{
    return LyricTimeline{title, artist, lines};
}

QImage painted(const LyricSweep &sweep, double seconds, QSize size = Screen)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Behind);
    QPainter painter(&image);
    sweep.paint(painter, size, seconds);
    return image;
}

// Rows [top, bottom) of the picture.
struct Band {
    int top = 0;
    int bottom = 0;
};

// The bands of rows that hold ink, top first; a gap of a few rows, as
// between a mark and its letter, does not part them.
QList<Band> bands(const QImage &image)
{
    QList<Band> found;
    int lastInk = -100;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = inkOf(image.pixel(x, y)) != Ink::None;
        if (!ink)
            continue;
        if (y - lastInk > 8)
            found << Band{y, y + 1};
        found.last().bottom = y + 1;
        lastInk = y;
    }
    return found;
}

// A run of columns drawn on in a band: a word, as the spaces part them
// (within a word, the letters' edges meet).
struct Word {
    int left = 0;
    int right = 0;
    int plain = 0;
    int sung = 0;
    // Columns holding both colours: a cluster coloured part of its height.
    int mixed = 0;
    // The colour of the word's topmost ink: its mark above, where it has one.
    Ink top = Ink::None;
    int topY = 0;
};

QList<Word> words(const QImage &image, const Band &band)
{
    QList<Word> found;
    int lastDrawn = -100;
    for (int x = 0; x < image.width(); ++x) {
        int plain = 0, sung = 0, topY = band.bottom;
        bool drawn = false;
        Ink top = Ink::None;
        for (int y = band.top; y < band.bottom; ++y) {
            drawn = drawn || image.pixel(x, y) != Behind.rgb();
            const Ink ink = inkOf(image.pixel(x, y));
            plain += ink == Ink::Plain;
            sung += ink == Ink::Sung;
            if (ink != Ink::None && y < topY) {
                topY = y;
                top = ink;
            }
        }
        if (!drawn)
            continue;
        if (x - lastDrawn > 1)
            found << Word{x, x + 1, 0, 0, 0, Ink::None, band.bottom};
        Word &word = found.last();
        word.right = x + 1;
        word.plain += plain > 0;
        word.sung += sung > 0;
        word.mixed += plain > 0 && sung > 0;
        if (topY < word.topY) {
            word.topY = topY;
            word.top = top;
        }
        lastDrawn = x;
    }
    return found;
}

// Each word as P (plain), S (sung) or p (part sung: both, in whole
// columns), for a table's expectation.
QString state(const QList<Word> &found)
{
    QString text;
    for (const Word &word : found)
        text += word.sung == 0 ? u'P' : word.plain == 0 ? u'S' : u'p';
    return text;
}

} // namespace

class TestLyricSweep final : public QObject
{
    Q_OBJECT

private slots:
    void sweep_data();
    void sweep();
    void markWithItsLetter();
    void lines_data();
    void lines();
    void wraps_data();
    void wraps();
    void title_data();
    void title();
};

void TestLyricSweep::sweep_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    // "กิ กิ กิ กิ": seven clusters from 10 s, half a second each; the
    // words are clusters 0, 2, 4 and 6, so word w is sung from 10 + w s.
    QTest::newRow("before the line: all plain") << 9.0 << "PPPP";
    QTest::newRow("at the first cluster's time: nothing sung yet") << 10.0 << "PPPP";
    QTest::newRow("through the first word: its cluster only") << 10.5 << "SPPP";
    QTest::newRow("after its mark's own time: still moving across it") << 10.3 << "pPPP";
    QTest::newRow("at the third word's time: two words") << 12.0 << "SSPP";
    QTest::newRow("within the third word's space") << 12.75 << "SSSP";
    QTest::newRow("half across the last word") << 13.2 << "SSSp";
}

// Proves that the colour reaches exactly the cluster whose time has come,
// moves smoothly across it until the next cluster's time, and never splits
// a column: a mark is always the colour of the letter under it.
void TestLyricSweep::sweep()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    LyricSweep sweep;
    sweep.setTimeline(timeline({line(QStringLiteral("กิ กิ กิ กิ"), 10, 0.5), line(QStringLiteral("ก่ ก่"), 14, 0.5)}));
    const QImage image = painted(sweep, seconds);
    const QList<Band> found = bands(image);
    QCOMPARE(found.size(), 2);
    // Both lines in the lower part of the picture.
    QVERIFY(found.first().top > Screen.height() / 2);
    const QList<Word> sung = words(image, found[0]);
    QCOMPARE(state(sung), expected);
    for (const Word &word : sung)
        QCOMPARE(word.mixed, 0);
    // The line after it is up, and none of it is sung.
    QCOMPARE(state(words(image, found[1])), QStringLiteral("PP"));
}

// Proves that a mark above is shaped onto its letter (it adds no width)
// and takes the sung colour with it, not before and not after.
void TestLyricSweep::markWithItsLetter()
{
    LyricSweep bare;
    bare.setTimeline(timeline({line(QStringLiteral("ก ก ก"), 10, 1)}));
    LyricSweep marked;
    marked.setTimeline(timeline({line(QStringLiteral("กิ ก่ กิ"), 10, 1)}));
    const QImage bareImage = painted(bare, 9);
    const QList<Word> bareWords = words(bareImage, bands(bareImage).first());
    for (const double seconds : {9.5, 11.0, 13.0}) {
        const QImage image = painted(marked, seconds);
        const QList<Band> found = bands(image);
        QCOMPARE(found.size(), 1);
        const QList<Word> markedWords = words(image, found.first());
        QCOMPARE(markedWords.size(), 3);
        for (int w = 0; w < 3; ++w) {
            QVERIFY2(std::abs(markedWords[w].right - markedWords[w].left - (bareWords[w].right - bareWords[w].left)) <= 2,
                     "a mark took room of its own beside its letter");
            // The mark stands above the letter's top.
            QVERIFY(markedWords[w].topY < bands(bareImage).first().top - 2);
            // A word is through at the following space's time.
            const bool due = seconds >= 11 + 2 * w;
            QCOMPARE(markedWords[w].top, due ? Ink::Sung : Ink::Plain);
            QCOMPARE(markedWords[w].mixed, 0);
        }
    }
}

void TestLyricSweep::lines_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QStringList>("expected");
    // Lines of one, two, three and four words, each sung over its own
    // seconds; a long pause before the fourth.
    QTest::newRow("the title's time: no words yet") << 1.0 << QStringList{};
    QTest::newRow("the first line near: it and the next") << 8.0 << QStringList{"P", "PP"};
    QTest::newRow("the first line sung") << 10.2 << QStringList{"p", "PP"};
    QTest::newRow("the second: the third takes the first's place")
        << 13.7 << QStringList{"PPP", "Sp"};
    QTest::newRow("the third: the second's place waits for the pause")
        << 15.7 << QStringList{"SpP"};
    QTest::newRow("in the pause: nothing") << 22.0 << QStringList{};
    QTest::newRow("after the pause: the fourth at the top") << 28.0 << QStringList{"PPPP"};
    QTest::newRow("after the last line") << 40.0 << QStringList{};
}

// Proves the read-ahead: the line after the one being sung is up in the
// other place, a finished line's place takes the line after next, a pause
// empties the picture and the first line back starts at the top.
void TestLyricSweep::lines()
{
    QFETCH(double, seconds);
    QFETCH(QStringList, expected);
    LyricSweep sweep;
    sweep.setTimeline(timeline({line(QStringLiteral("กิน"), 10, 0.5), line(QStringLiteral("กิน กิน"), 12, 0.5),
                                line(QStringLiteral("กิน กิน กิน"), 14, 0.5),
                                line(QStringLiteral("กิน กิน กิน กิน"), 30, 0.5)}));
    const QImage image = painted(sweep, seconds);
    QStringList shown;
    const QList<Band> found = bands(image);
    for (const Band &band : found)
        shown << state(words(image, band));
    QCOMPARE(shown, expected);
    // A line alone stands in the upper place.
    if (found.size() == 1) {
        const QImage both = painted(sweep, 8.0);
        QCOMPARE(found.first().top, bands(both).first().top);
    }
}

void TestLyricSweep::wraps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("wordCount");
    QTest::addColumn<int>("width");
    const QString word = QStringLiteral("สวัสดี");
    QStringList many;
    for (int i = 0; i < 14; ++i)
        many << word;
    // Pictures of several widths, so that some break would fall inside a
    // word if breaks could.
    for (const int width : {560, 600, 640, 680, 720}) {
        const QByteArray wide = QByteArray::number(width) + " wide";
        QTest::newRow("Thai words: between words, " + wide) << many.join(u' ') << 14 << width;
        QTest::newRow("one word longer than the picture: between clusters, " + wide)
            << QStringLiteral("กิ่งไม้").repeated(12) << 1 << width;
    }
}

// Proves that a line wider than the picture goes on over two rows, each
// within the picture, broken between words (no word is cut, so the rows
// hold the same words, whole) or, inside a word, between clusters (the
// letters take the same room over the rows as on one).
void TestLyricSweep::wraps()
{
    QFETCH(QString, text);
    QFETCH(int, wordCount);
    QFETCH(int, width);
    const QSize small(width, 360);
    LyricSweep sweep;
    sweep.setTimeline(timeline({line(text, 10, 0.1)}));
    const QImage image = painted(sweep, 9, small);
    const QList<Band> found = bands(image);
    QVERIFY(found.size() >= 2);
    QList<Word> all;
    for (const Band &band : found) {
        const QList<Word> row = words(image, band);
        QVERIFY(row.first().left > 0);
        QVERIFY(row.last().right < small.width());
        all += row;
    }
    if (wordCount > 1) {
        QVERIFY(all.size() <= wordCount);
        for (const Word &word : all)
            QVERIFY(std::abs((word.right - word.left) - (all.first().right - all.first().left)) <= 2);
        return;
    }
    // One word: the rows' letters are as wide, together, as the word's
    // letters on a picture wide enough for them all.
    LyricSweep wide;
    wide.setTimeline(timeline({line(text, 10, 0.1)}));
    const QSize roomy(8000, 360);
    const QImage whole = painted(wide, 9, roomy);
    const QList<Word> one = words(whole, bands(whole).first());
    QCOMPARE(one.size(), 1);
    QCOMPARE(found.size(), 2);
    QCOMPARE(all.size(), found.size());
    int together = 0;
    for (const Word &word : all)
        together += word.right - word.left;
    // The break loses only the room between two letters; a cluster cut in
    // two would draw its mark on a stand-in letter of its own.
    QVERIFY2(std::abs(together - (one.first().right - one.first().left)) <= 6,
             qPrintable(QStringLiteral("%1 wide over %2 rows, %3 on one").arg(together).arg(all.size())
                            .arg(one.first().right - one.first().left)));
}

void TestLyricSweep::title_data()
{
    QTest::addColumn<double>("firstWords");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("titleShows");
    QTest::addColumn<bool>("wordsShow");
    QTest::newRow("the start") << 20.0 << 0.0 << true << false;
    QTest::newRow("until the words are near") << 20.0 << 16.5 << true << false;
    QTest::newRow("the words near: the title gone") << 20.0 << 17.5 << false << true;
    QTest::newRow("words at once: the title a while all the same") << 1.0 << 1.5 << true << true;
    QTest::newRow("words at once: then gone") << 1.0 << 4.5 << false << true;
    QTest::newRow("no words: the title stays") << -1.0 << 200.0 << true << false;
}

// Proves that the title and artist show in the middle of the picture at
// the start, and go once the first line comes up.
void TestLyricSweep::title()
{
    QFETCH(double, firstWords);
    QFETCH(double, seconds);
    QFETCH(bool, titleShows);
    QFETCH(bool, wordsShow);
    LyricSweep sweep;
    QList<LyricLine> lines;
    if (firstWords >= 0)
        lines << line(QStringLiteral("กิน กิน กิน"), firstWords, 0.5);
    sweep.setTimeline(timeline(lines, QStringLiteral("เพลงทดสอบ Song"), QStringLiteral("Artist")));
    const QImage image = painted(sweep, seconds);
    bool upper = false, lower = false;
    for (const Band &band : bands(image)) {
        upper = upper || band.bottom < Screen.height() * 3 / 5;
        lower = lower || band.top > Screen.height() * 3 / 5;
    }
    QCOMPARE(upper, titleShows);
    QCOMPARE(lower, wordsShow);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestLyricSweep test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lyricsweep.moc"
