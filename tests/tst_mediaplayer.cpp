// The player component against real libmpv: no video output, and sound
// either discarded in real time (ao=null) or written as fast as it decodes to
// a WAV file (ao=pcm), which is then measured.

#include "platform/Errors.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "SoundAnalysis.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <mpv/client.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int LeftTone = 440;
constexpr int RightTone = 1000;
constexpr double MediaSeconds = 3;

// A sine of amplitude 0.001 (-60 dB), as an RMS level.
constexpr double Audible = -63.0;

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

} // namespace

class TestMediaPlayer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appendedItemsKeepOrderAndStartNothing();
    void writingUrlLoadsWithoutPlaying();
    void theQueueAHostExpects();
    void aSongThatNeverStarts_data();
    void aSongThatNeverStarts();
    void balance_data();
    void balance();
    void liveBalanceCarriesToNextFile();
    void balanceSetWhileTheSongOpens();
    void oddFileNames_data();
    void oddFileNames();
    void failuresCarryLibmpvText();
    void volumeKeys_data();
    void volumeKeys();
    void playbackKeys();
    void keyUp_data();
    void keyUp();
    void fullScreen_data();
    void fullScreen();

private:
    // A player that discards its sound in real time, or writes it to wavPath.
    std::unique_ptr<TWindowsMediaPlayer> makePlayer(const QString &wavPath = QString()) const;
    QString copyOf(const QString &source, const QString &name) const;
    // Plays url through to the end with the given balance and reads the sound.
    void playToEnd(const QString &url, int balance, std::optional<StereoSound> &sound);

    QTemporaryDir m_dir;
    QString m_tones;  // left channel LeftTone, right channel RightTone
    QString m_silent; // same picture, no sound: a decoy for wrong names
    // Long enough that no item ends by itself while a real-time test runs.
    QString m_long;
    // Short enough that a night of them plays through in a few seconds.
    QString m_short;
};

void TestMediaPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tones = m_dir.filePath(QStringLiteral("tones.avi"));
    m_silent = m_dir.filePath(QStringLiteral("silent.avi"));
    m_long = m_dir.filePath(QStringLiteral("long.avi"));
    m_short = m_dir.filePath(QStringLiteral("short.avi"));
    const struct {
        QString path;
        TestMedia media;
    } files[] = {
        {m_tones, {.size = {64, 48}, .framesPerSecond = 10, .seconds = MediaSeconds, .leftHz = LeftTone,
                   .rightHz = RightTone, .sampleRate = 48000}},
        {m_silent, {.colour = Qt::blue, .size = {64, 48}, .framesPerSecond = 10, .seconds = 1, .leftHz = 0,
                    .rightHz = 0, .sampleRate = 48000}},
        {m_long, {.colour = Qt::green, .seconds = 60, .sampleRate = 8000}},
        {m_short, {.size = {64, 48}, .framesPerSecond = 10, .seconds = 0.6, .sampleRate = 8000}},
    };
    for (const auto &file : files) {
        QString error;
        QVERIFY2(file.media.make(file.path, &error), qPrintable(error));
    }
}

std::unique_ptr<TWindowsMediaPlayer> TestMediaPlayer::makePlayer(const QString &wavPath) const
{
    QStringList options{QStringLiteral("vo=null")};
    if (wavPath.isEmpty())
        options << QStringLiteral("ao=null");
    else
        options << QStringLiteral("ao=pcm") << QStringLiteral("ao-pcm-file=") + wavPath
                << QStringLiteral("audio-format=float") << QStringLiteral("untimed=yes");
    return std::make_unique<TWindowsMediaPlayer>(nullptr, options);
}

QString TestMediaPlayer::copyOf(const QString &source, const QString &name) const
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(source, path))
        qFatal("cannot copy to %s", qPrintable(path));
    return path;
}

void TestMediaPlayer::playToEnd(const QString &url, int balance, std::optional<StereoSound> &sound)
{
    const QString wav = m_dir.filePath(QStringLiteral("out.wav"));
    QFile::remove(wav);
    {
        auto player = makePlayer(wav);
        player->settings.setBalance(balance);
        player->setURL(url);
        QTRY_COMPARE(player->playState(), 2);
        player->controls.play();
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), 1, 15000);
    } // the WAV header is complete only once the player has closed
    sound = StereoSound::read(wav);
    QVERIFY2(sound, "the player wrote no stereo WAV");
}

