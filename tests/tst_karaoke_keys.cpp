// The karaoke keys of the player window, offscreen: Alt+Up, Alt+Down, Alt+K
// and Alt+T act once per press, on the key-down route only, whichever of
// the window and the player gets the key. (The window cannot be shown
// offscreen with its video surface; the real-display suite types them with
// the focus on the video.)

#include "player/control/TWindowsMediaPlayer.h"
#include "player/windows/UFormMain.h"
#include "player/windows/Forms.h"
#include "KaraokeMedia.h"
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QUrl>

namespace {

const QByteArray NoSongs;

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// Opens the song paused, as the queue window leaves it before play, and
// waits until its sound plays.
bool openSong(TWindowsMediaPlayer *player, const QString &path)
{
    player->setURL(fileUrl(path));
    return QTest::qWaitFor(
        [&] { return player->playState() == wmppsPaused && player->controls.audioTrack().number > 0; }, 10000);
}

int currentTrack(TWindowsMediaPlayer *player)
{
    return player->controls.audioTrack().number;
}

} // namespace

class TestKaraokeKeys final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyKeys_data();
    void keyKeys();
    void trackKey_data();
    void trackKey();
    void keysWithNothingOpenDoNothing();

private:
    QTemporaryDir m_dir;
    QString m_twoTracks;
};

void TestKaraokeKeys::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_twoTracks = m_dir.filePath(QStringLiteral("two tracks.mkv"));
    const TestMedia media{.seconds = 30, .sampleRate = 8000};
    QString error;
    QVERIFY2(KaraokeMedia::makeTwoTrackVideo(m_twoTracks, media, media, QStringLiteral("Instrumental"), &error),
             qPrintable(error));
}

void TestKaraokeKeys::keyKeys_data()
{
    // How the key arrives: pressed at the player (the window's key preview
    // sees it first), pressed at the window itself, released at the player
    // (its key-up event), or pressed and released at the player.
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("physicalKey");
    QTest::addColumn<int>("startKey");
    QTest::addColumn<int>("endKey");
    QTest::addColumn<QString>("note"); // the last one shown; empty: none

    const int alt = Qt::AltModifier;
    const int up = Qt::Key_Up, down = Qt::Key_Down, k = Qt::Key_K;
    QTest::newRow("Alt+Up at the player") << "press player" << up << alt << 0u << 0 << 1 << "Key +1";
    QTest::newRow("Alt+Up at the window") << "press window" << up << alt << 0u << 0 << 1 << "Key +1";
    QTest::newRow("Alt+Up pressed and released") << "click player" << up << alt << 0u << 0 << 1 << "Key +1";
    QTest::newRow("Alt+Up held: each repeat") << "hold player" << up << alt << 0u << 0 << 3 << "Key +3";
    QTest::newRow("Alt+Up released alone") << "release player" << up << alt << 0u << 0 << 0 << "";
    QTest::newRow("Alt+Up at +6") << "click player" << up << alt << 0u << 6 << 6 << "Key +6";
    QTest::newRow("Alt+Down") << "click player" << down << alt << 0u << 0 << -1 << "Key -1";
    QTest::newRow("Alt+Down at -6") << "click player" << down << alt << 0u << -6 << -6 << "Key -6";
    QTest::newRow("Alt+Down released alone") << "release player" << down << alt << 0u << 2 << 2 << "";
    QTest::newRow("Alt+K") << "click player" << k << alt << 0u << 4 << 0 << "Original key";
    QTest::newRow("Alt+K released alone") << "release player" << k << alt << 0u << 4 << 4 << "";
    QTest::newRow("Alt+K, Thai layout") << "click player" << 0x0E32 << alt << physicalKeyK << -3 << 0 << "Original key";
    QTest::newRow("Ctrl+Alt+Up") << "click player" << up << int(alt | Qt::ControlModifier) << 0u << 0 << 0 << "";
    QTest::newRow("Shift+Alt+Up") << "click player" << up << int(alt | Qt::ShiftModifier) << 0u << 0 << 0 << "";
    QTest::newRow("plain Up") << "click player" << up << int(Qt::NoModifier) << 0u << 0 << 0 << "";
    QTest::newRow("Ctrl+K") << "click player" << k << int(Qt::ControlModifier) << 0u << 2 << 2 << "";
}

