/*
 * Builds CD+G packets and zip archives byte by byte in memory, and leaves sound, video and
 * deflated archives to ffmpeg and the zip program. The functions that run a tool make the target's
 * folder before they start it, since the tool is handed a finished path. Those that need
 * intermediate files keep them in a QTemporaryDir, which is removed when the function returns, on
 * failure too. Errors come back as false with a text for the caller, passed on from the media
 * maker or set through one small helper.
 */
#include "KaraokeMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <cmath>

namespace KaraokeMedia {

namespace {

// Also the length of the cycle in graphics(): the picture is sent anew after this many packets.
constexpr int PacketsPerSecond = 300;
constexpr int PacketSize = 24;
constexpr char Graphics = 0x09;
constexpr char MemoryPreset = 1;
constexpr char BorderPreset = 2;
// Loads entries 0 to 7 of the colour table, two bytes each, which fills a packet's 16 data bytes
// exactly.
constexpr char ColoursLow = 30;

// Rounds an 8-bit channel to the nearest of 16 levels, which lie 17 apart: 127 gives 7, 128 gives
// 8 and 255 gives 15.
int fourBits(int channel)
{
    return (channel + 8) / 17;
}

// The data starts at byte 4, after the command, the instruction and two parity bytes; the last
// four bytes are parity as well. All parity stays zero, and data past 16 bytes is dropped.
QByteArray packet(char instruction, const QByteArray &data)
{
    QByteArray bytes(PacketSize, '\0');
    bytes[0] = Graphics;
    bytes[1] = instruction;
    for (qsizetype i = 0; i < data.size() && i < 16; ++i)
        bytes[4 + i] = data[i];
    return bytes;
}

// Returns false, so that a caller can set the text and leave in one statement. A null error just
// drops the text.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The checksum that zip headers carry for each entry, taken a byte at a time through a table.
// Empty input gives 0, as the two inversions cancel out.
quint32 crc32(const QByteArray &bytes)
{
    // Filled on the first call and kept for later ones.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            // One step for each bit, lowest first, which is why the polynomial stands here in its
            // bit-reversed form.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Low byte first, as zip stores its numbers: 0x0800 becomes 00 08. Bits above the sixteenth are
// lost.
void put16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

QByteArray graphics(const QColor &colour, double seconds)
{
    // Index 0 black, index 1 the colour: RRRRGG in the first byte's low six
    // bits, GGBBBB in the second's.
    const int r = fourBits(colour.red()), g = fourBits(colour.green()), b = fourBits(colour.blue());
    // Eight entries of two bytes. Entry 1 lies in bytes 2 and 3; the others stay zero, which is
    // black.
    QByteArray table(16, '\0');
    // Green is split over both bytes. Levels 15, 9 and 3 give 0x3E (15 and green's upper bits 10)
    // and 0x13 (green's lower bits 01 and 3).
    table[2] = char((r << 2) | (g >> 2));
    table[3] = char(((g & 3) << 4) | b);
    // Colour index 1, then repeat count 0. The length is given because a plain C string would end
    // at the zero byte.
    const QByteArray fill{"\x01\x00", 2};

    QByteArray bytes;
    const int packets = int(std::lround(seconds * PacketsPerSecond));
    bytes.reserve(qsizetype(packets) * PacketSize);
    for (int i = 0; i < packets; ++i) {
        // A player that starts anywhere sees the whole picture within a second.
        switch (i % PacketsPerSecond) {
        // The colour table goes first, so that index 1 already has its colour when the border and
        // the screen are filled with it.
        case 0: bytes += packet(ColoursLow, table); break;
        case 1: bytes += packet(BorderPreset, fill); break;
        case 2: bytes += packet(MemoryPreset, fill); break;
        // Empty packets keep the time: packet n belongs to second n / 300, so leaving them out
        // would shorten the song.
        default: bytes += QByteArray(PacketSize, '\0'); break;
        }
    }
    return bytes;
}

// Uses the same rounding as graphics(), so the two agree for any input: a channel of 128 is stored
// as 8 and shown as 136.
QColor shownColour(const QColor &colour)
{
    return QColor(fourBits(colour.red()) * 17, fourBits(colour.green()) * 17, fourBits(colour.blue()) * 17);
}

bool makeSound(const QString &mp3Path, const TestMedia &media, QString *error)
{
    QTemporaryDir work;
    if (!work.isValid())
        return fail(error, QStringLiteral("cannot make a scratch folder"));
    TestMedia withMp3 = media;
    withMp3.pcmSound = false; // MP3 in .avi
    const QString avi = work.filePath(QStringLiteral("sound.avi"));
    if (!withMp3.make(avi, error))
        return false;
    if (!QDir().mkpath(QFileInfo(mp3Path).absolutePath()))
        return fail(error, QStringLiteral("cannot make the folder of %1").arg(mp3Path));
    // The MP3 stream is copied out of the .avi, not encoded a second time; -vn leaves the picture
    // behind.
    return runFfmpeg({QStringLiteral("-i"), avi, QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("copy"),
                      QStringLiteral("-f"), QStringLiteral("mp3"), mp3Path},
                     error);
}

bool makeToneAndChord(const QString &mp3Path, int sineHz, double seconds, QString *error)
{
    // Hz and amplitude: the low A, then A, C# and E with their octaves. No
    // two lie close together, so no beat moves the level.
    const QList<QPair<double, double>> partials = {
        {110.0, 0.8},
        {220.0, 1.0}, {440.0, 0.5}, {880.0, 0.25},
        {277.18, 1.0}, {554.37, 0.5}, {1108.73, 0.25},
        {329.63, 1.0}, {659.26, 0.5}, {1318.51, 0.25},
    };
    QStringList chord;
    // The factor 0.12 brings the sum to about 0.18 RMS, close to the left channel's 0.25 /
    // sqrt(2). The amplitudes add up to 6.05, so the peak cannot pass 0.73 and the chord never
    // clips.
    for (const auto &[hz, amplitude] : partials)
        chord << QStringLiteral("%1*sin(2*PI*%2*t)").arg(amplitude * 0.12).arg(hz);
    // In aevalsrc the "|" parts the left channel's expression from the right one's.
    const QString source = QStringLiteral("aevalsrc=exprs=0.25*sin(2*PI*%1*t)|%2:s=44100:d=%3:c=stereo")
                               .arg(sineHz)
                               .arg(chord.join(u'+'))
                               .arg(seconds);
    if (!QDir().mkpath(QFileInfo(mp3Path).absolutePath()))
        return fail(error, QStringLiteral("cannot make the folder of %1").arg(mp3Path));
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                      QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                      QStringLiteral("192k"), mp3Path},
                     error);
}

bool makeTicking(const QString &mp3Path, int hz, double seconds, QString *error)
{
    // gt() yields 0 or 1 and so switches the sine: at 3.02 s the remainder 0.02 mutes it, at 3.5 s
    // it sounds. The commas are escaped because ffmpeg would otherwise read them as the end of the
    // filter.
    const QString tone = QStringLiteral("0.25*sin(2*PI*%1*t)*gt(mod(t\\,1)\\,0.05)").arg(hz);
    const QString source =
        QStringLiteral("aevalsrc=exprs=%1|%1:s=48000:d=%2:c=stereo").arg(tone).arg(seconds);
    if (!QDir().mkpath(QFileInfo(mp3Path).absolutePath()))
        return fail(error, QStringLiteral("cannot make the folder of %1").arg(mp3Path));
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                      QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                      QStringLiteral("192k"), mp3Path},
                     error);
}

