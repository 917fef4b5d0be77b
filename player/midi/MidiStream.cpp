/*
 * Serves a MIDI song to mpv as a read-only stream holding a WAV file: a header, then samples
 * rendered as they are asked for. openFn finds and parses the song, takes a synthesiser and hands
 * mpv a Stream as the cookie, which readFn, seekFn and sizeFn work on until closeFn deletes it.
 * Reads copy from the header or the last block, and renderBlock makes a new block when the offset
 * lies outside both. The key and melody settings come from the shared Controls whenever the
 * renderer seeks.
 */
#include "player/midi/MidiStream.h"

#include "player/midi/GuideMelody.h"
#include "player/midi/MidiAddress.h"
#include "player/midi/NcnSong.h"
#include "player/midi/SongLyrics.h"

#include <QtEndian>

#include <mpv/stream_cb.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace MidiStream {

namespace {

constexpr qint64 HeaderSize = 44;
constexpr int FrameBytes = 4;

struct Stream {
    QByteArray header;
    MidiRenderer renderer;
    qint64 offset = 0;
    // The last block rendered, and the stream offset where it starts.
    std::vector<qint16> block;
    qint64 blockAt = 0;

    qint64 size() const { return HeaderSize + renderer.frames() * FrameBytes; }
    qint64 blockBytes() const { return qint64(block.size()) * 2; }
};

// Renders the block that holds the stream's offset, from the renderer's
// place if it is there, else from a seek.
bool renderBlock(Stream &stream, qint64 wanted)
{
    // Rounded down to a whole frame, so an offset inside a frame still finds its bytes: at offset
    // 51, frame is 1, the block starts at 48 and reading begins 3 bytes in.
    const qint64 frame = (stream.offset - HeaderSize) / FrameBytes;
    if (frame != stream.renderer.position())
        stream.renderer.seek(frame, controls().playback());
    // The extra frame covers the part lost to that rounding: 100 bytes wanted asks for 26 frames.
    // A block is at most 32 KiB, and readFn comes back for the rest.
    const qint64 frames = std::clamp<qint64>(wanted / FrameBytes + 1, 1, 8192);
    stream.block.resize(size_t(frames * 2));
    const qint64 rendered = stream.renderer.render(stream.block.data(), frames);
    stream.block.resize(size_t(rendered * 2));
    stream.blockAt = HeaderSize + frame * FrameBytes;
    return rendered > 0;
}

int64_t readFn(void *cookie, char *out, uint64_t size)
{
    Stream &stream = *static_cast<Stream *>(cookie);
    // Limited to what is left of the stream, so at the end the answer is 0, which mpv takes as the
    // end of the file.
    qint64 wanted = qint64(std::min<uint64_t>(size, uint64_t(stream.size() - std::min(stream.size(), stream.offset))));
    qint64 given = 0;
    while (wanted > 0) {
        const char *from = nullptr;
        qint64 available = 0;
        if (stream.offset < HeaderSize) {
            from = stream.header.constData() + stream.offset;
            available = HeaderSize - stream.offset;
        } else if (stream.offset >= stream.blockAt && stream.offset < stream.blockAt + stream.blockBytes()) {
            from = reinterpret_cast<const char *>(stream.block.data()) + (stream.offset - stream.blockAt);
            available = stream.blockAt + stream.blockBytes() - stream.offset;
        } else if (!renderBlock(stream, wanted)) {
            break;
        } else {
            continue;
        }
        const qint64 n = std::min(wanted, available);
        std::memcpy(out + given, from, size_t(n));
        given += n;
        wanted -= n;
        stream.offset += n;
    }
    return given;
}

int64_t seekFn(void *cookie, int64_t offset)
{
    auto *stream = static_cast<Stream *>(cookie);
    if (offset < 0 || offset > stream->size())
        return MPV_ERROR_GENERIC;
    stream->offset = offset;
    // A seek into the sound starts it afresh there, with the key and
    // melody as they are now: nothing rendered before is used again.
    stream->block.clear();
    // Needed here because renderBlock seeks only when the position differs: a seek to where the
    // renderer already stands would otherwise go on with the old settings.
    if (offset >= HeaderSize)
        stream->renderer.seek((offset - HeaderSize) / FrameBytes, controls().playback());
    return offset;
}

int64_t sizeFn(void *cookie)
{
    return static_cast<Stream *>(cookie)->size();
}

void closeFn(void *cookie)
{
    delete static_cast<Stream *>(cookie);
}

int openFn(void *, char *uri, mpv_stream_cb_info *info)
{
    // mpv calls this from C, which no exception may cross.
    try {
        const QString path = MidiAddress::pathOf(QString::fromUtf8(uri));
        const NcnSong::Files files = NcnSong::find(path);
        bool ok = false;
        const MidiFile midi = MidiFile::parse(SongLyrics::readFile(files.midi, MidiFile::MaxFileSize), &ok);
        if (!ok || midi.events.isEmpty())
            return MPV_ERROR_LOADING_FAILED;
        SoundFont::Lease synthesizer = SoundFont::shared().take();
        if (!synthesizer)
            return MPV_ERROR_LOADING_FAILED;
        const int melody = GuideMelody::channel(midi, SongLyrics::forPath(path));
        controls().hasMelody = melody >= 0;
        auto *stream = new Stream{QByteArray(), MidiRenderer(midi, std::move(synthesizer), melody), 0, {}, 0};
        stream->header = wavHeader(stream->renderer.frames());
        // The renderer already stands at frame 0, so the first block would not seek; without this
        // the synthesiser would get no reset and the song would ignore the current settings.
        stream->renderer.seek(0, controls().playback());
        info->cookie = stream;
        info->read_fn = readFn;
        info->seek_fn = seekFn;
        info->size_fn = sizeFn;
        info->close_fn = closeFn;
        return 0;
    } catch (...) {
        // Out of memory, at worst: the song is passed over like bad media.
        return MPV_ERROR_LOADING_FAILED;
    }
}

void put32(QByteArray &bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void put16(QByteArray &bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

} // namespace

void registerOn(mpv_handle *mpv)
{
    mpv_stream_cb_add_ro(mpv, MidiAddress::Scheme, nullptr, openFn);
}

Controls &controls()
{
    // mpv runs the stream's functions on threads of its own, so what they share with the player
    // here has to be atomic.
    static Controls shared;
    return shared;
}

QByteArray wavHeader(qint64 frames)
{
    const auto data = quint32(frames * FrameBytes);
    QByteArray header;
    header.append("RIFF");
    // The RIFF size leaves out the first 8 bytes, so it is 44 - 8 = 36 plus the samples: ten
    // frames give 40 bytes of data and 76 here. All that is appended must come to HeaderSize, as
    // readFn counts on it.
    put32(header, 36 + data);
    header.append("WAVEfmt ");
    put32(header, 16);
    put16(header, 1);
    put16(header, 2);
    put32(header, Synthesizer::SampleRate);
    put32(header, Synthesizer::SampleRate * FrameBytes);
    put16(header, FrameBytes);
    put16(header, 16);
    header.append("data");
    put32(header, data);
    return header;
}

} // namespace MidiStream