// Queued items keep their order and wait; play starts the first; stop stops,
// and play resumes at the item that was playing.
void TestMediaPlayer::appendedItemsKeepOrderAndStartNothing()
{
    auto player = makePlayer();
    const QString firstPath = copyOf(m_long, QStringLiteral("first.avi"));
    const QString secondPath = copyOf(m_long, QStringLiteral("second.avi"));
    const QString first = fileUrl(firstPath), second = fileUrl(secondPath);
    player->currentPlaylist.appendItem(player->mediaCollection.add(first));
    player->currentPlaylist.appendItem(player->mediaCollection.add(second));

    QTest::qWait(300); // time for a wrong start, which must not come
    QCOMPARE(player->playState(), 1);
    QCOMPARE(player->currentPath(), QString());
    QCOMPARE(player->currentPlaylist.count(), 2);
    // mpv keeps a file:// address as the local path it names.
    QCOMPARE(player->currentPlaylist.item(0), firstPath);
    QCOMPARE(player->currentPlaylist.item(1), secondPath);

    player->controls.play();
    QTRY_COMPARE(player->playState(), 3);
    QTRY_COMPARE(player->currentPath(), firstPath);

    QTest::keyClick(player.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(player->currentPath(), secondPath);

    player->controls.stop();
    QTRY_COMPARE(player->playState(), 1);
    QCOMPARE(player->currentPlaylist.count(), 2); // stop keeps the list
    // Once the file is closed, mpv no longer knows which item it was.
    QTRY_VERIFY(player->currentPath().isEmpty());

    player->controls.play();
    QTRY_COMPARE(player->playState(), 3);
    QTRY_VERIFY(!player->currentPath().isEmpty());
    QCOMPARE(player->currentPath(), secondPath);
}

// URL makes the item current and waits paused, the playlist kept, an address
// that is not in it put in; play then plays that item.
void TestMediaPlayer::writingUrlLoadsWithoutPlaying()
{
    auto player = makePlayer();
    const QString queued = fileUrl(copyOf(m_long, QStringLiteral("queued.avi")));
    const QString chosenPath = copyOf(m_long, QStringLiteral("chosen.avi"));
    const QString chosen = fileUrl(chosenPath);
    player->currentPlaylist.appendItem(player->mediaCollection.add(queued));

    player->setURL(chosen);
    QCOMPARE(player->URL(), chosen);
    QTRY_COMPARE(player->playState(), 2);
    QTest::qWait(300); // time for a wrong start, which must not come
    QCOMPARE(player->playState(), 2);
    QCOMPARE(player->currentPlaylist.count(), 2);
    QTRY_COMPARE(player->currentPath(), chosenPath); // set once the file is open, a moment after loading

    player->controls.play();
    QTRY_COMPARE(player->playState(), 3);
    QCOMPARE(player->currentPath(), chosenPath);
}

// A night as a host runs it: play now from the queue goes on down the
// playlist from that song; the queued row's own entry plays when a song is
// queued twice; after the playlist has run out, play starts the song queued
// late, then any passed over, and only then the top again.
void TestMediaPlayer::theQueueAHostExpects()
{
    auto player = makePlayer();
    QStringList paths;
    for (const char *name : {"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"})
        paths << copyOf(m_short, QString::fromLatin1(name));
    const auto queue = [&](int song) {
        player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(paths[song])));
    };
    // The songs that start, in order, until the player stops.
    const auto played = [&] {
        QStringList started;
        const bool stopped = QTest::qWaitFor(
            [&] {
                const QString path = player->currentPath();
                if (!path.isEmpty() && (started.isEmpty() || started.last() != path))
                    started << path;
                return player->playState() == 1 && !started.isEmpty();
            },
            20000);
        if (!stopped)
            started << QStringLiteral("(still playing)");
        return started;
    };
    for (int song = 0; song < 4; ++song)
        queue(song);
    player->controls.play();
    QTRY_COMPARE(player->currentPath(), paths[0]);

    // Play now on the third row: the third, then the fourth.
    player->setURL(fileUrl(paths[2]), 2);
    player->controls.play();
    QTRY_COMPARE(player->currentPath(), paths[2]);
    QCOMPARE(played(), (QStringList{paths[2], paths[3]}));
    QCOMPARE(player->currentPlaylist.count(), 4);

    // One more, queued after the night ran out, plays next.
    queue(4);
    player->controls.play();
    QCOMPARE(played(), QStringList{paths[4]});
    // Then the one that play now passed over; then, all played, the top.
    player->controls.play();
    QCOMPARE(played(), (QStringList{paths[1], paths[2], paths[3], paths[4]}));
    player->controls.play();
    QCOMPARE(played().first(), paths[0]);

    // The same song queued twice, the first playing: its second row plays
    // its own entry, the last, so the song between them does not follow.
    auto twice = makePlayer();
    for (const int song : {0, 1, 0})
        twice->currentPlaylist.appendItem(twice->mediaCollection.add(fileUrl(paths[song])));
    twice->controls.play();
    QTRY_COMPARE(twice->currentPath(), paths[0]);
    twice->setURL(fileUrl(paths[0]), 2);
    twice->controls.play();
    player.swap(twice);
    QCOMPARE(played(), QStringList{paths[0]});
}

