// MIDI karaoke songs through the player component and real libmpv, measured
// on the sound it writes (ao=pcm): NCN songs from any of their three files,
// .kar files, the key, the guide melody, the tempo, and bad files.
#include "player/control/TWindowsMediaPlayer.h"
#include "MidiSongs.h"
#include "SoundAnalysis.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// The test song's length in the player: its last note, then the tail.
constexpr double SongSeconds = 12.0;

bool within(double value, double expected, double share)
{
    return std::abs(value / expected - 1) < share;
}

} // namespace

class TestMidiPlayer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playsFromAnyOfItsFiles_data();
    void playsFromAnyOfItsFiles();
    void keyMovesTheNotes_data();
    void keyMovesTheNotes();
    void guideMelodyGoesAndComesBack();
    void noGuideMelodyToTurnOff();
    void tempoKeepsThePitch();
    void badFilesArePassedOver_data();
    void badFilesArePassedOver();

private:
    // Plays the files as a playlist to its end and reads what the player wrote.
    // beforePlay acts on the first song, opened and paused; where it renews
    // a MIDI song's sound (a seek), the seek is done before the song plays.
    enum class Renews { No, Yes };
    std::optional<StereoSound> play(const QStringList &paths,
                                    const std::function<void(TWindowsMediaPlayer &)> &beforePlay = {},
                                    Renews renews = Renews::No);
    QString songFolder();

    QTemporaryDir m_dir;
    int m_folders = 0;
};

void TestMidiPlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestMidiPlayer::songFolder()
{
    const QString folder = m_dir.filePath(QStringLiteral("songs%1").arg(++m_folders));
    MidiSongs::writeSongs(folder);
    return folder;
}

std::optional<StereoSound> TestMidiPlayer::play(const QStringList &paths,
                                                const std::function<void(TWindowsMediaPlayer &)> &beforePlay,
                                                Renews renews)
{
    const QString wav = m_dir.filePath(QStringLiteral("out.wav"));
    QFile::remove(wav);
    {
        const QStringList options{QStringLiteral("vo=null"), QStringLiteral("ao=pcm"),
                                  QStringLiteral("ao-pcm-file=") + wav, QStringLiteral("audio-format=float"),
                                  QStringLiteral("untimed=yes")};
        TWindowsMediaPlayer player(nullptr, options);
        for (const QString &path : paths)
            player.currentPlaylist.appendItem(player.mediaCollection.add(fileUrl(path)));
        if (beforePlay) {
            QSignalSpy ready(&player, &TWindowsMediaPlayer::songPlays);
            player.setURL(fileUrl(paths.first()));
            if (!QTest::qWaitFor([&] { return !ready.isEmpty() && player.controls.audioTrack().number > 0; }, 10000)) {
                QTest::qFail("the song never opened", __FILE__, __LINE__);
                return std::nullopt;
            }
            ready.clear();
            beforePlay(player);
            // A seek still to come once the song plays would write the sound
            // before it twice: the output takes it as fast as it comes.
            if (renews == Renews::Yes && !ready.wait(10000)) {
                QTest::qFail("the sound was never renewed", __FILE__, __LINE__);
                return std::nullopt;
            }
        }
        player.controls.play();
        if (!QTest::qWaitFor([&] { return player.playState() == wmppsStopped; }, 30000)) {
            QTest::qFail("the songs never ended", __FILE__, __LINE__);
            return std::nullopt;
        }
    } // the WAV header is complete only once the player has closed
    return StereoSound::read(wav);
}

void TestMidiPlayer::playsFromAnyOfItsFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("NCN lyrics") << "NCN/Lyrics/TEST0001.lyr";
    QTest::newRow("NCN cursor") << "NCN/Cursor/TEST0001.cur";
    QTest::newRow("NCN music") << "NCN/Song/TEST0001.mid";
    QTest::newRow(".kar") << "Thai MIDI.kar";
}

