// MIDI karaoke songs read and synthesised: the MIDI, .kar, .lyr and .cur
// readers, the guide melody, and the sound that the renderer makes.
#include "MidiSongs.h"
#include "SoundAnalysis.h"

#include "player/midi/GuideMelody.h"
#include "player/midi/KarLyrics.h"
#include "player/midi/MidiFile.h"
#include "player/midi/MidiRenderer.h"
#include "player/midi/MidiStream.h"
#include "player/midi/NcnSong.h"
#include "player/midi/SongLyrics.h"
#include "platform/ThaiText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

// The sound of a renderer from a point, as a WAV file that StereoSound reads.
std::optional<StereoSound> render(MidiRenderer &renderer, double from, double seconds, const MidiPlayback &playback,
                                  const QString &wavPath)
{
    renderer.seek(qint64(from * Synthesizer::SampleRate), playback);
    const qint64 frames = qint64(seconds * Synthesizer::SampleRate);
    std::vector<qint16> samples(size_t(frames * 2));
    const qint64 done = renderer.render(samples.data(), frames);
    QFile file(wavPath);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(MidiStream::wavHeader(done));
    file.write(reinterpret_cast<const char *>(samples.data()), qint64(done * 4));
    file.close();
    return StereoSound::read(wavPath);
}

// How alike two 16-bit stereo WAV files are over [from, to): 1 the same.
double correlation(const QString &first, const QString &second, double from, double to)
{
    auto samples = [from, to](const QString &path) {
        QFile file(path);
        std::vector<double> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QByteArray bytes = file.readAll().mid(44);
        const auto *data = reinterpret_cast<const qint16 *>(bytes.constData());
        const qsizetype begin = qsizetype(from * Synthesizer::SampleRate) * 2;
        const qsizetype end = std::min<qsizetype>(bytes.size() / 2, qsizetype(to * Synthesizer::SampleRate) * 2);
        for (qsizetype i = begin; i < end; ++i)
            out.push_back(data[i]);
        return out;
    };
    const std::vector<double> a = samples(first), b = samples(second);
    if (a.empty() || a.size() != b.size())
        return 0;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb + 1e-9);
}

MidiRenderer testRenderer()
{
    const MidiFile midi = MidiFile::parse(MidiSongs::ncnMidi());
    return MidiRenderer(midi, SoundFont::shared().take(), 0);
}

// The first letter's time of each syllable of the test song, line by line.
QList<QList<double>> syllableTimes(const LyricTimeline &timeline)
{
    QList<QList<double>> times;
    const QList<QStringList> lines = MidiSongs::lines();
    for (qsizetype l = 0; l < lines.size() && l < timeline.lines.size(); ++l) {
        QList<double> line;
        qsizetype at = 0;
        for (const QString &syllable : lines[l]) {
            line.append(timeline.lines[l].times.value(at, -1));
            at += syllable.size();
        }
        times.append(line);
    }
    return times;
}

QList<QList<double>> expectedTimes()
{
    QList<QList<double>> times;
    int index = 0;
    for (const QStringList &line : MidiSongs::lines()) {
        QList<double> each;
        for (qsizetype i = 0; i < line.size(); ++i)
            each.append(MidiSongs::WordsStart + index++ * MidiSongs::SyllableSeconds);
        times.append(each);
    }
    return times;
}

QStringList lineTexts(const LyricTimeline &timeline)
{
    QStringList texts;
    for (const LyricLine &line : timeline.lines)
        texts.append(line.text);
    return texts;
}

QStringList expectedTexts()
{
    QStringList texts;
    for (const QStringList &line : MidiSongs::lines())
        texts.append(line.join(QString()));
    return texts;
}

} // namespace

class TestMidiSongs : public QObject
{
    Q_OBJECT

private slots:
    void midiFileAndClock();
    void cutFilesKeepWhatCameBefore_data();
    void cutFilesKeepWhatCameBefore();
    void notMidi_data();
    void notMidi();
    void tempoChangesMoveTheClock();
    void textDecoding_data();
    void textDecoding();
    void ncnFilesFoundFromAnyOfThem_data();
    void ncnFilesFoundFromAnyOfThem();
    void ncnWordsAndTimes();
    void cursorOfAnotherLength_data();
    void cursorOfAnotherLength();
    void karWordsAndTimes();
    void lyricEventsWithLineBreaks();
    void guideMelody_data();
    void guideMelody();
    void keyMovesEveryNoteButTheDrums_data();
    void keyMovesEveryNoteButTheDrums();
    void guideMelodyOffAndOn();
    void seekSoundsTheHeldNote();
};