// Writes each entry's header and bytes, then the central directory, then the end record. Sizes and
// offsets have 32 bits and the entry count 16, so larger archives need zipFiles(). An empty list
// gives the 22-byte end record alone.
QByteArray zip(const QList<QPair<QByteArray, QByteArray>> &entries, bool plainNames)
{
    // Bit 11 declares the names to be UTF-8.
    const quint32 flags = plainNames ? 0 : 0x800;
    QByteArray out, directory;
    for (const auto &entry : entries) {
        // Named references, not a structured binding: clang 14 cannot
        // capture one in the lambda below.
        const QByteArray &name = entry.first;
        const QByteArray &bytes = entry.second;
        // Taken before the entry's header is appended, because the directory must point at that
        // header's first byte.
        const quint32 offset = quint32(out.size());
        const quint32 crc = crc32(bytes);
        // These fields stand in the same order in the local header and in the directory entry, so
        // one lambda writes both and they cannot differ.
        auto common = [&](QByteArray &to) {
            put16(to, 20);      // version needed
            put16(to, flags);   // flags
            put16(to, 0);       // stored
            put16(to, 0);       // time
            put16(to, 0x21);    // date: 1980-01-01
            put32(to, crc);
            // Compressed size, then real size: equal, since the bytes are stored as they are.
            put32(to, quint32(bytes.size()));
            put32(to, quint32(bytes.size()));
            put16(to, quint32(name.size()));
            put16(to, 0);       // extra
        };
        put32(out, 0x04034b50);
        common(out);
        out += name;
        out += bytes;

        put32(directory, 0x02014b50);
        put16(directory, 20); // made by
        common(directory);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += name;
    }
    // Must be read before the directory is appended; the end record gives this offset so that a
    // reader can find the directory.
    const quint32 directoryStart = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The entries on this disk, then in all; with a single disk the two are the same.
    put16(out, quint32(entries.size()));
    put16(out, quint32(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryStart);
    put16(out, 0);
    return out;
}

bool zipFiles(const QString &zipPath, const QList<ZipSource> &files, bool zip64, QString *error)
{
    QTemporaryDir work;
    if (!work.isValid())
        return fail(error, QStringLiteral("cannot make a scratch folder"));
    QStringList args{QStringLiteral("-q"), QStringLiteral("-X"), QStringLiteral("-1")};
    if (zip64)
        args << QStringLiteral("-fz");
    // Absolute, because zip runs with the scratch folder as its working directory.
    args << QFileInfo(zipPath).absoluteFilePath();
    for (const ZipSource &source : files) {
        QFile file(work.filePath(source.name));
        // A size in zeros is set after the bytes, by stretching the file. The file is closed at
        // the end of each turn, so its contents are on hand before zip starts.
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(source.bytes) != source.bytes.size() || (source.zeros > 0 && !file.resize(source.zeros)))
            return fail(error, QStringLiteral("cannot write %1").arg(file.fileName()));
        args << source.name;
    }
    if (!QDir().mkpath(QFileInfo(zipPath).absolutePath()))
        return fail(error, QStringLiteral("cannot make the folder of %1").arg(zipPath));
    // Given an existing archive, zip would add to it and keep its old entries.
    QFile::remove(zipPath);
    QProcess zip;
    zip.setWorkingDirectory(work.path());
    zip.start(QStringLiteral("zip"), args);
    if (!zip.waitForStarted(30000))
        return fail(error, QStringLiteral("cannot run zip: %1").arg(zip.errorString()));
    // The exit code means something only after a normal exit, so that is checked first.
    if (!zip.waitForFinished(300000) || zip.exitStatus() != QProcess::NormalExit || zip.exitCode() != 0)
        return fail(error, QStringLiteral("zip failed: %1").arg(QString::fromLocal8Bit(zip.readAllStandardError())));
    return true;
}

bool makeTwoTrackVideo(const QString &path, const TestMedia &first, const TestMedia &second,
                       const QString &secondTitle, QString *error)
{
    QTemporaryDir work;
    if (!work.isValid())
        return fail(error, QStringLiteral("cannot make a scratch folder"));
    const QString a = work.filePath(QStringLiteral("a.mp4")), b = work.filePath(QStringLiteral("b.mp4"));
    TestMedia firstAac = first, secondAac = second;
    // Set on copies, so the caller's media keep their own choice of sound.
    firstAac.pcmSound = secondAac.pcmSound = false;
    if (!firstAac.make(a, error) || !secondAac.make(b, error))
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(error, QStringLiteral("cannot make the folder of %1").arg(path));
    // The order of the maps sets the order of the tracks, and second's picture is left out. Tracks
    // count from 0, so s:a:1 titles the second audio track.
    return runFfmpeg({QStringLiteral("-i"), a, QStringLiteral("-i"), b, QStringLiteral("-map"), QStringLiteral("0:v"),
                      QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:a"),
                      QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata:s:a:1"),
                      QStringLiteral("title=") + secondTitle, path},
                     error);
}

// An existing file is emptied first. A short write counts as failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace KaraokeMedia
