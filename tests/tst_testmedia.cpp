// The test media and the sound analyser that the player tests, the
// real-display suite and the demo rely on: a made file holds the colour and
// the tones it was asked for, and the analyser reads them back. A player
// test that fails then points at the player, not at its measuring tools.
#include "DemoSongs.h"
#include "SoundAnalysis.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

namespace {

// ffmpeg's sine source has amplitude 1/8: an RMS level of -21.1 dBFS.
const double SineDb = 20 * std::log10(0.125 / std::sqrt(2.0));

// Runs ffmpeg to its end; its output goes to out.
bool runFfmpeg(const QStringList &args, QByteArray *out = nullptr)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    const bool ok = ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit
                    && ffmpeg.exitCode() == 0;
    if (!ok)
        qWarning("ffmpeg: %s", ffmpeg.readAllStandardError().constData());
    if (out)
        *out = ffmpeg.readAllStandardOutput();
    return ok;
}

} // namespace

class TestTestMedia final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void madeMediaHoldsWhatWasAsked_data();
    void madeMediaHoldsWhatWasAsked();
    void cutOffRecordingsStillRead_data();
    void cutOffRecordingsStillRead();
    void songTable();

private:
    QTemporaryDir m_dir;
};

void TestTestMedia::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestTestMedia::madeMediaHoldsWhatWasAsked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pcm");
    QTest::addColumn<int>("leftHz");
    QTest::addColumn<int>("rightHz");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("decodeAs"); // the sample format the analyser reads
    QTest::newRow("avi, PCM") << "a.avi" << true << 440 << 1000 << "" << "pcm_f32le";
    QTest::newRow("avi, MP3, a title") << "Yellow Moon.avi" << false << 392 << 588 << "Yellow Moon" << "pcm_s16le";
    QTest::newRow("mp4, AAC, a title that needs care")
        << "100% Cyan #1.mp4" << false << 494 << 741 << "100% Cyan #1 don't" << "pcm_s16le";
    QTest::newRow("mp4, a Thai title") << "sub/ดวงดาว.mp4" << false << 523 << 784 << "ดวงดาว" << "pcm_f32le";
    QTest::newRow("right silent") << "b.avi" << true << 440 << 0 << "" << "pcm_s16le";
    QTest::newRow("silent") << "c.avi" << true << 0 << 0 << "" << "pcm_s16le";
}

// Size, colour, length and each channel's own tone (or silence) come out
// as asked, in the container the name gives.
void TestTestMedia::madeMediaHoldsWhatWasAsked()
{
    QFETCH(QString, name);
    QFETCH(bool, pcm);
    QFETCH(int, leftHz);
    QFETCH(int, rightHz);
    QFETCH(QString, title);
    QFETCH(QString, decodeAs);
    const QString path = m_dir.filePath(name);
    const TestMedia media{.colour = QColor(0x20, 0xA0, 0xA0), .size = {160, 120}, .framesPerSecond = 10,
                          .seconds = 2, .leftHz = leftHz, .rightHz = rightHz, .pcmSound = pcm, .title = title};
    QString error;
    QVERIFY2(media.make(path, &error), qPrintable(error));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(12);
    if (name.endsWith(QLatin1String(".avi")))
        QCOMPARE(head.mid(8, 4), QByteArray("AVI "));
    else
        QCOMPARE(head.mid(4, 4), QByteArray("ftyp"));

    // The first frame's top left, away from the title.
    QByteArray frame;
    QVERIFY(runFfmpeg({"-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, &frame));
    QCOMPARE(frame.size(), 160 * 120 * 3);
    const QColor corner{quint8(frame[0]), quint8(frame[1]), quint8(frame[2])};
    QVERIFY2(std::abs(corner.red() - 0x20) <= 8 && std::abs(corner.green() - 0xA0) <= 8
                 && std::abs(corner.blue() - 0xA0) <= 8,
             qPrintable(corner.name()));

    const QString wav = m_dir.filePath(QStringLiteral("sound.wav"));
    QVERIFY(runFfmpeg({"-i", path, "-vn", "-c:a", decodeAs, "-f", "wav", wav}));
    const auto sound = StereoSound::read(wav);
    QVERIFY2(sound, "no stereo WAV");
    QVERIFY2(std::abs(sound->seconds() - 2) < 0.1, qPrintable(QString::number(sound->seconds())));
    const int hz[2] = {leftHz, rightHz};
    for (int channel = 0; channel < 2; ++channel) {
        const double level = sound->levelDb(channel, 0.2, 1.8);
        const QString heard = QStringLiteral("channel %1: %2 dBFS").arg(channel).arg(level);
        if (hz[channel] == 0) {
            QVERIFY2(level < -90, qPrintable(heard));
            continue;
        }
        QVERIFY2(std::abs(level - SineDb) < 1, qPrintable(heard));
        QVERIFY2(std::abs(sound->toneDb(channel, hz[channel], 0.2, 1.8) - level) < 1, qPrintable(heard));
        const int other = hz[1 - channel] ? hz[1 - channel] : hz[channel] * 3 / 2;
        QVERIFY2(sound->toneDb(channel, other, 0.2, 1.8) < level - 40, qPrintable(heard));
    }
}

void TestTestMedia::cutOffRecordingsStillRead_data()
{
    // what a writer that was cut off leaves as the data chunk's size
    QTest::addColumn<bool>("cutOff");
    QTest::addColumn<quint32>("dataSize");
    QTest::newRow("written whole") << false << 0u;
    QTest::newRow("left at 0") << true << 0u;
    QTest::newRow("left at its largest") << true << 0xFFFFFFFFu;
    QTest::newRow("past the end") << true << 0x7FFFFFF0u;
}

// A recording whose header was never finished reads to the end of its data.
void TestTestMedia::cutOffRecordingsStillRead()
{
    QFETCH(bool, cutOff);
    QFETCH(quint32, dataSize);
    const QString wav = m_dir.filePath(QStringLiteral("cut.wav"));
    QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-af",
                       "pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s16le", wav}));
    QFile file(wav);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    QVERIFY(data > 0);
    if (cutOff) {
        qToLittleEndian(dataSize, bytes.data() + data + 4);
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(bytes), bytes.size());
    }
    file.close();

    const auto sound = StereoSound::read(wav);
    QVERIFY(sound);
    QCOMPARE(sound->rate(), 44100);
    QCOMPARE(sound->seconds(), 1.0);
    QVERIFY2(std::abs(sound->levelDb(1, 0, 1) - SineDb) < 0.5, qPrintable(QString::number(sound->levelDb(1, 0, 1))));
}

// The shipped table reads, with a song per name and per colour; a line that
// is not path|colour|Hz|Hz|title is refused with its number.
void TestTestMedia::songTable()
{
    QString error;
    const auto songs = readDemoSongs(demoSongTable(), &error);
    QVERIFY2(songs, qPrintable(error));
    QVERIFY(songs->size() >= 2);
    QSet<QString> names;
    QSet<QRgb> colours;
    for (const DemoSong &song : *songs) {
        names << song.name();
        colours << song.colour.rgb();
    }
    QCOMPARE(names.size(), songs->size());
    QCOMPARE(colours.size(), songs->size());

    const QString table = m_dir.filePath(QStringLiteral("table.txt"));
    QFile file(table);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# a note\nA.mp4|#102030|440|660|A\n\nB.mp4|#102030|440|A\n");
    file.close();
    QVERIFY(!readDemoSongs(table, &error));
    QVERIFY2(error.contains(QLatin1String(":4:")), qPrintable(error));
}

CANTORA_TEST_MAIN(TestTestMedia)
#include "tst_testmedia.moc"