void TestMediaPlayer::balance_data()
{
    // Level of the left channel minus the right one, in dB; infinities mean
    // that one channel must be at least 40 dB below the other.
    QTest::addColumn<int>("balance");
    QTest::addColumn<double>("leftOverRight");
    QTest::newRow("left only") << -100 << qInf();
    QTest::newRow("right only") << 100 << -qInf();
    QTest::newRow("centre") << 0 << 0.0;
    QTest::newRow("half right") << 50 << 20 * std::log10(0.5);
}

// The balance moves the sound between the channels without swapping them.
void TestMediaPlayer::balance()
{
    QFETCH(int, balance);
    QFETCH(double, leftOverRight);

    std::optional<StereoSound> sound;
    playToEnd(fileUrl(m_tones), balance, sound);
    if (QTest::currentTestFailed())
        return;
    const double end = sound->seconds();
    const double left = sound->levelDb(0, 0, end);
    const double right = sound->levelDb(1, 0, end);
    const double measured = left - right;
    qInfo("balance %d: left %.1f dBFS, right %.1f dBFS, left over right %.1f dB over %.2f s",
          balance, left, right, measured, end);

    QVERIFY(end > MediaSeconds - 0.5);
    if (std::isinf(leftOverRight))
        QVERIFY2(std::abs(measured) >= 40 && (measured > 0) == (leftOverRight > 0),
                 qPrintable(QString::number(measured)));
    else
        QVERIFY2(std::abs(measured - leftOverRight) < 1, qPrintable(QString::number(measured)));
    // Whatever still sounds is the channel's own tone, ten times the other.
    if (leftOverRight > -qInf())
        QVERIFY(sound->toneDb(0, LeftTone, 0, end) > sound->toneDb(0, RightTone, 0, end) + 20);
    if (leftOverRight < qInf())
        QVERIFY(sound->toneDb(1, RightTone, 0, end) > sound->toneDb(1, LeftTone, 0, end) + 20);
}


// A song read from a pipe, as from a share that may stall: one whose bytes
// come late, but within the bound, still plays, and is not cut off once the
// bound has passed; one whose bytes never come is passed over once the bound
// has passed, not before, with no box, and the song after it plays. The
// rows use a short bound; one waits out the night's own ten seconds.
void TestMediaPlayer::aSongThatNeverStarts_data()
{
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<int>("bytesAfterMs"); // -1: never
    QTest::addColumn<bool>("passedOver");
    QTest::newRow("slow to start") << 2000 << 500 << false;
    QTest::newRow("never starts") << 2000 << -1 << true;
    QTest::newRow("never starts, the night's bound") << int(StartWatch::Bound.count()) << -1 << true;
}

