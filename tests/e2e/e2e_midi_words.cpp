// A MIDI karaoke song's words on the real display, as the room sees them:
// an NCN song played from the queue shows its title, then its lines at the
// bottom over the backdrop folder's picture, and the sung colour's edge
// stands on the cluster being sung whenever the screen is looked at, moving
// with the song at the tempo the host has set.

#include "CatalogueLines.h"
#include "MidiSongs.h"
#include "RealDisplayTest.h"
#include "Screen.h"
#include "Verify.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const QString Song = QStringLiteral("NCN/Song/TEST0001.mid");
// Warm and dark: no letter's colour is near it.
const QColor BackdropA(0x78, 0x28, 0x00);
const QColor BackdropB(0x40, 0x00, 0x40);
// Alt+Left five times: the slowest tempo.
constexpr double Tempo = 0.75;
// The sung letters' blue and the others' white, a little off after smoothing.
const QColor Sung(0x30, 0xA8, 0xFF);
constexpr int Tolerance = 40;

bool isSung(QRgb pixel)
{
    return Screen::isNear(pixel, Sung, Tolerance);
}

bool isPlain(QRgb pixel)
{
    return qRed(pixel) > 215 && qGreen(pixel) > 215 && qBlue(pixel) > 215;
}

// The picture behind the words: two colours in wide stripes.
QImage backdrop()
{
    QImage image(1600, 900, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int x = 0; x < image.width(); x += 200)
        painter.fillRect(x, 0, 200, image.height(), (x / 200) % 2 ? BackdropA : BackdropB);
    return image;
}

// Rows [top, bottom) of a line of words on the screen.
struct Band {
    int top = 0;
    int bottom = 0;
};

// The lines in a grab of the screen's lower part, by their letters' rows; a
// mark's few rows apart from its letter stay with it.
QList<Band> lineBands(const QImage &shot)
{
    QList<Band> bands;
    int last = -100;
    for (int y = 0; y < shot.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < shot.width() && !ink; ++x)
            ink = isSung(shot.pixel(x, y)) || isPlain(shot.pixel(x, y));
        if (!ink)
            continue;
        if (y - last > 8)
            bands << Band{y, y + 1};
        bands.last().bottom = y + 1;
        last = y;
    }
    return bands;
}

// Which columns of a band hold sung ink, and which plain.
void columns(const QImage &shot, const Band &band, QList<bool> &sung, QList<bool> &plain)
{
    sung = QList<bool>(shot.width(), false);
    plain = QList<bool>(shot.width(), false);
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = band.top; y < band.bottom; ++y) {
            sung[x] = sung[x] || isSung(shot.pixel(x, y));
            plain[x] = plain[x] || isPlain(shot.pixel(x, y));
        }
    }
}

// The runs of columns with letters in them: one a spacing letter, its
// marks above and below within it.
QList<QPair<int, int>> letterRuns(const QList<bool> &ink)
{
    QList<QPair<int, int>> runs;
    for (int x = 0; x < ink.size(); ++x) {
        if (!ink[x])
            continue;
        if (runs.isEmpty() || x > runs.last().second)
            runs.append({x, x + 1});
        runs.last().second = x + 1;
    }
    return runs;
}

// A line as the test song sings it: each syllable's second (at the song's
// own tempo), how many spacing letters it has, and where each syllable
// begins and ends on the screen once the line is found there.
struct SungLine {
    QList<double> starts;
    QList<double> ends;
    QList<int> letters;
    QList<double> left;
    QList<double> right;
};

QList<SungLine> sungLines()
{
    QList<SungLine> lines;
    int index = 0;
    const QList<QStringList> words = MidiSongs::lines();
    for (const QStringList &syllables : words) {
        SungLine line;
        for (const QString &syllable : syllables) {
            const double start = MidiSongs::WordsStart + index++ * MidiSongs::SyllableSeconds;
            line.starts << start;
            line.ends << start + MidiSongs::SyllableSeconds;
            // Clusters whose first letter takes room of its own; the letter
            // runs on the screen are these.
            int count = 0;
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, syllable);
            for (qsizetype at = 0; at >= 0 && at < syllable.size(); at = finder.toNextBoundary())
                ++count;
            line.letters << count;
        }
        lines << line;
    }
    return lines;
}

