// The player component's karaoke additions against real libmpv, measured on
// the sound it writes (ao=pcm): CD+G graphics with their sound, loose and
// zipped; the key change; the tempo change; the audio track.

#include "player/media/KaraokePair.h"
#include "player/control/PicturePreview.h"
#include "player/control/TWindowsMediaPlayer.h"
#include "KaraokeMedia.h"
#include "SoundAnalysis.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int LeftTone = 440;
constexpr int RightTone = 1000;
constexpr double SongSeconds = 4;
// A sine of amplitude 0.001 (-60 dB), as an RMS level.
constexpr double Audible = -63.0;
// ao=pcm writes 65536 frames ahead, filtered before a change made while
// paused: sound is measured after them.
constexpr double Settled = 1.5;
// The ticking song: its tone, and its length in whole seconds.
constexpr int TickHz = LeftTone;
constexpr double TickingSeconds = 5;

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

const TestMedia Tones{.size = {64, 48}, .framesPerSecond = 10, .seconds = SongSeconds, .leftHz = LeftTone,
                      .rightHz = RightTone, .sampleRate = 48000};
// Another song's sound: a wrong pairing would play it.
const TestMedia OtherTones{.size = {64, 48}, .framesPerSecond = 10, .seconds = SongSeconds, .leftHz = 300,
                           .rightHz = 300, .sampleRate = 48000};

} // namespace

class TestKaraokePlayer final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pairs_data();
    void pairs();
    void archiveWithoutAPairIsPassedOver_data();
    void archiveWithoutAPairIsPassedOver();
    void pairWithinBounds_data();
    void pairWithinBounds();
    void oversizeArchiveIsPassedOver();
    void keyShiftsThePitch_data();
    void keyShiftsThePitch();
    void keyKeepsTheLevel_data();
    void keyKeepsTheLevel();
    void nextSongStartsInItsOwnKey();
    void keyNeedsAnOpenFile();
    void tempoKeepsThePitch_data();
    void tempoKeepsThePitch();
    void tempoKeepsTheLevel_data();
    void tempoKeepsTheLevel();
    void nextSongStartsAtItsOwnTempo();
    void tempoNeedsAnOpenFile();
    void previewTellsTheTimeAtTheTempo();
    void graphicsKeepTimeWithTheTempo();
    void audioTrackCycles_data();
    void audioTrackCycles();
    void nextSongStartsWithItsOwnTrack();

private:
    std::unique_ptr<TWindowsMediaPlayer> makePlayer(const QString &wavPath) const;
    // Writes the files that a row names into a fresh folder and returns it.
    QString lay(const QString &layout);
    // Plays the address to its end and reads what the player wrote; path is
    // what mpv opened. Fails the test when it never opens or never ends.
    // withSound: wait for the sound track to be known before beforePlay.
    std::optional<StereoSound> playToEnd(const QString &url, QString *path,
                                         const std::function<void(TWindowsMediaPlayer &)> &beforePlay = {},
                                         bool withSound = true);

    QTemporaryDir m_dir;
    QByteArray m_graphics;
    QByteArray m_sound, m_otherSound;
    QString m_tones, m_twoTracks;
    QString m_toneAndChord;
    QString m_ticking;
    double m_ownKeyLevel[2] = {SilenceDb, SilenceDb}; // of m_toneAndChord, by channel
    int m_folders = 0;
};

void TestKaraokePlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    m_graphics = KaraokeMedia::graphics(Qt::magenta, SongSeconds);
    const QString sound = m_dir.filePath(QStringLiteral("sound.mp3"));
    const QString other = m_dir.filePath(QStringLiteral("other.mp3"));
    QVERIFY2(KaraokeMedia::makeSound(sound, Tones, &error), qPrintable(error));
    QVERIFY2(KaraokeMedia::makeSound(other, OtherTones, &error), qPrintable(error));
    m_sound = KaraokeMedia::readFile(sound);
    m_otherSound = KaraokeMedia::readFile(other);
    QVERIFY(!m_sound.isEmpty() && !m_otherSound.isEmpty());
    m_tones = m_dir.filePath(QStringLiteral("tones.avi"));
    QVERIFY2(Tones.make(m_tones, &error), qPrintable(error));
    m_twoTracks = m_dir.filePath(QStringLiteral("two tracks.mkv"));
    TestMedia vocal = Tones, instrumental = Tones;
    vocal.leftHz = vocal.rightHz = LeftTone;
    instrumental.leftHz = instrumental.rightHz = RightTone;
    QVERIFY2(KaraokeMedia::makeTwoTrackVideo(m_twoTracks, vocal, instrumental, QStringLiteral("Instrumental"), &error),
             qPrintable(error));

    m_ticking = m_dir.filePath(QStringLiteral("ticking.mp3"));
    QVERIFY2(KaraokeMedia::makeTicking(m_ticking, TickHz, TickingSeconds, &error), qPrintable(error));

    m_toneAndChord = m_dir.filePath(QStringLiteral("tone and chord.mp3"));
    QVERIFY2(KaraokeMedia::makeToneAndChord(m_toneAndChord, LeftTone, SongSeconds, &error), qPrintable(error));
    QString path;
    const auto own = playToEnd(fileUrl(m_toneAndChord), &path);
    QVERIFY2(own, "the player wrote no stereo WAV");
    for (int c = 0; c < 2; ++c)
        m_ownKeyLevel[c] = own->levelDb(c, Settled, own->seconds() - 0.3);
}