void TestMediaPlayer::aSongThatNeverStarts()
{
#ifdef _WIN32
    QSKIP("A stalled share is played here as a named pipe in a folder (mkfifo), which Windows has not");
#else
    QFETCH(int, boundMs);
    QFETCH(int, bytesAfterMs);
    QFETCH(bool, passedOver);
    const bool nightsBound = boundMs == StartWatch::Bound.count();
    if (nightsBound && underSanitizers())
        QSKIP("The night's own bound is waited out in the plain build's run of this test");
    StartWatch::setBound(std::chrono::milliseconds(boundMs));
    const auto restore = qScopeGuard([] { StartWatch::setBound(StartWatch::Bound); });

    const QString pipe = m_dir.filePath(QStringLiteral("share.avi"));
    QFile::remove(pipe);
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Held for reading and writing, so that neither end waits for the other.
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QFile song(m_long);
    QVERIFY(song.open(QIODevice::ReadOnly));
    const QByteArray bytes = song.readAll();
    std::jthread writer([fd, bytesAfterMs, &bytes](std::stop_token stop) {
        using namespace std::chrono_literals;
        const auto start = std::chrono::steady_clock::now();
        while (!stop.stop_requested() &&
               (bytesAfterMs < 0 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(bytesAfterMs)))
            std::this_thread::sleep_for(20ms);
        qsizetype done = 0;
        while (!stop.stop_requested() && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN)
                break;
            else
                std::this_thread::sleep_for(10ms);
        }
    });

    MessageBoxWatcher boxes;
    auto player = makePlayer();
    const QString nextPath = copyOf(m_long, QStringLiteral("next.avi"));
    player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(pipe)));
    player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(nextPath)));
    QElapsedTimer sincePlay;
    sincePlay.start();
    player->controls.play();
    QTRY_COMPARE(player->currentPath(), pipe);
    if (passedOver) {
        // Within a few seconds past the bound: with a short bound, sooner
        // than the night's, so that a bound not taken up shows here.
        const int within = nightsBound ? boundMs + 5000 : boundMs + 4000;
        QTRY_COMPARE_WITH_TIMEOUT(player->currentPath(), nextPath, within);
        // Not before the bound; a coarse timer may fire a little early.
        QVERIFY2(sincePlay.elapsed() >= boundMs * 9 / 10, qPrintable(QString::number(sincePlay.elapsed())));
        QTRY_COMPARE(player->playState(), wmppsPlaying);
    } else {
        // Past the bound, the slow song still plays.
        QTest::qWait(boundMs + 1000);
        QCOMPARE(player->currentPath(), pipe);
        QCOMPARE(player->playState(), wmppsPlaying);
    }
    QCOMPARE(boxes.texts, QStringList());
    player.reset();
    writer.request_stop();
    writer.join();
    ::close(fd);
#endif
}

// A balance set while a file plays reaches that file and the next one.
void TestMediaPlayer::liveBalanceCarriesToNextFile()
{
    const QString wav = m_dir.filePath(QStringLiteral("live.wav"));
    QFile::remove(wav);
    {
        auto player = makePlayer(wav);
        player->setURL(fileUrl(m_tones));
        player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(m_tones)));
        QTRY_COMPARE(player->playState(), 2);
        QTest::qWait(500); // paused, the audio filters get their first sound
        player->settings.setBalance(-100);
        QCOMPARE(player->settings.balance(), -100);
        player->controls.play();
        QTRY_COMPARE(player->currentPlaylist.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), 1, 15000);
    }
    // ao=pcm takes 65536 frames (1.4 s here) ahead, filtered before the
    // change: skip them.
    const auto sound = StereoSound::read(wav);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const double end = sound->seconds();
    const double measured = sound->levelDb(1, 1.5, end) - sound->levelDb(0, 1.5, end);
    qInfo("live change: right under left %.1f dB over %.2f s", measured, end);
    QVERIFY(end > 2 * MediaSeconds - 0.5); // both files played
    QVERIFY2(measured <= -40, qPrintable(QString::number(measured)));
}

// A balance set after the song has begun to open, while its sound filters
// are not built yet (its file is slow to deliver), reaches that song.
void TestMediaPlayer::balanceSetWhileTheSongOpens()
{
#ifdef _WIN32
    QSKIP("A slow file is played here as a named pipe in a folder (mkfifo), which Windows has not");
#else
    const QString pipe = m_dir.filePath(QStringLiteral("opening.avi"));
    QFile::remove(pipe);
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QFile song(m_tones);
    QVERIFY(song.open(QIODevice::ReadOnly));
    const QByteArray bytes = song.readAll();
    // The file's bytes come two seconds after the player opens it.
    std::jthread writer([&pipe, &bytes] {
        QFile out(pipe);
        if (!out.open(QIODevice::WriteOnly))
            return;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        out.write(bytes);
    });

    const QString wav = m_dir.filePath(QStringLiteral("opening.wav"));
    QFile::remove(wav);
    {
        auto player = makePlayer(wav);
        player->setURL(fileUrl(pipe));
        player->controls.play();
        QTRY_COMPARE(player->currentPath(), pipe);
        QTest::qWait(1000); // the file is opening, and has no filters yet
        player->settings.setBalance(-100);
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), 1, 15000);
    }
    const auto sound = StereoSound::read(wav);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const double measured = sound->levelDb(1, 0, sound->seconds()) - sound->levelDb(0, 0, sound->seconds());
    QVERIFY2(sound->seconds() > MediaSeconds - 0.5, qPrintable(QString::number(sound->seconds())));
    QVERIFY2(measured <= -40, qPrintable(QString::number(measured)));
#endif
}

