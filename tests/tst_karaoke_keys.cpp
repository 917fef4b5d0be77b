// The karaoke keys of the player window, offscreen: Alt+Up, Alt+Down, Alt+K,
// Alt+T, Alt+Right and Alt+Left act once per press, on the key-down route
// only, whichever of the window and the player gets the key. (The window cannot be shown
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

// Sends the key by its route (see keyKeys_data) to the player or the window.
void sendByRoute(TWindowsMediaPlayer *player, const QString &route, int key, Qt::KeyboardModifiers mods,
                 quint32 physicalKey = 0)
{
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
}

} // namespace

class TestKaraokeKeys final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyKeys_data();
    void keyKeys();
    void tempoKeys_data();
    void tempoKeys();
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

    sendByRoute(player, route, key, Qt::KeyboardModifiers(modifiers), physicalKey);

    QCOMPARE(player->settings.key(), endKey);
    QCOMPARE(player->lastNote(), note);
    QCOMPARE(player->audioFilters().contains(QLatin1String("rubberband")), endKey != 0);
    // The other commands are left alone.
    QCOMPARE(player->settings.balance(), 37);
    QCOMPARE(player->playState(), wmppsPaused);
    QVERIFY(program.boxes.texts.isEmpty());
}

void TestKaraokeKeys::tempoKeys_data()
{
    QTest::addColumn<QString>("route"); // as keyKeys_data's
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("startTempo");
    QTest::addColumn<int>("endTempo");
    QTest::addColumn<QString>("note"); // the last one shown; empty: none

    const int alt = Qt::AltModifier;
    const int right = Qt::Key_Right, left = Qt::Key_Left;
    QTest::newRow("Alt+Right at the player") << "press player" << right << alt << 100 << 105 << "Tempo 105%";
    QTest::newRow("Alt+Right at the window") << "press window" << right << alt << 100 << 105 << "Tempo 105%";
    QTest::newRow("Alt+Right pressed and released") << "click player" << right << alt << 100 << 105 << "Tempo 105%";
    QTest::newRow("Alt+Right held: each repeat") << "hold player" << right << alt << 100 << 115 << "Tempo 115%";
    QTest::newRow("Alt+Right released alone") << "release player" << right << alt << 100 << 100 << "";
    QTest::newRow("Alt+Right at 125 %") << "click player" << right << alt << 125 << 125 << "Tempo 125%";
    QTest::newRow("Alt+Left") << "click player" << left << alt << 100 << 95 << "Tempo 95%";
    QTest::newRow("Alt+Left at the window") << "press window" << left << alt << 110 << 105 << "Tempo 105%";
    QTest::newRow("Alt+Left at 75 %") << "click player" << left << alt << 75 << 75 << "Tempo 75%";
    QTest::newRow("Alt+Left released alone") << "release player" << left << alt << 90 << 90 << "";
    QTest::newRow("Ctrl+Alt+Right") << "click player" << right << int(alt | Qt::ControlModifier) << 100 << 100 << "";
    QTest::newRow("Shift+Alt+Left") << "click player" << left << int(alt | Qt::ShiftModifier) << 100 << 100 << "";
    QTest::newRow("plain Right") << "click player" << right << int(Qt::NoModifier) << 100 << 100 << "";
}

// Proves: Alt+Right and Alt+Left make the song 5 % faster or slower within
// 75..125 %, once per press on the way down, with the tempo in a note, and
// leave the key, the balance and the pause alone.
void TestKaraokeKeys::tempoKeys()
{
    QFETCH(QString, route);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, startTempo);
    QFETCH(int, endTempo);
    QFETCH(QString, note);

    Program program(NoSongs);
    TWindowsMediaPlayer *player = program.player();
    QVERIFY(openSong(player, m_twoTracks));
    player->settings.setTempo(startTempo);
    QCOMPARE(player->settings.tempo(), startTempo);
    player->settings.setKey(2);
    player->settings.setBalance(37);

    sendByRoute(player, route, key, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(player->settings.tempo(), endTempo);
    QCOMPARE(player->lastNote(), note);
    QCOMPARE(player->settings.key(), 2);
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
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_K, Qt::Key_T, Qt::Key_Right, Qt::Key_Left}) {
        sendKey(player, QEvent::KeyPress, key, Qt::AltModifier);
        sendKey(player, QEvent::KeyRelease, key, Qt::AltModifier);
    }
    QCOMPARE(player->settings.key(), 0);
    QCOMPARE(player->settings.tempo(), 100);
    QCOMPARE(player->lastNote(), QString());
    QCOMPARE(player->playState(), wmppsStopped);
    QVERIFY(program.boxes.texts.isEmpty());
}

CANTORA_TEST_MAIN(TestKaraokeKeys)
#include "tst_karaoke_keys.moc"