std::unique_ptr<TWindowsMediaPlayer> TestKaraokePlayer::makePlayer(const QString &wavPath) const
{
    const QStringList options{QStringLiteral("vo=null"), QStringLiteral("ao=pcm"),
                              QStringLiteral("ao-pcm-file=") + wavPath, QStringLiteral("audio-format=float"),
                              QStringLiteral("untimed=yes")};
    return std::make_unique<TWindowsMediaPlayer>(nullptr, options);
}

// A layout is "name=kind" items, one a line. Kinds: graphics, sound, other
// (another song's sound), text, empty, and zip:entry=kind;entry=kind for an
// archive ("zipplain" leaves its names unmarked as UTF-8; "zip64" has zip
// make it, with zip64 headers); anything else gives bytes that are no media
// at all.
QString TestKaraokePlayer::lay(const QString &layout)
{
    const QString folder = m_dir.filePath(QStringLiteral("row%1").arg(++m_folders));
    auto bytesOf = [this](const QString &kind) {
        if (kind == QLatin1String("graphics"))
            return m_graphics;
        if (kind == QLatin1String("sound"))
            return m_sound;
        if (kind == QLatin1String("other"))
            return m_otherSound;
        if (kind == QLatin1String("text"))
            return QByteArray("words\n");
        if (kind == QLatin1String("empty"))
            return QByteArray();
        return QByteArray("\x89not a song", 11);
    };
    for (const QString &item : layout.split(u'\n')) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = item.left(eq), kind = item.mid(eq + 1);
        QByteArray bytes;
        if (kind.startsWith(QLatin1String("zip64:"))) {
            QList<KaraokeMedia::ZipSource> files;
            for (const QString &entry : kind.section(u':', 1).split(u';'))
                files.append({entry.section(u'=', 0, 0), bytesOf(entry.section(u'=', 1)), 0});
            QString error;
            if (!KaraokeMedia::zipFiles(QDir(folder).filePath(name), files, true, &error))
                qFatal("%s", qPrintable(error));
            continue;
        }
        if (kind.startsWith(QLatin1String("zip"))) {
            const bool plain = kind.startsWith(QLatin1String("zipplain"));
            QList<QPair<QByteArray, QByteArray>> entries;
            for (const QString &entry : kind.section(u':', 1).split(u';')) {
                const qsizetype at = entry.lastIndexOf(u'=');
                // "\xE9" stands for a byte that is not UTF-8.
                QByteArray entryName = entry.left(at).toUtf8().replace("\\xE9", "\xE9");
                entries.append({entryName, bytesOf(entry.mid(at + 1))});
            }
            bytes = KaraokeMedia::zip(entries, plain);
        } else {
            bytes = bytesOf(kind);
        }
        if (!KaraokeMedia::writeFile(QDir(folder).filePath(name), bytes))
            qFatal("cannot write %s", qPrintable(name));
    }
    return folder;
}

std::optional<StereoSound> TestKaraokePlayer::playToEnd(const QString &url, QString *path,
                                                        const std::function<void(TWindowsMediaPlayer &)> &beforePlay,
                                                        bool withSound)
{
    const QString wav = m_dir.filePath(QStringLiteral("out.wav"));
    QFile::remove(wav);
    {
        auto player = makePlayer(wav);
        player->setURL(url);
        const auto opened = [&] {
            return player->playState() == wmppsPaused && !player->currentPath().isEmpty() &&
                   (!withSound || player->controls.audioTrack().number > 0);
        };
        if (!QTest::qWaitFor(opened, 10000)) {
            QTest::qFail("the player never opened the file", __FILE__, __LINE__);
            return std::nullopt;
        }
        *path = player->currentPath();
        if (beforePlay)
            beforePlay(*player);
        player->controls.play();
        if (!QTest::qWaitFor([&] { return player->playState() == wmppsStopped; }, 20000)) {
            QTest::qFail("the song never ended", __FILE__, __LINE__);
            return std::nullopt;
        }
    } // the WAV header is complete only once the player has closed
    return StereoSound::read(wav);
}

void TestKaraokePlayer::pairs_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("play");
    // What mpv opens: the file below the row's folder, or "archive<tab>entry".
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("sounds");

    QTest::newRow("graphics row plays with its sound") << "a.cdg=graphics\na.mp3=sound" << "a.cdg" << "a.cdg" << true;
    QTest::newRow("sound row plays the graphics too") << "a.cdg=graphics\na.mp3=sound" << "a.mp3" << "a.cdg" << true;
    // The graphics' lower-case spelling is looked for first: a case-blind
    // file system (Windows') finds the twin under that spelling, a
    // case-keeping one under its own.
#ifdef Q_OS_WIN
    const char *const upperGraphics = "B.cdg";
#else
    const char *const upperGraphics = "B.CDG";
