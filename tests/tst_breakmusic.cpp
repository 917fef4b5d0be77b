// The break music against real libmpv, sound discarded in real time: the
// host's volume survives any number of fades, and a folder's bad files are
// passed over without a box, or leave silence when nothing else is there.

#include "player/sound/BreakMusic.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

const QStringList Quiet = {QStringLiteral("ao=null")};
// Long past a whole fade in at the night's pace.
constexpr int FadeDoneMs = 6000;
// The other tests fade this many times faster, and wait that much less.
constexpr int SpeedUp = 4;

// One thing that happens to the music: a song starts, the queue runs dry,
// the host turns a volume key or Alt+B; then a wait of some milliseconds.
enum class Event { SongStarts, SongsStop, Volume, Toggle };
struct Step {
    Event event;
    int waitMs = 0;
    int volume = 0;
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestBreakMusic final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void volumeAfterFades_data();
    void volumeAfterFades();
    void badFiles_data();
    void badFiles();
    void noFolderNoPlayer();

private:
    // A folder holding the named files, made by kind: "tone", "short",
    // "corrupt", "image", "empty".
    QString folderOf(const QStringList &kinds);

    QTemporaryDir m_dir;
    QString m_tone;
    // Short enough that a round of the folder passes in a few seconds.
    QString m_short;
    int m_folders = 0;
};

void TestBreakMusic::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tone = m_dir.filePath(QStringLiteral("tone.avi"));
    QString error;
    const TestMedia tone{.seconds = 30, .sampleRate = 8000};
    QVERIFY2(tone.make(m_tone, &error), qPrintable(error));
    m_short = m_dir.filePath(QStringLiteral("short.avi"));
    const TestMedia brief{.seconds = 1.5, .sampleRate = 8000};
    QVERIFY2(brief.make(m_short, &error), qPrintable(error));
}

QString TestBreakMusic::folderOf(const QStringList &kinds)
{
    const QString folder = m_dir.filePath(QStringLiteral("BREAK%1").arg(++m_folders));
    QDir().mkpath(folder);
    int n = 0;
    for (const QString &kind : kinds) {
        const QString base = folder + QStringLiteral("/%1 ").arg(++n) + kind;
        bool made = false;
        if (kind == u"short") {
            made = QFile::copy(m_short, base + QStringLiteral(".avi"));
        } else if (kind == u"tone") {
            made = QFile::copy(m_tone, base + QStringLiteral(".avi"));
        } else if (kind == u"corrupt") {
            // An MP3's name over bytes that are no sound at all.
            QByteArray junk(64 * 1024, '\0');
            for (int i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 7919 + 13) % 251);
            made = writeFile(base + QStringLiteral(".mp3"), junk);
        } else if (kind == u"image") {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::yellow);
            made = picture.save(base + QStringLiteral(".png"));
        } else if (kind == u"empty") {
            made = writeFile(base + QStringLiteral(".mp3"), {});
        }
        if (!made)
            qFatal("cannot make %s", qPrintable(base));
    }
    return folder;
}

// Proves that the host's volume is never lost or drifted: after fades cut
// short, stops repeated, volume keys turned mid-fade and Alt+B, the music
// plays at exactly the volume last set. A fade that read its ramped volume
// back as the host's would end below it. The waits are written against the
// night's pace; the rows fade SpeedUp times faster and wait as much less, so
// that each fade is cut short at the same point. One row runs at the
// night's own pace.
void TestBreakMusic::volumeAfterFades_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("speedUp");

    QList<Step> cycles;
    for (int i = 0; i < 20; ++i)
        cycles << Step{Event::SongStarts, 40 + 37 * i % 300} << Step{Event::SongsStop, 30 + 53 * i % 400};
    QTest::newRow("20 fades, each cut short at a different point")
        << cycles << int(BreakMusic::InitialVolume) << SpeedUp;

    QList<Step> keys = cycles;
    keys.insert(7, Step{Event::Volume, 100, 70});
    keys.insert(20, Step{Event::Volume, 0, 30});
    keys << Step{Event::Volume, 0, 40};
    QTest::newRow("volume keys mid-fade") << keys << 40 << SpeedUp;

    // Long enough between, the whole fade in and the whole fade out run.
    const QList<Step> repeated{{Event::SongsStop, 0},   {Event::SongsStop, 200},  {Event::SongStarts, 0},
                               {Event::SongStarts, 100}, {Event::SongsStop, 3000}, {Event::SongStarts, 1000},
                               {Event::Volume, 0, 90},   {Event::SongsStop, 0}};
    QTest::newRow("stops and starts repeated") << repeated << 90 << SpeedUp;
    QTest::newRow("stops and starts repeated, at the night's pace") << repeated << 90 << 1;

    QTest::newRow("off and on for the night")
        << QList<Step>{{Event::SongsStop, 500}, {Event::Toggle, 300}, {Event::Volume, 0, 20},
                       {Event::Toggle, 100},   {Event::Toggle, 0},   {Event::Toggle, 0}}
        << 20 << SpeedUp;
}