// One look at the screen: when, and the line whose colour is moving there.
struct Look {
    double wallSeconds = 0;
    QImage shot;
    int line = -1;
    int syllable = -1;
    // Where the edge stands, between the last sung column and the next
    // plain one.
    double edge = 0;
    // The song's second that the edge shows.
    double shown = 0;
};

} // namespace

class MidiWords final : public RealDisplayTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theWordsFollowTheSong();
};

void MidiWords::initTestCase()
{
    QVERIFY_NOTHING_WRONG(startDesktop({.audio = true}));
    desktop().step(QStringLiteral("make a library with an NCN song and a backdrop picture"));
    QVERIFY_NOTHING_WRONG(makeLibrary([](Library &library) {
        if (MidiSongs::writeSongs(library.file(QStringLiteral("VIDEO"))).size() != 4)
            return QStringLiteral("cannot write the MIDI songs");
        if (!QDir().mkpath(library.file(QStringLiteral("BACKGROUND"))) ||
            !backdrop().save(library.file(QStringLiteral("BACKGROUND/Stripes.PNG"))))
            return QStringLiteral("cannot write the backdrop picture");
        return library.writeCatalogue({CatalogueLines::line(Song)}) ? QString()
                                                                     : QStringLiteral("cannot write the catalogue");
    }));
    QVERIFY_NOTHING_WRONG(installCantora());
}

