/*
 * Turns a list of notes and texts into a MIDI file, and derives the NCN files and the .kar from
 * one test song. midiFile() collects events with absolute ticks in three lists, in whatever order
 * suits it, and track() sorts each list and encodes it with the time since the event before. The
 * lyrics, the cursor and the melody all walk lines() with a running index, and syllable n starts
 * at WordsStart + n * SyllableSeconds in each. A change to that walk must be made in all of them,
 * or words and notes drift apart.
 */
#include "MidiSongs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace MidiSongs {

namespace {

// An event at its absolute tick, its bytes without the time. The order settles ties at one tick: 0
// for names and tempo, 1 for programs and controllers, 2 for note offs and texts, 3 for note ons.
struct Timed {
    qint64 tick;
    int order;
    QByteArray bytes;
};

// MIDI's variable-length number: seven bits a byte, highest first, the top bit set on all but the
// last. The loop collects them lowest first, hence the reversal: 960 becomes 87 40. Zero still
// gives one byte.
void putQuantity(QByteArray &out, quint32 value)
{
    QByteArray reversed;
    reversed.append(char(value & 0x7F));
    while (value >>= 7)
        reversed.append(char(0x80 | (value & 0x7F)));
    std::reverse(reversed.begin(), reversed.end());
    out += reversed;
}

QByteArray track(QList<Timed> events)
{
    // Stable, so events with the same tick and order stay as they were appended; kar() needs this
    // to keep the title ahead of the artist.
    std::stable_sort(events.begin(), events.end(), [](const Timed &a, const Timed &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    QByteArray body;
    qint64 at = 0;
    for (const Timed &event : events) {
        // The sort keeps this difference from going negative, which the unsigned number could not
        // hold.
        putQuantity(body, quint32(event.tick - at));
        body += event.bytes;
        at = event.tick;
    }
    // The end-of-track event, which each track must close with. It counts towards the chunk's
    // size; the eight bytes of "MTrk" and the size itself do not.
    putQuantity(body, 0);
    body += QByteArray("\xFF\x2F\x00", 3);
    QByteArray chunk("MTrk");
    char size[4];
    qToBigEndian(quint32(body.size()), size);
    chunk.append(size, 4);
    return chunk + body;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

QByteArray meta(int type, const QByteArray &data)
{
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(type));
    putQuantity(out, quint32(data.size()));
    return out + data;
}

// Thai letters move from U+0E01..U+0E5B to A1..FB, one byte each. Any other character keeps just
// its low byte, so the rest of the text has to be ASCII.
QByteArray tis620(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        out.append(u >= 0x0E01 && u <= 0x0E5B ? char(u - 0x0E00 + 0xA0) : char(u));
    }
    return out;
}

// Each seven notes climb an octave: index 0 is key 69, index 7 is 81, and the test song's last,
// index 11, is 88.
int melodyKey(int index)
{
    // A major from A4, then on up.
    static const int steps[] = {0, 2, 4, 5, 7, 9, 11};
    return 69 + 12 * (index / 7) + steps[index % 7];
}

} // namespace

QByteArray midiFile(const Song &song)
{
    // 480 ticks at 120 beats a minute make 960 a second, so the words at 4 s start at tick 3840.
    const double ticksPerSecond = song.division * song.beatsPerMinute / 60.0;
    auto tick = [ticksPerSecond](double seconds) { return qint64(std::llround(seconds * ticksPerSecond)); };
    QList<Timed> tempo, melody, others;
    // Microseconds a quarter note, sent as three bytes: 120 beats a minute give 500000, or 07 A1
    // 20.
    const quint32 micros = quint32(60'000'000 / song.beatsPerMinute);
    tempo.append({0, 0, meta(0x51, bytes({int(micros >> 16), int(micros >> 8 & 0xFF), int(micros & 0xFF)}))});
    melody.append({0, 0, meta(0x03, song.melodyTrackName.toUtf8())});
    others.append({0, 0, meta(0x03, QByteArray("Band"))});
    for (const auto &[channel, program] : song.programs) {
        auto &to = channel == 0 ? melody : others;
        to.append({0, 1, bytes({0xC0 | channel, program})});
    }
    for (const Controller &controller : song.controllers) {
        auto &to = controller.channel == 0 ? melody : others;
        to.append({0, 1, bytes({0xB0 | controller.channel, controller.number, controller.value})});
    }
    for (const Note &note : song.notes) {
        auto &to = note.channel == 0 ? melody : others;
        // Offs before ons at the same tick, so that a repeated note sounds again.
        to.append({tick(note.start), 3, bytes({0x90 | note.channel, note.key, note.velocity})});
        to.append({tick(note.start + note.length), 2, bytes({0x80 | note.channel, note.key, 0})});
    }
    // Order 2 puts a syllable's text ahead of the note that starts at the same tick.
    for (const Text &text : song.texts)
        (text.track == 1 ? melody : others).append({tick(text.at), 2, meta(text.type, text.bytes)});

    QByteArray file("MThd");
    // Six bytes of header data: format 1, three tracks, and the division that follows, high byte
    // first. The track count must match the chunks appended below.
    file += QByteArray("\x00\x00\x00\x06\x00\x01\x00\x03", 8);
    file.append(char(song.division >> 8));
    file.append(char(song.division & 0xFF));
    return file + track(tempo) + track(melody) + track(others);
}

QString title()
{
    return QStringLiteral("เพลงทดสอบ");
}

QString artist()
{
    return QStringLiteral("Cantora");
}

QList<QStringList> lines()
{
    // Letters with marks above (ที่ นี่ มี ฟ้า) and below (ดู) their letters.
    return {{QStringLiteral("ที่"), QStringLiteral("นี่"), QStringLiteral("มี"), QStringLiteral("ดาว")},
            {QStringLiteral("ฟ้า"), QStringLiteral("ใส"), QStringLiteral("ดู"), QStringLiteral("ดี")},
            {QStringLiteral("กิน"), QStringLiteral("ข้าว"), QStringLiteral("กัน"), QStringLiteral("นะ")}};
}

Song testSong()
{
    Song song;
    song.programs = {{0, 79}, {1, 79}, {9, 0}};
    song.notes.append({0.0, ToneEnd, 1, 57, 100});
    int index = 0;
    for (const QStringList &line : lines()) {
        // A note fills nine tenths of its syllable, 0.45 s of 0.5, which leaves a gap before the
        // next one.
        for (qsizetype i = 0; i < line.size(); ++i, ++index)
            song.notes.append({WordsStart + index * SyllableSeconds, SyllableSeconds * 0.9, 0, melodyKey(index), 100});
    }
    // The index has counted twelve syllables by now, so the words end at 10 s; the low D and the
    // hi-hat stop there too.
    const double end = WordsStart + index * SyllableSeconds;
    song.notes.append({WordsStart, end - WordsStart, 1, 50, 90});
    for (double beat = WordsStart; beat < end; beat += 0.5)
        song.notes.append({beat, 0.1, 9, 42, 80});
    return song;
}

// The first syllable, at 4 s, gives 192 and the next 216. Sixteen bits last for about 1365
// seconds.
quint16 cursorAt(double seconds)
{
    // 24 a quarter note, at two quarter notes a second.
    return quint16(std::lround(seconds * 48));
}

QByteArray ncnMidi()
{
    return midiFile(testSong());
}

// Four head lines, then the words. The syllables of a line are joined without spaces, so their
// bounds show only in the cursor's values.
QByteArray ncnLyrics()
{
    QString text = title() + QStringLiteral("\r\n") + artist() + QStringLiteral("\r\nC\r\n----------\r\n");
    for (const QStringList &line : lines())
        text += line.join(QString()) + QStringLiteral("\r\n");
    return tis620(text);
}

QByteArray ncnCursor()
{
    QByteArray out;
    int index = 0;
    for (const QStringList &line : lines()) {
        for (const QString &syllable : line) {
            const quint16 value = cursorAt(WordsStart + index++ * SyllableSeconds);
            // One value, low byte first, for each character, vowel and tone marks included, to
            // match the one byte that tis620() writes for it. The first syllable has three
            // characters, so C0 00 comes three times. Line ends get no value.
            for (qsizetype k = 0; k < syllable.size(); ++k) {
                out.append(char(value & 0xFF));
                out.append(char(value >> 8));
            }
        }
    }
    return out;
}

QByteArray kar()
{
    Song song = testSong();
    song.texts.append({0, 1, "@KMIDI KARAOKE FILE", 2});
    song.texts.append({0, 1, "@T" + tis620(title()), 2});
    song.texts.append({0, 1, "@T" + tis620(artist()), 2});
    int index = 0;
    for (qsizetype l = 0; l < lines().size(); ++l) {
        const QStringList line = lines()[l];
        for (qsizetype i = 0; i < line.size(); ++i, ++index) {
            // In a .kar text "\" opens a new screen and "/" a new line; the other syllables carry
            // on the line without a mark.
            const QByteArray start = i > 0 ? QByteArray() : l == 0 ? QByteArray("\\") : QByteArray("/");
            song.texts.append({WordsStart + index * SyllableSeconds, 1, start + tis620(line[i]), 2});
        }
    }
    return midiFile(song);
}

// A file that cannot be written whole is left out of the result and the rest are still tried, so a
// caller can tell a failure by fewer than four paths.
QStringList writeSongs(const QString &video)
{
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("NCN/Song/TEST0001.mid"), ncnMidi()},
        {QStringLiteral("NCN/Lyrics/TEST0001.lyr"), ncnLyrics()},
        {QStringLiteral("NCN/Cursor/TEST0001.cur"), ncnCursor()},
        {QStringLiteral("Thai MIDI.kar"), kar()},
    };
    QStringList written;
    for (const auto &[name, bytes] : files) {
        const QString path = video + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            written.append(name);
    }
    return written;
}

} // namespace MidiSongs