#endif
    QTest::newRow("upper-case suffixes") << "B.CDG=graphics\nB.MP3=sound" << "B.MP3" << upperGraphics << true;
    QTest::newRow("names that need escaping")
        << "100% #1; a:b, c.cdg=graphics\n100% #1; a:b, c.mp3=sound" << "100% #1; a:b, c.mp3"
        << "100% #1; a:b, c.cdg" << true;
    QTest::newRow("Thai name") << "ลอยกระทง.cdg=graphics\nลอยกระทง.mp3=sound" << "ลอยกระทง.cdg"
                               << "ลอยกระทง.cdg" << true;
    QTest::newRow("graphics alone are silent") << "c.cdg=graphics" << "c.cdg" << "c.cdg" << false;
    QTest::newRow("sound alone plays as it is") << "d.mp3=sound" << "d.mp3" << "d.mp3" << true;
    QTest::newRow("another name is not a twin") << "e.cdg=graphics\ne2.mp3=sound" << "e.cdg" << "e.cdg" << false;
    QTest::newRow("a video beside graphics is not their sound")
        << "f.cdg=graphics\nf.avi=sound" << "f.cdg" << "f.cdg" << false;

    QTest::newRow("zip pair") << "g.zip=zip:Artist - Song.cdg=graphics;Artist - Song.mp3=sound" << "g.zip"
                              << "g.zip\tArtist - Song.cdg" << true;
    QTest::newRow("zip: odd archive name, Thai entries")
        << "100% | #x.zip=zip:ลอยกระทง.cdg=graphics;ลอยกระทง.mp3=sound" << "100% | #x.zip"
        << "100% | #x.zip\tลอยกระทง.cdg" << true;
    QTest::newRow("zip: Thai entries") << "n.zip=zip:ลอยกระทง.cdg=graphics;ลอยกระทง.mp3=sound" << "n.zip"
                                       << "n.zip\tลอยกระทง.cdg" << true;
    QTest::newRow("zip: entries with | and %41")
        << "h.zip=zip:a|b %41.cdg=graphics;a|b %41.mp3=sound" << "h.zip" << "h.zip\ta|b %41.cdg" << true;
    QTest::newRow("zip: the only graphics and the only sound")
        << "i.zip=zip:readme.txt=text;disc.cdg=graphics;track.mp3=sound" << "i.zip" << "i.zip\tdisc.cdg" << true;
    QTest::newRow("zip: two pairs, each by its name")
        << "j.zip=zip:one.cdg=graphics;two.mp3=other;two.cdg=graphics;one.mp3=sound" << "j.zip" << "j.zip\tone.cdg"
        << true;
    QTest::newRow("zip: pair in a folder, upper case")
        << "k.zip=zip:sub/K.CDG=graphics;sub/k.Mp3=sound" << "k.zip" << "k.zip\tsub/K.CDG" << true;
    QTest::newRow("zip: plain ASCII names without the UTF-8 mark")
        << "l.zip=zipplain:l.cdg=graphics;l.mp3=sound" << "l.zip" << "l.zip\tl.cdg" << true;
#ifdef Q_OS_WIN
    // Windows reads a name without the mark as text of its own code page,
    // so such a pair plays there; elsewhere its bytes must be UTF-8.
    QTest::newRow("zip: names without the UTF-8 mark that are not UTF-8")
        << "o.zip=zipplain:caf\\xE9.cdg=graphics;caf\\xE9.mp3=sound" << "o.zip" << "o.zip\tcafé.cdg" << true;
#endif
    QTest::newRow("zip64, deflated, made by zip -fz")
        << "m.zip=zip64:m.cdg=graphics;m.mp3=sound" << "m.zip" << "m.zip\tm.cdg" << true;
}

// Graphics play with the sound of the same name, from either row of the
// pair, loose or zipped; the sound is the pair's own, on its own channels.
void TestKaraokePlayer::pairs()
{
    QFETCH(QString, layout);
    QFETCH(QString, play);
    QFETCH(QString, opened);
    QFETCH(bool, sounds);
#ifdef Q_OS_WIN
    for (const QString &line : layout.split(u'\n')) {
        // Wine takes ":" in a name; Windows would read it as a stream's.
        const QString name = line.section(u'=', 0, 0);
        if (name.contains(u'|') || name.contains(u':'))
            QSKIP("a file name with | or : is not a legal Windows name");
    }
#endif
    const QString folder = lay(layout);
    QString expected = QDir(folder).filePath(opened);
    if (opened.contains(u'\t')) {
        const QString archive = QDir(folder).filePath(opened.section(u'\t', 0, 0));
        expected = QStringLiteral("archive://") + QString::fromLatin1(QUrl::toPercentEncoding(archive, "/")) +
                   QStringLiteral("|/") + opened.section(u'\t', 1);
    }

    QString path;
    AudioTrackChoice track;
    const auto sound = playToEnd(
        fileUrl(QDir(folder).filePath(play)), &path,
        [&](TWindowsMediaPlayer &player) { track = player.controls.audioTrack(); }, sounds);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(path, expected);
    // One track, the pair's sound, named by nothing (not by its address).
    QCOMPARE(track.count, sounds ? 1 : 0);
    QCOMPARE(track.number, sounds ? 1 : 0);
    QCOMPARE(track.name, QString());
    if (!sounds) {
        // Without an audio track the player opens no sound output at all.
        const double level = sound ? sound->levelDb(0, 0, sound->seconds()) : SilenceDb;
        QVERIFY2(level <= SilenceDb, qPrintable(QString::number(level)));
        return;
    }
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const double end = sound->seconds();
    qInfo("%.2f s; left %.1f dB at %d Hz, right %.1f dB at %d Hz", end, sound->toneDb(0, LeftTone, 0, end), LeftTone,
          sound->toneDb(1, RightTone, 0, end), RightTone);
    QVERIFY2(end > SongSeconds - 0.5, qPrintable(QString::number(end)));
    QVERIFY(sound->toneDb(0, LeftTone, 0, end) > Audible);
    QVERIFY(sound->toneDb(1, RightTone, 0, end) > Audible);
    QVERIFY(sound->toneDb(0, LeftTone, 0, end) > sound->toneDb(0, 300, 0, end) + 20);
}