// Proves: an NCN song's line plays its music from whichever of its three
// files it names, as a .kar does, for the song's whole length with its notes.
void TestMidiPlayer::playsFromAnyOfItsFiles()
{
    QFETCH(QString, file);
    const auto sound = play({QDir(songFolder()).filePath(file)});
    QVERIFY(sound);
    QVERIFY2(within(sound->seconds(), SongSeconds, 0.02), qPrintable(QString::number(sound->seconds())));
    QVERIFY(within(sound->pitchHz(0, MidiSongs::ToneHz, 0.5, 3.5), MidiSongs::ToneHz, 0.005));
    QVERIFY(sound->toneDb(0, MidiSongs::MelodyHz, 4.05, 4.4) > -40);
}

void TestMidiPlayer::keyMovesTheNotes_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("two up") << 2;
    QTest::newRow("three down") << -3;
}

// Proves: the key keys move a MIDI song's notes exactly (within 0.5 %).
void TestMidiPlayer::keyMovesTheNotes()
{
    QFETCH(int, key);
    const QString lyrics = QDir(songFolder()).filePath(QStringLiteral("NCN/Lyrics/TEST0001.lyr"));
    int keyAfter = 99;
    const auto sound = play({lyrics}, [&](TWindowsMediaPlayer &player) {
        player.settings.setKey(key);
        keyAfter = player.settings.key();
    }, Renews::Yes);
    QVERIFY(sound);
    QCOMPARE(keyAfter, key);
    const double expected = MidiSongs::ToneHz * std::exp2(key / 12.0);
    const double pitch = sound->pitchHz(0, expected, 1.5, 3.5);
    QVERIFY2(within(pitch, expected, 0.005), qPrintable(QStringLiteral("%1 Hz for %2 Hz").arg(pitch).arg(expected)));
}

// Proves: the guide melody goes with a toggle and the song plays on without
// it; the next song has its melody again.
void TestMidiPlayer::guideMelodyGoesAndComesBack()
{
    const QString folder = songFolder();
    const QString kar = QDir(folder).filePath(QStringLiteral("Thai MIDI.kar"));
    bool midi = false, has = false, on = true;
    const auto sound = play({kar, kar}, [&](TWindowsMediaPlayer &player) {
        midi = player.controls.playsMidiSong();
        has = player.controls.hasGuideMelody();
        on = player.controls.toggleGuideMelody();
    }, Renews::Yes);
    QVERIFY(sound);
    QVERIFY(midi);
    QVERIFY(has);
    QVERIFY(!on);
    QVERIFY2(within(sound->seconds(), 2 * SongSeconds, 0.02), qPrintable(QStringLiteral("%1 s").arg(sound->seconds())));
    const double first = sound->toneDb(0, MidiSongs::MelodyHz, 4.05, 4.4);
    const double second = sound->toneDb(0, MidiSongs::MelodyHz, SongSeconds + 4.05, SongSeconds + 4.4);
    QVERIFY2(second - first > 20, qPrintable(QStringLiteral("%1 dB, then %2 dB").arg(first).arg(second)));
    QVERIFY(sound->toneDb(0, MidiSongs::LowHz, 4.05, 4.4) > -45);
}