void TestBreakMusic::volumeAfterFades()
{
    QFETCH(QList<Step>, steps);
    QFETCH(int, expected);
    QFETCH(int, speedUp);
    if (speedUp == 1 && underSanitizers())
        QSKIP("The night's own fades are waited out in the plain build's run of this test");
    BreakMusic::setFadeSpeedUp(speedUp);
    const auto restore = qScopeGuard([] { BreakMusic::setFadeSpeedUp(1); });

    BreakMusic music;
    music.load(folderOf({QStringLiteral("tone")}), Quiet);
    QVERIFY(music.isLoaded());
    for (const Step &step : steps) {
        switch (step.event) {
        case Event::SongStarts:
            music.songStarting();
            break;
        case Event::SongsStop:
            music.songsStopped();
            break;
        case Event::Volume:
            music.setVolume(step.volume);
            break;
        case Event::Toggle:
            music.toggle();
            break;
        }
        QTest::qWait(step.waitMs / speedUp);
    }
    QCOMPARE(music.volume(), expected);
    // Sped up, long past its fade in, yet before a fade in at the night's
    // pace could end: a speed-up not taken up shows here.
    const int doneMs = speedUp == 1 ? FadeDoneMs : int(BreakMusic::FadeIn.count()) * 4 / 5;
    QTRY_COMPARE_WITH_TIMEOUT(music.playerVolume(), double(expected), doneMs);
    QVERIFY(music.isHeard());
}

// Proves that bad files in the folder are passed over without a box and
// the good one plays, and that a folder of bad files alone ends in
// silence after one round, not in a loop that opens them again and again.
void TestBreakMusic::badFiles_data()
{
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<bool>("heard");

    QTest::newRow("a good file among bad ones")
        << QStringList{QStringLiteral("corrupt"), QStringLiteral("image"), QStringLiteral("empty"),
                       QStringLiteral("short")}
        << true;
    QTest::newRow("bad files only")
        << QStringList{QStringLiteral("corrupt"), QStringLiteral("image"), QStringLiteral("empty")} << false;
    QTest::newRow("one empty file") << QStringList{QStringLiteral("empty")} << false;
}

void TestBreakMusic::badFiles()
{
    QFETCH(QStringList, kinds);
    QFETCH(bool, heard);

    MessageBoxWatcher boxes;
    BreakMusic music;
    music.load(folderOf(kinds), Quiet);
    music.songsStopped();
    // Every file of the round has been tried, and with a good one among
    // them the next round has begun.
    QTRY_VERIFY_WITH_TIMEOUT(music.filesOpened() >= kinds.size() + (heard ? 1 : 0), 15000);
    QTest::qWait(500);
    QCOMPARE(music.isHeard(), heard);
    if (!heard) {
        // Two seconds on, nothing more was opened: no busy loop.
        const int opened = music.filesOpened();
        QTest::qWait(1000);
        QCOMPARE(music.filesOpened(), opened);
        QVERIFY2(opened <= 2 * kinds.size(), qPrintable(QString::number(opened)));
    }
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(u'\n')));
}

// Proves that a library without BREAK, or with an empty one, gets no second
// player at all, so the night goes as it always did.
void TestBreakMusic::noFolderNoPlayer()
{
    BreakMusic missing;
    missing.load(m_dir.filePath(QStringLiteral("no such folder")), Quiet);
    BreakMusic empty;
    empty.load(folderOf({}), Quiet);
    for (BreakMusic *music : {&missing, &empty}) {
        music->songsStopped();
        QVERIFY(!music->isLoaded());
        QVERIFY(!music->isHeard());
    }
}

CANTORA_TEST_MAIN(TestBreakMusic)
#include "tst_breakmusic.moc"