// Alt+Up and Alt+Down move the song a semitone within -6..+6 and Alt+K
// returns it to its own key: on the way down, never on the way up, so that
// a press at the player does not act twice.
void TestKaraokeKeys::keyKeys()
{
    QFETCH(QString, route);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(quint32, physicalKey);
    QFETCH(int, startKey);
    QFETCH(int, endKey);
    QFETCH(QString, note);

    Program program(NoSongs);
    TWindowsMediaPlayer *player = program.player();
    QVERIFY(openSong(player, m_twoTracks));
    player->settings.setKey(startKey);
    QCOMPARE(player->settings.key(), startKey);
    player->settings.setBalance(37);

    const auto mods = Qt::KeyboardModifiers(modifiers);
    const QString text = key > 0xFF ? QString(QChar(key)) : QString();
    QWidget *at = route.endsWith(QLatin1String("window")) ? static_cast<QWidget *>(FrmMain) : player;
    if (route.startsWith(QLatin1String("press")) || route.startsWith(QLatin1String("click")) ||
        route.startsWith(QLatin1String("hold")))
        sendKey(at, QEvent::KeyPress, key, mods, false, physicalKey, text);
    if (route.startsWith(QLatin1String("hold"))) {
        sendKey(at, QEvent::KeyRelease, key, mods, true, physicalKey, text);
        sendKey(at, QEvent::KeyPress, key, mods, true, physicalKey, text);
        sendKey(at, QEvent::KeyRelease, key, mods, true, physicalKey, text);
        sendKey(at, QEvent::KeyPress, key, mods, true, physicalKey, text);
    }
    if (!route.startsWith(QLatin1String("press")))
        sendKey(at, QEvent::KeyRelease, key, mods, false, physicalKey, text);

    QCOMPARE(player->settings.key(), endKey);
    QCOMPARE(player->lastNote(), note);
    QCOMPARE(player->audioFilters().contains(QLatin1String("rubberband")), endKey != 0);
    // The other commands are left alone.
    QCOMPARE(player->settings.balance(), 37);
    QCOMPARE(player->playState(), wmppsPaused);
    QVERIFY(program.boxes.texts.isEmpty());
}

void TestKaraokeKeys::trackKey_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("track");
    QTest::addColumn<QString>("note");
    const QString second = QStringLiteral("Audio track 2 of 2: Instrumental");
    QTest::newRow("Alt+T at the player") << "press player" << 2 << second;
    QTest::newRow("Alt+T at the window") << "press window" << 2 << second;
    QTest::newRow("Alt+T pressed and released") << "click player" << 2 << second;
    QTest::newRow("Alt+T released alone") << "release player" << 1 << QString();
    QTest::newRow("Alt+T twice") << "click player twice" << 1 << QStringLiteral("Audio track 1 of 2");
}

// Alt+T gives the next audio track, once per press, on the way down.
void TestKaraokeKeys::trackKey()
{
    QFETCH(QString, route);
    QFETCH(int, track);
    QFETCH(QString, note);
    Program program(NoSongs);
    TWindowsMediaPlayer *player = program.player();
    QVERIFY(openSong(player, m_twoTracks));
    QCOMPARE(currentTrack(player), 1);

    QWidget *at = route.endsWith(QLatin1String("window")) ? static_cast<QWidget *>(FrmMain) : player;
    const int times = route.endsWith(QLatin1String("twice")) ? 2 : 1;
    for (int i = 0; i < times; ++i) {
        if (!route.startsWith(QLatin1String("release")))
            sendKey(at, QEvent::KeyPress, Qt::Key_T, Qt::AltModifier);
        if (!route.startsWith(QLatin1String("press")))
            sendKey(at, QEvent::KeyRelease, Qt::Key_T, Qt::AltModifier);
    }
    QCOMPARE(currentTrack(player), track);
    QCOMPARE(player->lastNote(), note);
    QVERIFY(program.boxes.texts.isEmpty());
}

// Before any song is open there is nothing to move: no change, no error.
void TestKaraokeKeys::keysWithNothingOpenDoNothing()
{
    Program program(NoSongs);
    TWindowsMediaPlayer *player = program.player();
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_K, Qt::Key_T}) {
        sendKey(player, QEvent::KeyPress, key, Qt::AltModifier);
        sendKey(player, QEvent::KeyRelease, key, Qt::AltModifier);
    }
    QCOMPARE(player->settings.key(), 0);
    QCOMPARE(player->lastNote(), QString());
    QCOMPARE(player->playState(), wmppsStopped);
    QVERIFY(program.boxes.texts.isEmpty());
}

CANTORA_TEST_MAIN(TestKaraokeKeys)
#include "tst_karaoke_keys.moc"
