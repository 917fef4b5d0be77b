// What could go wrong on a night, on a real display, as a host meets it:
// the first Down in the queue picks the first song; a song that opens and
// never starts is passed over, with no box, and the next song plays; the
// key and track notes show over a song that has no pictures.

#include "CatalogueLines.h"
#include "Desktop.h"
#include "KaraokeMedia.h"
#include "Library.h"
#include "Notes.h"
#include "Person.h"
#include "ProbeLog.h"
#include "Screen.h"
#include "SoundAnalysis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QColor Desk(0xB0, 0xC4, 0xDE);
const QColor Black(0x00, 0x00, 0x00);
constexpr int VideoTolerance = 18;
constexpr int SongSeconds = 30;

struct Song {
    QString name; // with its suffix, as the catalogue lists it
    QColor colour;
};
const Song Red{QStringLiteral("Mishap Red.avi"), QColor(0xFF, 0x00, 0x00)};
const Song Green{QStringLiteral("Mishap Green.avi"), QColor(0x00, 0xC0, 0x00)};
const Song Blue{QStringLiteral("Mishap Blue.avi"), QColor(0x00, 0x00, 0xFF)};
// A song whose file opens and then yields nothing: a pipe that a writer
// holds open and never writes to, as a stalled share or stream behaves.
const QString Stalled = QStringLiteral("Mishap Stalled.mp4");
// A song with sound and no pictures.
const QString SoundOnly = QStringLiteral("Mishap Sound Only.mp3");

} // namespace

class Mishaps final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void firstDownPlaysTheFirstSong();
    void aSongThatNeverStartsIsPassedOver();
    void notesShowOverASongWithoutPictures();

private:
    bool addSongs(QString *error);
    // Starts Cantora and waits for its player: nothing, or what is wrong.
    QString start(const ProbeLog &log, WindowId *player);
    // Nothing, or what is wrong: within the time, the colour fills the
    // screen below the notes' corner.
    QString waitForPicture(const QColor &colour, int timeoutMs);
    // Nothing, or what is wrong: within a moment, white letters show in the
    // top left corner over black.
    QString noteShowsOverBlack();

    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<Library> m_library;
    std::unique_ptr<Person> m_person;
    int m_stalledWriter = -1;
};

void Mishaps::initTestCase()
{
    QVERIFY2(!Library::binDir().isEmpty(), "CANTORA_BIN_DIR is not set; run through ctest");
    m_desktop = std::make_unique<Desktop>(Desktop::Options{.audio = true, .recordSteps = true});
    QVERIFY2(m_desktop->isReady(), qPrintable(m_desktop->failure()));
    QVERIFY(m_desktop->setKeyboardLayout(QStringLiteral("us")));
    QVERIFY(m_desktop->setBackground(Desk));
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->isValid());
    QString error;
    QVERIFY2(addSongs(&error), qPrintable(error));
    const QString cantora = m_library->installProgram(QStringLiteral("Cantora"));
    QVERIFY2(!cantora.isEmpty(), "cannot copy Cantora into the library");
    m_person = std::make_unique<Person>(*m_desktop, m_library->path(), cantora);
}

bool Mishaps::addSongs(QString *error)
{
    const QString video = m_library->file(QStringLiteral("VIDEO/"));
    for (const Song &song : {Red, Green, Blue}) {
        const TestMedia media{.colour = song.colour, .size = {32, 24}, .framesPerSecond = 5, .seconds = SongSeconds};
        if (!media.make(video + song.name, error))
            return false;
    }
    if (!KaraokeMedia::makeSound(video + SoundOnly, TestMedia{.seconds = SongSeconds}, error))
        return false;
    const QByteArray pipe = QFile::encodeName(video + Stalled);
    if (::mkfifo(pipe.constData(), 0600) != 0) {
        *error = QStringLiteral("cannot make the pipe %1").arg(video + Stalled);
        return false;
    }
    // Reading and writing: the open does not wait for a reader, and the
    // player's reads find a writer that never writes.
    m_stalledWriter = ::open(pipe.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_stalledWriter < 0) {
        *error = QStringLiteral("cannot hold the pipe open");
        return false;
    }
    QStringList lines;
    for (const QString &name : {Red.name, Green.name, Blue.name, Stalled, SoundOnly})
        lines << CatalogueLines::line(name);
    return m_library->writeCatalogue(lines);
}

void Mishaps::cleanup()
{
    if (QTest::currentTestFailed())
        m_desktop->saveFailure(QString::fromLatin1(QTest::currentTestFunction()));
    m_desktop->stopAll();
}

void Mishaps::cleanupTestCase()
{
    m_person.reset();
    m_desktop.reset();
    m_library.reset();
    if (m_stalledWriter >= 0)
        ::close(m_stalledWriter);
}