void TestKaraokePlayer::archiveWithoutAPairIsPassedOver_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("no graphics") << "x.zip=zip:x.mp3=sound;notes.txt=text";
    QTest::newRow("graphics without sound") << "x.zip=zip:x.cdg=graphics";
    QTest::newRow("two graphics, two sounds, no names alike")
        << "x.zip=zip:a.cdg=graphics;b.cdg=graphics;c.mp3=sound;d.mp3=sound";
#ifndef Q_OS_WIN
    QTest::newRow("names that are not UTF-8") << "x.zip=zipplain:caf\\xE9.cdg=graphics;caf\\xE9.mp3=sound";
#endif
    QTest::newRow("not a zip at all") << "x.zip=garbage";
    QTest::newRow("an empty file") << "x.zip=empty";
}

// An archive that holds no pair is not played, not even a sound inside it,
// raises nothing, and the queue goes on to the next song.
void TestKaraokePlayer::archiveWithoutAPairIsPassedOver()
{
    QFETCH(QString, layout);
    const QString folder = lay(layout);
    const QString wav = m_dir.filePath(QStringLiteral("passed.wav"));
    QFile::remove(wav);
    MessageBoxWatcher boxes;
    {
        auto player = makePlayer(wav);
        const QString archive = fileUrl(QDir(folder).filePath(QStringLiteral("x.zip")));
        player->currentPlaylist.appendItem(player->mediaCollection.add(archive));
        player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(m_tones)));
        player->controls.play();
        QTRY_COMPARE_WITH_TIMEOUT(player->currentPath(), m_tones, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), wmppsStopped, 20000);
    } // the WAV header is complete only once the player has closed
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(u'\n')));
    // What sounded was the next song alone.
    const auto sound = StereoSound::read(wav);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    QVERIFY2(sound->seconds() < SongSeconds + 0.5, qPrintable(QString::number(sound->seconds())));
}

void TestKaraokePlayer::pairWithinBounds_data()
{
    using KaraokePair::MaxGraphicsSize, KaraokePair::MaxSoundSize;
    QTest::addColumn<qint64>("graphicsSize");
    QTest::addColumn<qint64>("soundSize");
    QTest::addColumn<bool>("paired");
    QTest::newRow("both at their bounds") << MaxGraphicsSize << MaxSoundSize << true;
    QTest::newRow("graphics a byte over") << MaxGraphicsSize + 1 << qint64(1000) << false;
    QTest::newRow("sound a byte over") << qint64(1000) << MaxSoundSize + 1 << false;
    QTest::newRow("graphics of unknown size") << qint64(-1) << qint64(1000) << false;
    QTest::newRow("sound of unknown size") << qint64(1000) << qint64(-1) << false;
}

// An archive's pair is played only while each entry is within its bound,
// by the size its headers give; by name or as the only two alike.
void TestKaraokePlayer::pairWithinBounds()
{
    QFETCH(qint64, graphicsSize);
    QFETCH(qint64, soundSize);
    QFETCH(bool, paired);
    const QList<ZipEntry> byName = {{QStringLiteral("notes.txt"), 10},
                                    {QStringLiteral("a.cdg"), graphicsSize},
                                    {QStringLiteral("b.mp3"), 100},
                                    {QStringLiteral("a.mp3"), soundSize}};
    const KaraokePair::ZipPair named = KaraokePair::zipPair(byName);
    QCOMPARE(named.graphics, paired ? QStringLiteral("a.cdg") : QString());
    QCOMPARE(named.sound, paired ? QStringLiteral("a.mp3") : QString());
    const QList<ZipEntry> only = {{QStringLiteral("disc.cdg"), graphicsSize}, {QStringLiteral("track.mp3"), soundSize}};
    QCOMPARE(KaraokePair::zipPair(only).graphics, paired ? QStringLiteral("disc.cdg") : QString());
}