// Proves: a song whose melody cannot be told says so rather than turn off
// nothing; a video is no MIDI song.
void TestMidiPlayer::noGuideMelodyToTurnOff()
{
    MidiSongs::Song song = MidiSongs::testSong();
    const QString path = m_dir.filePath(QStringLiteral("no words.mid"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(MidiSongs::midiFile(song));
    file.close();
    bool midi = false, has = true;
    QVERIFY(play({path}, [&](TWindowsMediaPlayer &player) {
        midi = player.controls.playsMidiSong();
        has = player.controls.hasGuideMelody();
    }));
    QVERIFY(midi);
    QVERIFY(!has);
}

// Proves: a MIDI song's tempo moves its notes in time and keeps its key:
// at 120 % the melody's second and fifth notes, 1.5 s apart in the song,
// start 1.25 s apart.
void TestMidiPlayer::tempoKeepsThePitch()
{
    const QString kar = QDir(songFolder()).filePath(QStringLiteral("Thai MIDI.kar"));
    const auto sound = play({kar}, [](TWindowsMediaPlayer &player) { player.settings.setTempo(120); });
    QVERIFY(sound);
    auto onset = [&sound](int semitones) {
        const double hz = MidiSongs::MelodyHz * std::exp2(semitones / 12.0);
        for (double at = 2.0; at < 7.0; at += 0.005) {
            if (sound->toneDb(0, hz, at, at + 0.04) > -45)
                return at;
        }
        return -1.0;
    };
    // B4 and E5; ao=pcm wrote its first 1.5 s before the tempo took.
    const double apart = onset(7) - onset(2);
    QVERIFY2(within(apart, 1.5 / 1.2, 0.02), qPrintable(QString::number(apart)));
    QVERIFY(within(sound->pitchHz(0, MidiSongs::MelodyHz * std::exp2(7 / 12.0), onset(7) + 0.05, onset(7) + 0.3),
                 MidiSongs::MelodyHz * std::exp2(7 / 12.0), 0.005));
}

void TestMidiPlayer::badFilesArePassedOver_data()
{
    QTest::addColumn<QString>("file");    // below the song folder, played first
    QTest::addColumn<QByteArray>("bytes"); // written over it; empty: the file removed
    QTest::addColumn<QString>("removed");  // another of the song's files, removed
    QTest::addColumn<bool>("sounds");      // the bad song still plays what it can
    const QByteArray midi = MidiSongs::ncnMidi();
    QTest::newRow("music cut in half") << "NCN/Song/TEST0001.mid" << midi.left(midi.size() / 2) << "" << true;
    QTest::newRow("music that is no MIDI") << "NCN/Song/TEST0001.mid" << QByteArray("MThd garbage") << "" << false;
    QTest::newRow("music missing") << "NCN/Lyrics/TEST0001.lyr" << QByteArray() << "NCN/Song/TEST0001.mid" << false;
    QTest::newRow("cursor missing") << "NCN/Lyrics/TEST0001.lyr" << QByteArray() << "NCN/Cursor/TEST0001.cur" << true;
    QTest::newRow("lyrics missing") << "NCN/Cursor/TEST0001.cur" << QByteArray() << "NCN/Lyrics/TEST0001.lyr" << true;
    QTest::newRow("lyrics in no known encoding")
        << "NCN/Lyrics/TEST0001.lyr" << QByteArray("\xFF\xFF\x80\x81\r\n\xFC\xFD\r\n") << "" << true;
    // One note, days into the song.
    QTest::newRow("a note days away")
        << "NCN/Song/TEST0001.mid"
        << QByteArray("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk\x00\x00\x00\x08\xFF\xFF\xFF\x7F\x90\x40\x40\x00", 30)
        << "" << false;
}

// Proves: a bad or incomplete MIDI song plays what it can or is passed over
// like bad media, without a box, and the next song plays after it.
void TestMidiPlayer::badFilesArePassedOver()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, removed);
    QFETCH(bool, sounds);
    const QString folder = songFolder();
    if (!bytes.isEmpty()) {
        QFile out(QDir(folder).filePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    if (!removed.isEmpty())
        QVERIFY(QFile::remove(QDir(folder).filePath(removed)));
    MessageBoxWatcher boxes;
    const auto sound = play({QDir(folder).filePath(file), QDir(folder).filePath(QStringLiteral("Thai MIDI.kar"))});
    QVERIFY(sound);
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(u'\n')));
    // The good song is the last SongSeconds of the sound.
    const double start = sound->seconds() - SongSeconds;
    QVERIFY2(start > -0.1, qPrintable(QString::number(sound->seconds())));
    QVERIFY(within(sound->pitchHz(0, MidiSongs::ToneHz, start + 0.5, start + 3.5), MidiSongs::ToneHz, 0.005));
    QCOMPARE(start > 0.5, sounds);
}

CANTORA_TEST_MAIN(TestMidiPlayer)
#include "tst_midi_player.moc"