QString Mishaps::start(const ProbeLog &log, WindowId *player)
{
    m_person->startCantora(log.environment());
    return m_person->waitForPlayer(player);
}

QString Mishaps::waitForPicture(const QColor &colour, int timeoutMs)
{
    Desktop &d = *m_desktop;
    const QSize screen = d.screenSize();
    const QRect area(0, screen.height() / 4, screen.width(), screen.height() * 3 / 4);
    QImage last;
    if (waitUntil(
            [&] {
                last = d.screenshot();
                return !last.isNull() && Screen::share(last, area, colour, VideoTolerance) >= 0.97;
            },
            timeoutMs, 100))
        return {};
    if (last.isNull())
        return QStringLiteral("no screenshot");
    return QStringLiteral("expected %1 over the screen, but its centre shows %2")
        .arg(colour.name(), QColor::fromRgb(last.pixel(area.center())).name());
}

QString Mishaps::noteShowsOverBlack()
{
    return Notes::showsOver(*m_desktop, Black, VideoTolerance, QStringLiteral("mishaps-"));
}

// Proves that a person who opens the queue and presses Down once gets the
// first queued song: the bar lands on the first row, and Enter plays it.
void Mishaps::firstDownPlaysTheFirstSong()
{
    Desktop &d = *m_desktop;
    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("down.probe.jsonl")));
    WindowId player = 0;
    QString wrong = start(log, &player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("queue three songs"));
    for (const Song &song : {Red, Green, Blue}) {
        wrong = m_person->findAndQueue(log, song.name.section(u' ', 1), song.name);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    d.step(QStringLiteral("Alt+D, Down: the bar is on the first row"));
    wrong = m_person->focusBackOn(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->openQueue();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(d.key(QStringLiteral("Down")));
    QJsonObject queue;
    const bool selected = waitUntil(
        [&] {
            queue = log.last(QStringLiteral("FrmListSong"));
            return Probe::selectedIndex(queue) >= 0;
        },
        5000);
    QVERIFY2(selected, qPrintable(QStringLiteral("Down selected no row: %1").arg(Probe::describe(queue))));
    QCOMPARE(Probe::selectedIndex(queue), 0);

    d.step(QStringLiteral("Enter: the first song plays"));
    QVERIFY(d.key(QStringLiteral("Return")));
    wrong = waitForPicture(Red.colour, 10000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// Proves that a song whose file opens and then never yields a picture or a
// sound is passed over after about ten seconds, with no box, and the song
// queued after it plays.
void Mishaps::aSongThatNeverStartsIsPassedOver()
{
    Desktop &d = *m_desktop;
    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("stalled.probe.jsonl")));
    WindowId player = 0;
    QString wrong = start(log, &player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("queue the stalled song, then a good one"));
    wrong = m_person->findAndQueue(log, QStringLiteral("stalled"), Stalled);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->findAndQueue(log, QStringLiteral("green"), Green.name);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("Alt+P: the stalled song is passed over, and the good one plays"));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QElapsedTimer clock;
    clock.start();
    wrong = waitForPicture(Green.colour, 30000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    std::fprintf(stderr, "  the good song showed %lld ms after Alt+P\n", clock.elapsed());
    QVERIFY2(d.findWindows(QStringLiteral("^Cantora$")).isEmpty(), "a box showed");
}

// Proves that the key and track notes show over a song without pictures,
// where the player shows black, and go again.
void Mishaps::notesShowOverASongWithoutPictures()
{
    Desktop &d = *m_desktop;
    d.step(QStringLiteral("start Cantora"));
    const ProbeLog log(QDir(d.scratchDir()).filePath(QStringLiteral("notes.probe.jsonl")));
    WindowId player = 0;
    QString wrong = start(log, &player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    d.step(QStringLiteral("queue the song without pictures, Alt+P: it is heard over black"));
    wrong = m_person->findAndQueue(log, QStringLiteral("sound only"), SoundOnly);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = m_person->playTheQueue(player);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = d.sound()->listen(
        [](const StereoSound &sound, double from, double to) {
            const double level = sound.levelDb(0, from, to);
            return level > -60.0 ? QString() : QStringLiteral("the song is not heard: %1 dB").arg(level);
        },
        15000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = waitForPicture(Black, 5000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));

    for (const char *key : {"Up", "Down", "k", "t"}) {
        d.step(QStringLiteral("Alt+%1: its note shows over black, then goes").arg(QLatin1String(key)));
        wrong = Notes::gone(*m_desktop, Notes::GoneMs);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("the last note stays: ") + wrong));
        QVERIFY(d.altKey(QLatin1String(key)));
        wrong = noteShowsOverBlack();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
    wrong = Notes::gone(*m_desktop, Notes::GoneMs);
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("the last note stays: ") + wrong));
}

QTEST_MAIN(Mishaps)
#include "e2e_mishaps.moc"