// A zip whose graphics unpack to a gigabyte (hours of pictures) is never
// opened as a pair: mpv gets the archive itself, to read as nothing but an
// archive, fails on it as on any bad media, and the next song plays within
// seconds.
void TestKaraokePlayer::oversizeArchiveIsPassedOver()
{
    const QString archive = m_dir.filePath(QStringLiteral("huge/huge.zip"));
    QString error;
    QElapsedTimer making;
    making.start();
    QVERIFY2(KaraokeMedia::zipFiles(archive,
                                    {{QStringLiteral("huge.cdg"), m_graphics, qint64(1) << 30},
                                     {QStringLiteral("huge.mp3"), m_sound, 0}},
                                    false, &error),
             qPrintable(error));
    qInfo("zip made a gigabyte of graphics into %lld bytes in %.1f s", QFileInfo(archive).size(),
          making.elapsed() / 1000.0);

    MessageBoxWatcher boxes;
    auto player = makePlayer(m_dir.filePath(QStringLiteral("huge.wav")));
    player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(archive)));
    player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(m_tones)));
    // The archive went in as itself, not as its entries.
    QCOMPARE(player->currentPlaylist.item(0), archive);
    QElapsedTimer passing;
    passing.start();
    player->controls.play();
    QString opened;
    const bool next = QTest::qWaitFor(
        [&] {
            const QString path = player->currentPath();
            if (path.startsWith(QLatin1String("archive://")))
                opened = path;
            return path == m_tones;
        },
        5000);
    QVERIFY2(next, qPrintable(QStringLiteral("still on %1").arg(player->currentPath())));
    qInfo("the next song opened %.1f s after play", passing.elapsed() / 1000.0);
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(u'\n')));
}

void TestKaraokePlayer::keyShiftsThePitch_data()
{
    QTest::addColumn<QList<int>>("keys"); // set one after the other while paused
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("balance");
    QTest::newRow("up two") << QList<int>{1, 2} << 2 << 0;
    QTest::newRow("down three") << QList<int>{-3} << -3 << 0;
    QTest::newRow("up stops at six") << QList<int>{6, 7, 9} << 6 << -100;
    QTest::newRow("down stops at six") << QList<int>{-8} << -6 << -100;
    QTest::newRow("back to its own key") << QList<int>{2, 0} << 0 << 0;
    QTest::newRow("with the left channel alone") << QList<int>{2} << 2 << -100;
    QTest::newRow("with the right channel alone") << QList<int>{-1, -2} << -2 << 100;
}

// Each semitone scales every pitch by the twelfth root of 2, within -6..+6;
// the balance still holds; the key filter is in the chain only while the
// key is not 0.
void TestKaraokePlayer::keyShiftsThePitch()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, key);
    QFETCH(int, balance);

    QString path, filters;
    int keyAfter = 99;
    const auto sound = playToEnd(fileUrl(m_tones), &path, [&](TWindowsMediaPlayer &player) {
        player.settings.setBalance(balance);
        for (int k : keys)
            player.settings.setKey(k);
        keyAfter = player.settings.key();
        filters = player.audioFilters();
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(keyAfter, key);
    QCOMPARE(filters.contains(QLatin1String("rubberband")), key != 0);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    // The pitch moves, not the tempo: the song lasts as long as ever.
    QVERIFY2(std::abs(sound->seconds() - SongSeconds) < 0.25, qPrintable(QString::number(sound->seconds())));

    const double from = Settled, to = sound->seconds() - 0.3;
    const double unmoved[2] = {LeftTone, RightTone};
    const bool sounds[2] = {balance <= 0, balance >= 0};
    for (int c = 0; c < 2; ++c) {
        const double level = sound->levelDb(c, from, to);
        auto at = [&](int semitones) { return sound->toneDb(c, unmoved[c] * std::exp2(semitones / 12.0), from, to); };
        qInfo("channel %d: level %.1f dB; %.1f dB at its tone moved %d, %.1f dB unmoved, %.1f / %.1f dB a semitone "
              "below / above",
              c, level, at(key), key, at(0), at(key - 1), at(key + 1));
        if (!sounds[c]) {
            QVERIFY2(level < sound->levelDb(1 - c, from, to) - 40, "a silenced channel sounds");
            continue;
        }
        // Its own tone, moved by exactly the key, stands out.
        QVERIFY2(at(key) > Audible, qPrintable(QString::number(at(key))));
        QVERIFY2(at(key) > at(key - 1) + 10 && at(key) > at(key + 1) + 10, "the tone moved by another step");
        if (key != 0)
            QVERIFY2(at(0) < at(key) - 20, qPrintable(QString::number(at(0))));
    }
}

void TestKaraokePlayer::keyKeepsTheLevel_data()
{
    QTest::addColumn<int>("channel"); // of the tone-and-chord song
    QTest::addColumn<int>("key");
    for (const int key : {-6, -3, 3, 6}) {
        QTest::addRow("a lone tone, %+d", key) << 0 << key;
        QTest::addRow("a chord, %+d", key) << 1 << key;
    }
}

// In any key the song sounds as loud as in its own, within 1.5 dB: a lone
// tone and a chord alike.
void TestKaraokePlayer::keyKeepsTheLevel()
{
    QFETCH(int, channel);
    QFETCH(int, key);
    QString path;
    const auto sound = playToEnd(fileUrl(m_toneAndChord), &path,
                                 [&](TWindowsMediaPlayer &player) { player.settings.setKey(key); });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const double level = sound->levelDb(channel, Settled, sound->seconds() - 0.3);
    const double change = level - m_ownKeyLevel[channel];
    qInfo("%.1f dB in its own key, %.1f dB at %+d: %+.1f dB", m_ownKeyLevel[channel], level, key, change);
    QVERIFY2(std::abs(change) <= 1.5, qPrintable(QStringLiteral("%1 dB").arg(change, 0, 'f', 1)));
}

// A key set for one song is gone when the next one starts; the balance stays.
void TestKaraokePlayer::nextSongStartsInItsOwnKey()
{
    const QString wav = m_dir.filePath(QStringLiteral("next.wav"));
    QFile::remove(wav);
    int keyOfSecond = 99;
    QString filtersOfSecond;
    {
        auto player = makePlayer(wav);
        player->setURL(fileUrl(m_tones));
        player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(m_tones)));
        QTRY_COMPARE(player->playState(), wmppsPaused);
        // Opened with its tracks chosen: before that, the file's start gives
        // it its own key again, and a key set meanwhile would be gone.
        QTRY_VERIFY(!player->currentPath().isEmpty() && player->controls.audioTrack().number > 0);
        player->settings.setBalance(-100);
        player->settings.setKey(3);
        QCOMPARE(player->settings.key(), 3);
        player->controls.play();
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), wmppsStopped, 20000);
        keyOfSecond = player->settings.key();
        filtersOfSecond = player->audioFilters();
        QCOMPARE(player->settings.balance(), -100);
    }
    QCOMPARE(keyOfSecond, 0);
    QVERIFY2(!filtersOfSecond.contains(QLatin1String("rubberband")), qPrintable(filtersOfSecond));
    const auto sound = StereoSound::read(wav);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const double end = sound->seconds();
    QVERIFY2(end > 2 * SongSeconds - 0.5, qPrintable(QString::number(end))); // both played
    const double raised = LeftTone * std::exp2(3 / 12.0);
    // The first song, raised; the second in its own key; the right channel
    // silent throughout.
    const double firstEnd = SongSeconds - 0.3, secondStart = SongSeconds + 0.5;
    QVERIFY(sound->toneDb(0, raised, Settled, firstEnd) > sound->toneDb(0, LeftTone, Settled, firstEnd) + 20);
    QVERIFY(sound->toneDb(0, LeftTone, secondStart, end - 0.3) > sound->toneDb(0, raised, secondStart, end - 0.3) + 20);
    QVERIFY(sound->levelDb(1, Settled, end) < sound->levelDb(0, Settled, end) - 40);
}