// Proves: the test song's tracks merge in time, and its ticks become
// seconds at its tempo; the song's length is its last event plus the tail.
void TestMidiSongs::midiFileAndClock()
{
    bool ok = false;
    const MidiFile midi = MidiFile::parse(MidiSongs::ncnMidi(), &ok);
    QVERIFY(ok);
    QCOMPARE(midi.trackCount, 3);
    QCOMPARE(midi.division, 480);
    QCOMPARE(midi.trackNames.value(1), QStringLiteral("Track 1"));
    for (qsizetype i = 1; i < midi.events.size(); ++i)
        QVERIFY(midi.events[i - 1].tick <= midi.events[i].tick);
    const MidiClock clock(midi);
    QCOMPARE(clock.seconds(960), 1.0);
    QCOMPARE(clock.tick(4.0), qint64(3840));
    const MidiRenderer renderer(midi, SoundFont::shared().take(), 0);
    QCOMPARE(renderer.frames(), qint64((10.0 + MidiRenderer::TailSeconds) * Synthesizer::SampleRate));
}

void TestMidiSongs::cutFilesKeepWhatCameBefore_data()
{
    QTest::addColumn<int>("cut");
    const int size = int(MidiSongs::ncnMidi().size());
    for (int cut : {22, 30, 60, size / 2, size - 5})
        QTest::addRow("cut at %d of %d bytes", cut, size) << cut;
}

// Proves: a file cut short still reads, with the events before the cut and
// none that the cut damaged.
void TestMidiSongs::cutFilesKeepWhatCameBefore()
{
    QFETCH(int, cut);
    const MidiFile whole = MidiFile::parse(MidiSongs::ncnMidi());
    bool ok = false;
    const MidiFile midi = MidiFile::parse(MidiSongs::ncnMidi().left(cut), &ok);
    QVERIFY(ok);
    QVERIFY(midi.events.size() < whole.events.size());
    for (const MidiEvent &event : midi.events) {
        const bool inWhole = std::any_of(whole.events.cbegin(), whole.events.cend(), [&](const MidiEvent &w) {
            return w.tick == event.tick && w.status == event.status && w.data1 == event.data1 &&
                   w.data2 == event.data2 && w.data == event.data;
        });
        QVERIFY2(inWhole, qPrintable(QStringLiteral("an event at tick %1 that the file does not hold").arg(event.tick)));
    }
}

void TestMidiSongs::notMidi_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("MThe rest is words");
    QTest::newRow("header cut") << QByteArray("MThd\x00\x00\x00\x06\x00\x01", 10);
    QTest::newRow("division 0") << QByteArray("MThd\x00\x00\x00\x06\x00\x01\x00\x01\x00\x00", 14);
    QTest::newRow("header too short") << QByteArray("MThd\x00\x00\x00\x02\x00\x01", 10);
}

// Proves: bytes that are no MIDI file say so, and the player passes them over.
void TestMidiSongs::notMidi()
{
    QFETCH(QByteArray, bytes);
    bool ok = true;
    const MidiFile midi = MidiFile::parse(bytes, &ok);
    QVERIFY(!ok);
    QVERIFY(midi.events.isEmpty());
}

// Proves: a tempo change moves every later tick's second, and a RIFF-wrapped
// file reads as the file inside.
void TestMidiSongs::tempoChangesMoveTheClock()
{
    MidiSongs::Song song;
    song.notes = {{0, 1, 0, 60}, {3, 1, 0, 62}};
    QByteArray bytes = MidiSongs::midiFile(song);
    // A second tempo event in the tempo track at 2 s (tick 1920): 60 beats a
    // minute from there. The tempo track is the first after the header.
    const QByteArray tempoTrackEnd("\x00\xFF\x2F\x00", 4);
    const qsizetype end = bytes.indexOf(tempoTrackEnd, 14);
    QVERIFY(end > 0);
    bytes.insert(end, QByteArray("\x8F\x00\xFF\x51\x03\x0F\x42\x40", 8));
    qToBigEndian(quint32(qFromBigEndian<quint32>(bytes.constData() + 18) + 8), bytes.data() + 18);
    for (const QByteArray &file : {bytes, QByteArray("RIFF\x00\x00\x00\x00RMIDdata", 16) + QByteArray(4, 0) + bytes}) {
        QByteArray wrapped = file;
        if (wrapped.startsWith("RIFF"))
            qToLittleEndian(quint32(bytes.size()), wrapped.data() + 16);
        bool ok = false;
        const MidiFile midi = MidiFile::parse(wrapped, &ok);
        QVERIFY(ok);
        const MidiClock clock(midi);
        QCOMPARE(clock.seconds(1920), 2.0);
        // 480 ticks after the change are a whole second now.
        QCOMPARE(clock.seconds(2400), 3.0);
        QCOMPARE(clock.tick(3.0), qint64(2400));
    }
}