// Proves, on the real screen, that a MIDI song shows its title at the start
// over the backdrop picture, then its lines at the bottom; that wherever
// the screen is looked at, the edge of the sung colour stands where the
// song's clock puts it, within a frame or so and the time a screenshot
// takes; and that this clock runs at the tempo set with Alt+Left.
void MidiWords::theWordsFollowTheSong()
{
    Desktop &d = desktop();
    const ProbeLog log = probeLog(QStringLiteral("midi"));
    WindowId player = 0;
    d.step(QStringLiteral("queue the NCN song and play it"));
    QVERIFY_NOTHING_WRONG(person().startPlayer(&player, log.environment()));
    QVERIFY_NOTHING_WRONG(person().findAndQueue(log, QStringLiteral("test0001"), QStringLiteral("TEST0001.mid")));
    QVERIFY_NOTHING_WRONG(person().playTheQueue(player));

    d.step(QStringLiteral("the title over the backdrop"));
    const QRect middle(0, d.screenSize().height() / 4, d.screenSize().width(), d.screenSize().height() / 3);
    const QRect whole(QPoint(), d.screenSize());
    auto titleShows = [&](const QImage &shot) {
        return Screen::share(shot, whole, BackdropA, 12) > 0.2 && Screen::count(shot, middle, Qt::white, 40) > 500;
    };
    QImage title;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && !titleShows(title = d.screenshot())) {
    }
    Screen::keepShot(title, QStringLiteral("midi-title"));
    QVERIFY2(titleShows(title), "no title in the middle of the screen over the backdrop picture");

    d.step(QStringLiteral("the slowest tempo"));
    for (int i = 0; i < 5; ++i)
        QVERIFY(d.altKey(QStringLiteral("Left")));

    d.step(QStringLiteral("watch the words as they are sung"));
    QList<SungLine> lines = sungLines();
    // A screenshot takes a third of a second or more: too slow to say
    // where the edge is at a moment. ffmpeg grabs the lower part of the
    // screen ten times a second, each grab at its own fixed step, in a few
    // milliseconds.
    const QSize screen = d.screenSize();
    const QRect part(0, screen.height() * 3 / 5, screen.width(), screen.height() - screen.height() * 3 / 5);
    constexpr int Grabs = 10;
    constexpr int GrabSeconds = 12;
    const QString raw = QDir(d.scratchDir()).filePath(QStringLiteral("words.rgb"));
    const Desktop::Result grabbed = d.run(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("x11grab"),
         QStringLiteral("-draw_mouse"), QStringLiteral("0"), QStringLiteral("-framerate"), QString::number(Grabs),
         QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()),
         QStringLiteral("-i"), d.display(), QStringLiteral("-t"), QString::number(GrabSeconds),
         QStringLiteral("-vf"),
         QStringLiteral("crop=%1:%2:%3:%4").arg(part.width()).arg(part.height()).arg(part.x()).arg(part.y()),
         QStringLiteral("-fps_mode"), QStringLiteral("passthrough"), QStringLiteral("-pix_fmt"),
         QStringLiteral("rgb24"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-y"), raw},
        (GrabSeconds + 20) * 1000);
    QVERIFY2(grabbed.ok(), grabbed.err.constData());
    QList<Look> looks;
    QFile frames(raw);
    QVERIFY(frames.open(QIODevice::ReadOnly));
    const qint64 frameBytes = qint64(part.width()) * part.height() * 3;
    for (int n = 0; frames.bytesAvailable() >= frameBytes; ++n) {
        const QByteArray bytes = frames.read(frameBytes);
        Look look;
        look.shot = QImage(reinterpret_cast<const uchar *>(bytes.constData()), part.width(), part.height(),
                           part.width() * 3, QImage::Format_RGB888)
                        .convertToFormat(QImage::Format_RGB32);
        look.wallSeconds = double(n) / Grabs;
        looks << look;
    }
    frames.remove();
    QVERIFY2(looks.size() > GrabSeconds * Grabs / 2, qPrintable(QStringLiteral("%1 grabs").arg(looks.size())));
    // The two places of the lines: the first grab with both tells where.
    int between = -1;
    for (const Look &look : std::as_const(looks)) {
        const QList<Band> bands = lineBands(look.shot);
        if (bands.size() == 2) {
            between = (bands[0].bottom + bands[1].top) / 2;
            break;
        }
    }
    QVERIFY2(between > 0, "never two lines at once");

    // Where each line's syllables stand: read from a look at the line
    // before any of it is sung.
    auto findLine = [&](int index) -> QString {
        SungLine &line = lines[index];
        int wanted = 0;
        for (const int count : std::as_const(line.letters))
            wanted += count;
        for (const Look &look : std::as_const(looks)) {
            for (const Band &band : lineBands(look.shot)) {
                QList<bool> sung, plain;
                columns(look.shot, band, sung, plain);
                if (sung.contains(true))
                    continue;
                const QList<QPair<int, int>> runs = letterRuns(plain);
                if (runs.size() != wanted)
                    continue;
                // The border between two syllables: halfway across the gap
                // between their letters.
                line.left.clear();
                line.right.clear();
                int run = 0;
                for (const int count : std::as_const(line.letters)) {
                    const int first = run;
                    run += count;
                    const double from =
                        first == 0 ? runs[first].first - 2 : (runs[first - 1].second + runs[first].first) / 2.0;
                    const double to =
                        run == runs.size() ? runs[run - 1].second + 2 : (runs[run - 1].second + runs[run].first) / 2.0;
                    line.left << from;
                    line.right << to;
                }
                return {};
            }
        }
        return QStringLiteral("line %1 never showed unsung with its %2 letters").arg(index + 1).arg(wanted);
    };
    // The last line's letters are told apart only where they do not touch;
    // the first two are enough to place every look.
    QVERIFY_NOTHING_WRONG(findLine(0));
    QVERIFY_NOTHING_WRONG(findLine(1));

    // Each look's edge as a second of the song.
    QList<Look> placed;
    for (Look look : std::as_const(looks)) {
        for (const Band &band : lineBands(look.shot)) {
            QList<bool> sung, plain;
            columns(look.shot, band, sung, plain);
            const qsizetype lastSung = sung.lastIndexOf(true);
            if (lastSung < 0)
                continue;
            qsizetype nextPlain = lastSung + 1;
            while (nextPlain < plain.size() && !plain[nextPlain])
                ++nextPlain;
            if (nextPlain >= plain.size())
                continue; // the whole line sung: no edge on it
            // Only where the edge cuts a letter does it show to the pixel;
            // across the gap between two letters it shows no more than
            // the gap.
            if (nextPlain != lastSung + 1)
                continue;
            look.edge = lastSung + 1;
            // The first line sits in the upper place, the second in the
            // lower; the third, in the upper place again, has more letters.
            QList<bool> ink(sung.size());
            for (qsizetype x = 0; x < ink.size(); ++x)
                ink[x] = sung[x] || plain[x];
            const int l = band.top < between ? 0 : 1;
            const SungLine &line = lines[l];
            if (letterRuns(ink).size() != std::accumulate(line.letters.begin(), line.letters.end(), 0))
                continue;
            for (int s = 0; s < line.left.size(); ++s) {
                if (look.edge < line.left[s] || look.edge > line.right[s])
                    continue;
                look.line = l;
                look.syllable = s;
                // The last syllable of a line is swept a little faster.
                const double seconds = s + 1 == line.left.size() ? 0.4 : MidiSongs::SyllableSeconds;
                look.shown = line.starts[s] + seconds * (look.edge - line.left[s]) / (line.right[s] - line.left[s]);
                break;
            }
        }
        if (look.line >= 0)
            placed << look;
    }
    QVERIFY2(placed.size() >= 8, qPrintable(QStringLiteral("only %1 looks found the edge").arg(placed.size())));

    // The song's clock through the first line's looks: its second at each
    // moment. The first line's letters stand apart, so that its syllables'
    // borders are read to a pixel or two; the second's touch in places.
    constexpr double Allowed = 0.06;
    for (int l = 0; l < 1; ++l) {
        QList<Look> ofLine;
        for (const Look &look : std::as_const(placed)) {
            if (look.line == l)
                ofLine << look;
        }
        QVERIFY2(ofLine.size() >= 6, qPrintable(QStringLiteral("line %1: %2 looks").arg(l + 1).arg(ofLine.size())));
        double n = ofLine.size(), sw = 0, ss = 0, sww = 0, sws = 0;
        for (const Look &look : std::as_const(ofLine)) {
            sw += look.wallSeconds;
            ss += look.shown;
            sww += look.wallSeconds * look.wallSeconds;
            sws += look.wallSeconds * look.shown;
        }
        const double rate = (n * sws - sw * ss) / (n * sww - sw * sw);
        const double offset = (ss - rate * sw) / n;
        qInfo("line %d: song seconds = %.3f + %.4f x wall seconds over %d looks", l + 1, offset, rate, int(n));
        QVERIFY2(std::abs(rate - Tempo) < 0.05,
                 qPrintable(QStringLiteral("the words move at %1 of real time").arg(rate)));

        // Three moments, early, midway and late: the edge on the syllable
        // that the clock expects, and where in it the clock expects it. A
        // syllable's borders are read from the gaps between letters, a few
        // pixels either way: up to 60 ms of the song.
        const QList<int> moments = {0, int(ofLine.size() / 2), int(ofLine.size()) - 1};
        for (int i = 0; i < moments.size(); ++i) {
            const Look &look = ofLine[moments[i]];
            const double expected = offset + rate * look.wallSeconds;
            const SungLine &line = lines[l];
            qInfo("look at %.1f s: the edge at x %.0f, line %d, syllable %d: song second %.3f, the clock's %.3f",
                  look.wallSeconds, look.edge, l + 1, look.syllable + 1, look.shown, expected);
            Screen::keepShot(look.shot, QStringLiteral("midi-words-%1").arg(i + 1));
            const bool nearBorder = std::abs(expected - line.starts[look.syllable]) < Allowed ||
                                    std::abs(expected - line.ends[look.syllable]) < Allowed;
            QVERIFY2(nearBorder || (expected >= line.starts[look.syllable] && expected < line.ends[look.syllable]),
                     "the edge is on another syllable than the song's");
            QVERIFY2(std::abs(look.shown - expected) <= Allowed,
                     qPrintable(QStringLiteral("the edge shows second %1 of the song where the clock says %2")
                                    .arg(look.shown).arg(expected)));
        }
    }
}

QTEST_MAIN(MidiWords)

#include "e2e_midi_words.moc"