// With nothing open there is no song to move: the key stays 0.
void TestKaraokePlayer::keyNeedsAnOpenFile()
{
    auto player = makePlayer(m_dir.filePath(QStringLiteral("idle.wav")));
    player->settings.setKey(2);
    QCOMPARE(player->settings.key(), 0);
    QVERIFY(!player->audioFilters().contains(QLatin1String("rubberband")));
    QCOMPARE(player->controls.nextAudioTrack().count, 0);
}

void TestKaraokePlayer::tempoKeepsThePitch_data()
{
    // Set one after the other while paused: "t" a tempo, "k" a key.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("tempo");
    QTest::addColumn<int>("key");
    QTest::newRow("80 %") << QStringList{"t80"} << 80 << 0;
    QTest::newRow("120 %") << QStringList{"t120"} << 120 << 0;
    QTest::newRow("faster stops at 125 %") << QStringList{"t120", "t125", "t130"} << 125 << 0;
    QTest::newRow("slower stops at 75 %") << QStringList{"t70"} << 75 << 0;
    QTest::newRow("back to 100 %") << QStringList{"t120", "t100"} << 100 << 0;
    QTest::newRow("120 %, then two up") << QStringList{"t120", "k2"} << 120 << 2;
    QTest::newRow("three down, then 80 %") << QStringList{"k-3", "t80"} << 80 << -3;
    QTest::newRow("two up, 120 %, own key again") << QStringList{"k2", "t120", "k0"} << 120 << 0;
}