void TestMidiSongs::textDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString thai = QStringLiteral("ที่นี่");
    QTest::newRow("TIS-620") << QByteArray("\xB7\xD5\xE8\xB9\xD5\xE8") << thai;
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + thai.toUtf8() << thai;
    QTest::newRow("UTF-8 without a mark") << thai.toUtf8() << thai;
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : thai) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QTest::newRow("UTF-16 little-endian") << le << thai;
    QTest::newRow("UTF-16 big-endian") << be << thai;
    QTest::newRow("Windows-874 quotes and TIS-620 holes")
        << QByteArray("\x93\xA1\x94\xDB\xFF") << QStringLiteral("\u201C\u0E01\u201D\uFFFD\uFFFD");
    QTest::newRow("ASCII") << QByteArray("Title") << QStringLiteral("Title");
}

// Proves: each encoding that Thai karaoke files come in reads as its
// letters, and a byte with no letter keeps its place.
void TestMidiSongs::textDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ThaiText::decode(bytes), text);
}

void TestMidiSongs::ncnFilesFoundFromAnyOfThem_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("found"); // midi, lyrics, cursor
    const QStringList siblings{"Song/A1.mid", "Lyrics/A1.lyr", "Cursor/A1.cur"};
    QTest::newRow("from the lyrics") << siblings << "Lyrics/A1.lyr" << siblings;
    QTest::newRow("from the cursor") << siblings << "Cursor/A1.cur" << siblings;
    QTest::newRow("from the music") << siblings << "Song/A1.mid" << siblings;
    const QStringList upper{"SONG/A1.MID", "LYRICS/A1.LYR", "CURSOR/A1.CUR"};
    QTest::newRow("names in capitals") << upper << "LYRICS/A1.LYR" << upper;
    const QStringList beside{"x/A1.mid", "x/A1.lyr", "x/A1.cur"};
    QTest::newRow("side by side") << beside << "x/A1.cur" << beside;
    QTest::newRow("no cursor") << QStringList{"Song/A1.mid", "Lyrics/A1.lyr"} << "Lyrics/A1.lyr"
                               << QStringList{"Song/A1.mid", "Lyrics/A1.lyr", ""};
    QTest::newRow("no music") << QStringList{"Lyrics/A1.lyr", "Cursor/A1.cur"} << "Cursor/A1.cur"
                              << QStringList{"", "Lyrics/A1.lyr", "Cursor/A1.cur"};
}

// Proves: an NCN song's three files are found from any one of them, in
// sibling folders or one folder, whatever the case of their names.
void TestMidiSongs::ncnFilesFoundFromAnyOfThem()
{
    QFETCH(QStringList, files);
    QFETCH(QString, from);
    QFETCH(QStringList, found);
    QTemporaryDir dir;
    for (const QString &name : files) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const NcnSong::Files got = NcnSong::find(dir.filePath(from));
    auto relative = [&dir](const QString &path) { return path.isEmpty() ? path : QDir(dir.path()).relativeFilePath(path); };
    QStringList paths{relative(got.midi), relative(got.lyrics), relative(got.cursor)};
#ifdef Q_OS_WIN
    // There a name in any case names the same file, so any case is found.
    for (QString &path : paths)
        path = path.toLower();
    for (QString &path : found)
        path = path.toLower();
#endif
    QCOMPARE(paths, found);
}

// Proves: an NCN song's title, artist, lines and each syllable's time come
// from its TIS-620 lyrics and its cursor, in 24ths of a quarter note.
void TestMidiSongs::ncnWordsAndTimes()
{
    const LyricTimeline timeline =
        NcnSong::read(MidiSongs::ncnLyrics(), MidiSongs::ncnCursor(), MidiFile::parse(MidiSongs::ncnMidi()));
    QCOMPARE(timeline.title, MidiSongs::title());
    QCOMPARE(timeline.artist, MidiSongs::artist());
    QCOMPARE(lineTexts(timeline), expectedTexts());
    QCOMPARE(syllableTimes(timeline), expectedTimes());
    QVERIFY(timeline.lines[0].verseStart);
    QCOMPARE(NcnSong::cursorTick(48, 480), qint64(960));
}