void TestMediaPlayer::oddFileNames_data()
{
    // name, and a silent decoy where a wrong reading of the name would lead
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoy");
    QTest::newRow("spaces") << "with  spaces.avi" << "with%20%20spaces.avi";
    QTest::newRow("hash") << "take#2.avi" << "take";
    QTest::newRow("percent") << "100%41.avi" << "100A.avi";
    QTest::newRow("leading dash") << "-loop.avi" << "";
    QTest::newRow("semicolon") << "a;quit.avi" << "a";
}

// Names that need escaping in a URL play their own file.
void TestMediaPlayer::oddFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, decoy);
    if (!decoy.isEmpty())
        copyOf(m_silent, decoy);
    const QString url = fileUrl(copyOf(m_tones, name));

    std::optional<StereoSound> sound;
    playToEnd(url, 0, sound);
    if (QTest::currentTestFailed())
        return;
    const double end = sound->seconds();
    QVERIFY2(end > MediaSeconds - 0.5, qPrintable(QString::number(end)));
    QVERIFY(sound->toneDb(0, LeftTone, 0, end) > Audible);
    QVERIFY(sound->toneDb(1, RightTone, 0, end) > Audible);
}

// Every failure raises EOleException with libmpv's own description.
void TestMediaPlayer::failuresCarryLibmpvText()
{
    struct Case {
        const char *what;
        std::function<void()> call;
        int error;
    };
    const Case cases[] = {
        {"start with an unknown option",
         [] { TWindowsMediaPlayer player(nullptr, {QStringLiteral("vo=null"), QStringLiteral("no-such-option=1")}); },
         MPV_ERROR_OPTION_NOT_FOUND},
        {"read an item past the end", [this] { makePlayer()->currentPlaylist.item(5); },
         MPV_ERROR_PROPERTY_NOT_FOUND},
        {"set a volume mpv refuses", [this] { makePlayer()->settings.setVolume(-5); },
         MPV_ERROR_PROPERTY_FORMAT},
    };
    for (const Case &c : cases) {
        QString message;
        try {
            c.call();
        } catch (const EOleException &e) {
            message = e.message();
        }
        QVERIFY2(message == QString::fromUtf8(mpv_error_string(c.error)),
                 qPrintable(QStringLiteral("%1: \"%2\"").arg(c.what, message)));
    }
}

void TestMediaPlayer::volumeKeys_data()
{
    QTest::addColumn<int>("startVolume");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("volume");
    QTest::newRow("F9 up") << 50 << int(Qt::Key_F9) << 1 << 60;
    QTest::newRow("F9 stops at 100") << 85 << int(Qt::Key_F9) << 3 << 100;
    QTest::newRow("F8 down") << 50 << int(Qt::Key_F8) << 2 << 30;
    QTest::newRow("F8 stops at 0") << 15 << int(Qt::Key_F8) << 3 << 0;
}

// F8 and F9 step the volume by 10 within 0..100; the player starts at 50.
void TestMediaPlayer::volumeKeys()
{
    QFETCH(int, startVolume);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(int, volume);
    auto player = makePlayer();
    QCOMPARE(player->settings.volume(), 50);
    player->settings.setVolume(startVolume);
    for (int i = 0; i < presses; ++i)
        QTest::keyClick(player.get(), Qt::Key(key));
    QCOMPARE(player->settings.volume(), volume);
}