// Proves: the tempo scales the song's time by exactly the percentage within
// 75..125 %, while the pitch moves by the key alone, whichever of the two
// was set first, and with the key filter added or taken away meanwhile.
void TestKaraokePlayer::tempoKeepsThePitch()
{
    QFETCH(QStringList, steps);
    QFETCH(int, tempo);
    QFETCH(int, key);

    QString path;
    int tempoAfter = 0, keyAfter = 99;
    const auto sound = playToEnd(fileUrl(m_ticking), &path, [&](TWindowsMediaPlayer &player) {
        for (const QString &step : steps) {
            const int value = step.mid(1).toInt();
            if (step.startsWith(u't'))
                player.settings.setTempo(value);
            else
                player.settings.setKey(value);
        }
        tempoAfter = player.settings.tempo();
        keyAfter = player.settings.key();
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(tempoAfter, tempo);
    QCOMPARE(keyAfter, key);
    QVERIFY2(sound, "the player wrote no stereo WAV");

    // The song ticks once a second of its own: the ticks heard after the
    // change lie 100 / tempo seconds apart.
    const std::vector<double> ticks = sound->quietStarts(0, Settled, sound->seconds() - 0.2);
    QVERIFY2(ticks.size() >= 3, qPrintable(QStringLiteral("%1 ticks").arg(ticks.size())));
    const double second = (ticks.back() - ticks.front()) / double(ticks.size() - 1);
    const double hz = TickHz * std::exp2(key / 12.0);
    const double heard = sound->pitchHz(0, hz, Settled, sound->seconds() - 0.3);
    qInfo("%zu ticks, %.3f s apart (%.3f s wanted); %.1f Hz (%.1f Hz wanted)", ticks.size(), second, 100.0 / tempo,
          heard, hz);
    QVERIFY2(std::abs(second * tempo / 100.0 - 1) <= 0.02, qPrintable(QString::number(second)));
    QVERIFY2(std::abs(heard / hz - 1) <= 0.01, qPrintable(QString::number(heard)));
}

void TestKaraokePlayer::tempoKeepsTheLevel_data()
{
    QTest::addColumn<int>("channel"); // of the tone-and-chord song
    QTest::addColumn<int>("tempo");
    QTest::addColumn<int>("key");
    for (const int tempo : {80, 120}) {
        QTest::addRow("a lone tone, %d %%", tempo) << 0 << tempo << 0;
        QTest::addRow("a chord, %d %%", tempo) << 1 << tempo << 0;
    }
    QTest::newRow("a chord, 120 %, three up") << 1 << 120 << 3;
}

// Proves: at another tempo the song sounds as loud as at its own, within
// 1.5 dB, with a changed key too.
void TestKaraokePlayer::tempoKeepsTheLevel()
{
    QFETCH(int, channel);
    QFETCH(int, tempo);
    QFETCH(int, key);
    QString path;
    const auto sound = playToEnd(fileUrl(m_toneAndChord), &path, [&](TWindowsMediaPlayer &player) {
        player.settings.setKey(key);
        player.settings.setTempo(tempo);
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const double level = sound->levelDb(channel, Settled, sound->seconds() - 0.3);
    const double change = level - m_ownKeyLevel[channel];
    qInfo("%.1f dB at its own tempo, %.1f dB at %d %%: %+.1f dB", m_ownKeyLevel[channel], level, tempo, change);
    QVERIFY2(std::abs(change) <= 1.5, qPrintable(QStringLiteral("%1 dB").arg(change, 0, 'f', 1)));
}

// Proves: a tempo set for one song is gone when the next one starts.
void TestKaraokePlayer::nextSongStartsAtItsOwnTempo()
{
    const QString wav = m_dir.filePath(QStringLiteral("next tempo.wav"));
    QFile::remove(wav);
    int tempoOfSecond = 0;
    {
        auto player = makePlayer(wav);
        player->setURL(fileUrl(m_ticking));
        player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(m_ticking)));
        QTRY_COMPARE(player->playState(), wmppsPaused);
        QTRY_VERIFY(!player->currentPath().isEmpty() && player->controls.audioTrack().number > 0);
        player->settings.setTempo(120);
        QCOMPARE(player->settings.tempo(), 120);
        player->controls.play();
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), wmppsStopped, 20000);
        tempoOfSecond = player->settings.tempo();
    }
    QCOMPARE(tempoOfSecond, 100);
    const auto sound = StereoSound::read(wav);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    // The first song's last ticks at 120 %, the second song's at its own pace.
    const std::vector<double> ticks = sound->quietStarts(0, Settled, sound->seconds() - 0.2);
    QVERIFY2(ticks.size() >= 7, qPrintable(QStringLiteral("%1 ticks").arg(ticks.size())));
    const double first = (ticks[2] - ticks[0]) / 2, second = (ticks.back() - ticks[ticks.size() - 4]) / 3;
    qInfo("%zu ticks; the first song's %.3f s apart, the second's %.3f s", ticks.size(), first, second);
    QVERIFY2(std::abs(first * 1.2 - 1) <= 0.02, qPrintable(QString::number(first)));
    QVERIFY2(std::abs(second - 1) <= 0.02, qPrintable(QString::number(second)));
}

// Proves: with nothing open there is no song to speed up: the tempo stays 100.
void TestKaraokePlayer::tempoNeedsAnOpenFile()
{
    auto player = makePlayer(m_dir.filePath(QStringLiteral("idle tempo.wav")));
    player->settings.setTempo(120);
    QCOMPARE(player->settings.tempo(), 100);
}

// Proves: the preview on the host's screen tells the song's length as the
// room will hear it: at 80 % the 5 s song lasts 6.25 s.
void TestKaraokePlayer::previewTellsTheTimeAtTheTempo()
{
    auto player = makePlayer(m_dir.filePath(QStringLiteral("preview tempo.wav")));
    PicturePreview preview(*player);
    player->setURL(fileUrl(m_ticking));
    QTRY_COMPARE(player->playState(), wmppsPaused);
    QTRY_VERIFY(!player->currentPath().isEmpty() && player->controls.audioTrack().number > 0);
    player->settings.setTempo(80);
    preview.setSong(QStringLiteral("Ticking"));
    preview.setShown(true);
    // The song stands paused at its start, the preview's clock running.
    const auto told = [&preview] {
        for (const QLabel *label : preview.findChildren<QLabel *>()) {
            if (label->text().contains(QLatin1String(" / ")))
                return label->text();
        }
        return QString();
    };
    QTRY_COMPARE(told(), QStringLiteral("0:00 / 0:06"));
}