void TestMidiSongs::cursorOfAnotherLength_data()
{
    QTest::addColumn<int>("change"); // values added (+) or cut (-)
    QTest::newRow("one short") << -1;
    QTest::newRow("half") << -17;
    QTest::newRow("none") << -999;
    QTest::newRow("one over") << 1;
    QTest::newRow("odd byte over") << 0;
}

// Proves: a cursor shorter or longer than the words still times every
// letter it has, in order; the letters it lacks wait for the song's end.
void TestMidiSongs::cursorOfAnotherLength()
{
    QFETCH(int, change);
    QByteArray cursor = MidiSongs::ncnCursor();
    if (change < 0)
        cursor.chop(std::min<qsizetype>(cursor.size(), qsizetype(-change) * 2));
    else if (change > 0)
        cursor += QByteArray(change * 2, '\x7F');
    else
        cursor += '\x01';
    const MidiFile midi = MidiFile::parse(MidiSongs::ncnMidi());
    const LyricTimeline timeline = NcnSong::read(MidiSongs::ncnLyrics(), cursor, midi);
    QCOMPARE(lineTexts(timeline), expectedTexts());
    const double end = MidiClock(midi).seconds(midi.events.constLast().tick);
    const qsizetype timed = cursor.size() / 2;
    qsizetype index = 0;
    double last = 0;
    for (const LyricLine &line : timeline.lines) {
        QCOMPARE(line.times.size(), line.text.size());
        for (double at : line.times) {
            QVERIFY(at >= last);
            last = at;
            if (index++ >= timed)
                QCOMPARE(at, end);
        }
    }
    if (change >= 0)
        QCOMPARE(syllableTimes(timeline), expectedTimes());
}

// Proves: a .kar's text events give the same words and times as the NCN
// song, its "@T" lines the title and artist, "\" and "/" the lines.
void TestMidiSongs::karWordsAndTimes()
{
    const LyricTimeline timeline = KarLyrics::read(MidiFile::parse(MidiSongs::kar()));
    QCOMPARE(timeline.title, MidiSongs::title());
    QCOMPARE(timeline.artist, MidiSongs::artist());
    QCOMPARE(lineTexts(timeline), expectedTexts());
    QCOMPARE(syllableTimes(timeline), expectedTimes());
    QVERIFY(timeline.lines[0].verseStart);
    QVERIFY(!timeline.lines[1].verseStart);
}

// Proves: a file whose words are lyric events, one syllable each with line
// breaks at the ends, reads as lines too; UTF-8 words stay UTF-8.
void TestMidiSongs::lyricEventsWithLineBreaks()
{
    MidiSongs::Song song = MidiSongs::testSong();
    song.texts = {{4.0, 5, QStringLiteral("สวัส").toUtf8()}, {4.5, 5, QStringLiteral("ดี\r").toUtf8()},
                  {5.0, 5, "hel"}, {5.5, 5, "lo\n"}};
    const LyricTimeline timeline = KarLyrics::read(MidiFile::parse(MidiSongs::midiFile(song)));
    QCOMPARE(lineTexts(timeline), QStringList({QStringLiteral("สวัสดี"), QStringLiteral("hello")}));
    QCOMPARE(timeline.lines[0].times.first(), 4.0);
    QCOMPARE(timeline.lines[1].times.first(), 5.0);
    // The letters of a syllable share its time.
    QCOMPARE(timeline.lines[0].times[3], 4.0);
    QCOMPARE(timeline.lines[0].times[4], 4.5);
}

void TestMidiSongs::guideMelody_data()
{
    QTest::addColumn<QString>("trackName");
    QTest::addColumn<bool>("withWords");
    QTest::addColumn<int>("channel");
    QTest::newRow("the notes that line up with the words") << "Track 1" << true << 0;
    QTest::newRow("a track named for it") << "Melody" << false << 0;
    QTest::newRow("a Thai name") << QStringLiteral("ทำนอง") << false << 0;
    QTest::newRow("neither") << "Track 1" << false << -1;
}

// Proves: the guide melody is found by its track's name, or else by the
// notes that start as the words are sung; the accompaniment, which plays
// through the words, is not taken for it.
void TestMidiSongs::guideMelody()
{
    QFETCH(QString, trackName);
    QFETCH(bool, withWords);
    QFETCH(int, channel);
    MidiSongs::Song song = MidiSongs::testSong();
    song.melodyTrackName = trackName;
    const MidiFile midi = MidiFile::parse(MidiSongs::midiFile(song));
    const LyricTimeline words =
        withWords ? NcnSong::read(MidiSongs::ncnLyrics(), MidiSongs::ncnCursor(), midi) : LyricTimeline();
    QCOMPARE(GuideMelody::channel(midi, words), channel);
}