// F7 toggles mute; Ctrl+P pauses and resumes; Ctrl+B/Ctrl+F move within the
// list and stay at its ends; Ctrl+S stops. Keys the player does not own go on.
void TestMediaPlayer::playbackKeys()
{
    auto player = makePlayer();
    QCOMPARE(player->settings.mute(), false);
    QTest::keyClick(player.get(), Qt::Key_F7);
    QCOMPARE(player->settings.mute(), true);
    QTest::keyClick(player.get(), Qt::Key_F7);
    QCOMPARE(player->settings.mute(), false);

    const QString firstPath = copyOf(m_long, QStringLiteral("k1.avi"));
    const QString secondPath = copyOf(m_long, QStringLiteral("k2.avi"));
    const QString first = fileUrl(firstPath), second = fileUrl(secondPath);
    player->currentPlaylist.appendItem(player->mediaCollection.add(first));
    player->currentPlaylist.appendItem(player->mediaCollection.add(second));
    player->controls.play();
    QTRY_COMPARE(player->playState(), 3);
    QTRY_COMPARE(player->currentPath(), firstPath);

    QTest::keyClick(player.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(player->playState(), 2);
    QTest::keyClick(player.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(player->playState(), 3);

    QTest::keyClick(player.get(), Qt::Key_B, Qt::ControlModifier); // already first
    QTest::qWait(100); // time for a wrong move, which must not come
    QCOMPARE(player->currentPath(), firstPath);
    QTest::keyClick(player.get(), Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(player->currentPath(), secondPath);
    QTest::keyClick(player.get(), Qt::Key_F, Qt::ControlModifier); // already last
    QTest::qWait(100); // time for a wrong move, which must not come
    QCOMPARE(player->currentPath(), secondPath);
    QTest::keyClick(player.get(), Qt::Key_B, Qt::ControlModifier);
    QTRY_COMPARE(player->currentPath(), firstPath);

    QTest::keyClick(player.get(), Qt::Key_S, Qt::ControlModifier);
    QTRY_COMPARE(player->playState(), 1);

    const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> foreign = {
        {Qt::Key_P, Qt::AltModifier},
        {Qt::Key_S, Qt::ControlModifier | Qt::AltModifier},
        {Qt::Key_Escape, Qt::NoModifier}, // not in full screen
        {Qt::Key_F7, Qt::ShiftModifier},
    };
    for (const auto &[key, modifiers] : foreign) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(player.get(), &press);
        QVERIFY2(!press.isAccepted(), qPrintable(QKeySequence(key | modifiers).toString()));
    }
    QCOMPARE(player->settings.mute(), false);
    QCOMPARE(player->playState(), 1);
}

void TestMediaPlayer::keyUp_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("shift");
    QTest::newRow("Alt+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::AltModifier) << 65 << 4;
    QTest::newRow("Ctrl+Shift+F")
        << int(Qt::Key_F) << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << 70 << 3;
    QTest::newRow("plain F7") << int(Qt::Key_F7) << Qt::KeyboardModifiers() << 118 << 0;
}

// A released key raises KeyUp once with its code and the control's bit set;
// auto-repeat releases raise nothing.
void TestMediaPlayer::keyUp()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, code);
    QFETCH(int, shift);
    auto player = makePlayer();
    QSignalSpy spy(player.get(), &TWindowsMediaPlayer::KeyUp);

    QKeyEvent repeated(QEvent::KeyRelease, key, modifiers, QString(), true);
    QCoreApplication::sendEvent(player.get(), &repeated);
    QCOMPARE(spy.count(), 0);

    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(player.get(), &release);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].value<QObject *>(), player.get());
    QCOMPARE(spy[0][1].value<qint16>(), qint16(code));
    QCOMPARE(spy[0][2].value<qint16>(), qint16(shift));
}

void TestMediaPlayer::fullScreen_data()
{
    QTest::addColumn<QString>("leaveBy");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("double-click") << "double-click";
    QTest::newRow("fullScreen false") << "fullScreen false";
}

// Full screen fills the screen with the player's window; each way out gives
// the maximised window back. Qt's offscreen platform cannot show the video's
// OpenGL widget, so there the window stays hidden and a maximised window
// covers the available screen. Windows applies a hidden window's maximised
// state only when the window appears, and leaves out the title bar, so
// there the window is shown and keeps its own maximised geometry.
void TestMediaPlayer::fullScreen()
{
    QFETCH(QString, leaveBy);
    QWidget window;
    auto player = makePlayer();
    player->setParent(&window);
    const QRect screen = window.screen()->geometry();
    const QRect normal = screen.adjusted(10, 10, -100, -100); // as the window manager left it
    window.setGeometry(normal);
    QRect maximised = window.screen()->availableGeometry();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        window.setWindowState(Qt::WindowMaximized);
    } else {
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.geometry() != normal);
        maximised = window.geometry();
    }

    player->setFullScreen(true);
    QVERIFY(player->fullScreen());
    QVERIFY(window.windowState() & Qt::WindowFullScreen);
    QTRY_COMPARE(window.geometry(), screen);

    if (leaveBy == "Esc")
        QTest::keyClick(player.get(), Qt::Key_Escape);
    else if (leaveBy == "double-click")
        QTest::mouseDClick(player.get(), Qt::LeftButton);
    else
        player->setFullScreen(false);

    QVERIFY(!player->fullScreen());
    QCOMPARE(window.windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized), Qt::WindowMaximized);
    QTRY_COMPARE(window.geometry(), maximised);
}

CANTORA_TEST_MAIN(TestMediaPlayer)
#include "tst_mediaplayer.moc"