// Proves: at 120 % a CD+G song's graphics keep to its sound: graphics that
// turn from magenta to green half way show magenta while the sound is
// before that point and green once the sound is past it.
void TestKaraokePlayer::graphicsKeepTimeWithTheTempo()
{
    const QDir folder(m_dir.filePath(QStringLiteral("tempo graphics")));
    QVERIFY(KaraokeMedia::writeFile(folder.filePath(QStringLiteral("song.cdg")),
                                    KaraokeMedia::graphics(Qt::magenta, SongSeconds / 2) +
                                        KaraokeMedia::graphics(Qt::green, SongSeconds / 2)));
    QVERIFY(KaraokeMedia::writeFile(folder.filePath(QStringLiteral("song.mp3")), m_sound));
    // In real time, so that the picture can be looked at as the song goes.
    TWindowsMediaPlayer player(nullptr, {QStringLiteral("vo=null"), QStringLiteral("ao=null")});
    player.setURL(fileUrl(folder.filePath(QStringLiteral("song.cdg"))));
    QVERIFY(QTest::qWaitFor(
        [&] { return player.playState() == wmppsPaused && player.controls.audioTrack().number > 0; }, 10000));
    player.settings.setTempo(120);
    player.controls.play();

    const QColor before = KaraokeMedia::shownColour(Qt::magenta), after = KaraokeMedia::shownColour(Qt::green);
    int seenBefore = 0, seenAfter = 0;
    QStringList wrong;
    QElapsedTimer guard;
    guard.start();
    while (player.playState() != wmppsStopped && guard.elapsed() < 20000) {
        // The sound's place on either side of the picture: a sample counts
        // only when both lie on the same side of the change.
        const double from = player.soundPosition();
        const QImage picture = player.picture();
        const double to = player.soundPosition();
        if (!picture.isNull() && from >= 0 && to >= from) {
            const QColor shown = picture.pixelColor(picture.width() / 2, picture.height() / 2);
            const double change = SongSeconds / 2;
            const QColor wanted = to < change - 0.4 ? before : from > change + 0.4 ? after : QColor();
            if (wanted.isValid()) {
                ++(wanted == before ? seenBefore : seenAfter);
                if (shown != wanted)
                    wrong << QStringLiteral("%1 at %2..%3 s").arg(shown.name()).arg(from).arg(to);
            }
        }
        QTest::qWait(20);
    }
    QCOMPARE(player.playState(), wmppsStopped);
    qInfo("%d pictures before the change, %d after", seenBefore, seenAfter);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    QVERIFY2(seenBefore >= 3 && seenAfter >= 3, "too few pictures looked at");
}

void TestKaraokePlayer::audioTrackCycles_data()
{
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("tone");
    QTest::newRow("none: the first track") << 0 << 0 << "" << LeftTone;
    QTest::newRow("once: the second") << 1 << 2 << "Instrumental" << RightTone;
    QTest::newRow("twice: round to the first") << 2 << 1 << "" << LeftTone;
}

// Each change gives the next audio track, and that track is what sounds.
void TestKaraokePlayer::audioTrackCycles()
{
    QFETCH(int, presses);
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(int, tone);
    QString path;
    AudioTrackChoice last, now;
    const auto sound = playToEnd(fileUrl(m_twoTracks), &path, [&](TWindowsMediaPlayer &player) {
        for (int i = 0; i < presses; ++i)
            last = player.controls.nextAudioTrack();
        now = player.controls.audioTrack();
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(last.number, number);
    QCOMPARE(last.count, presses ? 2 : 0);
    QCOMPARE(last.name, name);
    QCOMPARE(now.number, presses ? number : 1);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const int other = tone == LeftTone ? RightTone : LeftTone;
    const double from = Settled, to = sound->seconds() - 0.3;
    QVERIFY2(sound->toneDb(0, tone, from, to) > sound->toneDb(0, other, from, to) + 20,
             qPrintable(QStringLiteral("%1 Hz at %2 dB, %3 Hz at %4 dB")
                            .arg(tone)
                            .arg(sound->toneDb(0, tone, from, to))
                            .arg(other)
                            .arg(sound->toneDb(0, other, from, to))));
}

// A track chosen for one song is not carried to the next.
void TestKaraokePlayer::nextSongStartsWithItsOwnTrack()
{
    const QString wav = m_dir.filePath(QStringLiteral("tracks.wav"));
    QFile::remove(wav);
    {
        auto player = makePlayer(wav);
        player->setURL(fileUrl(m_twoTracks));
        player->currentPlaylist.appendItem(player->mediaCollection.add(fileUrl(m_twoTracks)));
        QTRY_COMPARE(player->playState(), wmppsPaused);
        QTRY_COMPARE(player->controls.audioTrack().count, 2);
        QCOMPARE(player->controls.audioTrack().number, 1);
        QCOMPARE(player->controls.nextAudioTrack().number, 2);
        QCOMPARE(player->controls.audioTrack().number, 2);
        player->controls.play();
        QTRY_COMPARE_WITH_TIMEOUT(player->playState(), wmppsStopped, 20000);
    }
    const auto sound = StereoSound::read(wav);
    QVERIFY2(sound, "the player wrote no stereo WAV");
    const double end = sound->seconds();
    QVERIFY2(end > 2 * SongSeconds - 0.5, qPrintable(QString::number(end)));
    const double firstEnd = SongSeconds - 0.3, secondStart = SongSeconds + 0.5;
    QVERIFY(sound->toneDb(0, RightTone, Settled, firstEnd) > sound->toneDb(0, LeftTone, Settled, firstEnd) + 20);
    QVERIFY(sound->toneDb(0, LeftTone, secondStart, end - 0.3) > sound->toneDb(0, RightTone, secondStart, end - 0.3) + 20);
}

CANTORA_TEST_MAIN(TestKaraokePlayer)
#include "tst_karaoke_player.moc"