void TestMidiSongs::keyMovesEveryNoteButTheDrums_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("own key") << 0;
    QTest::newRow("two up") << 2;
    QTest::newRow("three down") << -3;
    QTest::newRow("six up") << 6;
}

// Proves: the key moves the notes by exact semitones (within 0.5 %), and
// the drums stay where they were.
void TestMidiSongs::keyMovesEveryNoteButTheDrums()
{
    QFETCH(int, key);
    QTemporaryDir dir;
    MidiRenderer renderer = testRenderer();
    const auto sound = render(renderer, 0.5, 3.0, {key, true}, dir.filePath(QStringLiteral("key.wav")));
    QVERIFY(sound);
    const double expected = MidiSongs::ToneHz * std::exp2(key / 12.0);
    const double pitch = sound->pitchHz(0, expected, 0.5, 2.5);
    QVERIFY2(std::abs(pitch / expected - 1) < 0.005,
             qPrintable(QStringLiteral("%1 Hz for %2 Hz").arg(pitch).arg(expected)));

    // The drums alone, in their key and in this one: the same sound.
    MidiSongs::Song drums;
    drums.programs = {{9, 0}};
    for (double beat = 0; beat < 2; beat += 0.5)
        drums.notes.append({beat, 0.1, 9, 42, 80});
    // Each on a synthesiser of its own, fresh: one that played before still
    // holds that song's reverb.
    const QString soundFont = SoundFont::shared().file();
    MidiRenderer own(MidiFile::parse(MidiSongs::midiFile(drums)), SoundFont::Lease(new Synthesizer(soundFont)), -1);
    MidiRenderer moved(MidiFile::parse(MidiSongs::midiFile(drums)), SoundFont::Lease(new Synthesizer(soundFont)), -1);
    const auto a = render(own, 0, 2, {0, true}, dir.filePath(QStringLiteral("a.wav")));
    const auto b = render(moved, 0, 2, {key, true}, dir.filePath(QStringLiteral("b.wav")));
    QVERIFY(a && b);
    QVERIFY(a->levelDb(0, 0, 2) > -60);
    // Sample for sample: a drum moved to another note is another drum.
    QCOMPARE(correlation(dir.filePath(QStringLiteral("a.wav")), dir.filePath(QStringLiteral("b.wav")), 0, 2.0), 1.0);
}

// Proves: with the guide melody off, its notes are gone and the rest plays
// on; turned on again, they are back.
void TestMidiSongs::guideMelodyOffAndOn()
{
    QTemporaryDir dir;
    MidiRenderer renderer = testRenderer();
    // The melody's first note, A4, from 4.0 to 4.45 s, over the low D.
    const auto on = render(renderer, 4.0, 0.4, {0, true}, dir.filePath(QStringLiteral("on.wav")));
    const auto off = render(renderer, 4.0, 0.4, {0, false}, dir.filePath(QStringLiteral("off.wav")));
    QVERIFY(on && off);
    const double melodyOn = on->toneDb(0, MidiSongs::MelodyHz, 0.05, 0.35);
    const double melodyOff = off->toneDb(0, MidiSongs::MelodyHz, 0.05, 0.35);
    QVERIFY2(melodyOn - melodyOff > 20, qPrintable(QStringLiteral("%1 dB, then %2 dB").arg(melodyOn).arg(melodyOff)));
    QVERIFY(std::abs(on->toneDb(0, MidiSongs::LowHz, 0.05, 0.35) - off->toneDb(0, MidiSongs::LowHz, 0.05, 0.35)) < 3);
}

// Proves: a seek into a held note sounds it at once, in the key set at the
// seek, rather than leaving silence until the next note starts.
void TestMidiSongs::seekSoundsTheHeldNote()
{
    QTemporaryDir dir;
    MidiRenderer renderer = testRenderer();
    const auto sound = render(renderer, 2.0, 0.5, {2, true}, dir.filePath(QStringLiteral("held.wav")));
    QVERIFY(sound);
    const double expected = MidiSongs::ToneHz * std::exp2(2 / 12.0);
    QVERIFY(sound->toneDb(0, expected, 0.1, 0.4) > -40);
    QVERIFY(std::abs(sound->pitchHz(0, expected, 0.1, 0.4) / expected - 1) < 0.005);
}

QTEST_GUILESS_MAIN(TestMidiSongs)
#include "tst_midi_songs.moc"
