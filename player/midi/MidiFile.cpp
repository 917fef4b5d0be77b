/*
 * Reads a MIDI file's bytes into one time-ordered list of events and converts between its ticks
 * and seconds. parse strips a RIFF wrapper, checks the header, lets readTrack append each track's
 * events to a shared list, then sorts that list. A MidiClock built from the sorted events gives
 * the tick at which the song is cut off, and callers build their own to place events in time.
 * Bytes keeps a failure flag, so a group of reads can be checked once at its end.
 */
#include "player/midi/MidiFile.h"

#include "platform/ThaiText.h"

#include <algorithm>
#include <cmath>

#include <QtEndian>

namespace {

// Reads big-endian numbers and variable-length quantities from a byte range
// that it never leaves; a read past the end fails and stays failed.
class Bytes
{
public:
    Bytes(const char *begin, const char *end) : m_at(begin), m_end(end) {}

    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at >= m_end; }
    qint64 left() const { return m_end - m_at; }

    quint32 number(int size)
    {
        // A short read moves to the end, so that loops on atEnd or left stop and each later read
        // of a byte or more fails too.
        if (left() < size) {
            m_failed = true;
            m_at = m_end;
            return 0;
        }
        quint32 value = 0;
        for (int i = 0; i < size; ++i)
            value = value << 8 | quint8(*m_at++);
        return value;
    }
    quint8 byte() { return quint8(number(1)); }
    quint8 peek() const { return atEnd() ? 0 : quint8(*m_at); }
    // At most four bytes, as the format allows.
    quint32 quantity()
    {
        // Seven bits a byte, highest first, with the top bit set on all but the last: 0x81 0x48
        // gives 1 << 7 | 0x48, which is 200. Past the end byte() returns 0, which ends the loop,
        // so callers must look at failed() and not at the value.
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            const quint8 b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        m_failed = true;
        return value;
    }
    QByteArray take(quint32 size)
    {
        if (size > left()) {
            m_failed = true;
            m_at = m_end;
            return {};
        }
        QByteArray out(m_at, qsizetype(size));
        m_at += size;
        return out;
    }
    const char *at() const { return m_at; }
    void skip(qint64 size) { m_at += std::min(size, left()); }

private:
    const char *m_at;
    const char *m_end;
    bool m_failed = false;
};

// The bytes of a MIDI file inside a RIFF "RMID" wrapper, or the bytes as
// they are.
QByteArray unwrapped(const QByteArray &bytes)
{
    if (!bytes.startsWith("RIFF") || bytes.mid(8, 4) != "RMID")
        return bytes;
    Bytes in(bytes.constData() + 12, bytes.constData() + bytes.size());
    while (in.left() >= 8) {
        const QByteArray id = in.take(4);
        const quint32 size = qFromLittleEndian<quint32>(in.take(4).constData());
        if (id == "data")
            return QByteArray(in.at(), qsizetype(std::min<qint64>(size, in.left())));
        // RIFF chunks are padded to an even length and the size leaves the pad out: a chunk of 5
        // bytes takes 6.
        in.skip(qint64(size) + (size & 1));
    }
    return {};
}

int dataBytes(quint8 status)
{
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// One track's events, until its end, a fault, or the bound on events.
void readTrack(Bytes in, int track, QList<MidiEvent> &out, QString &name)
{
    qint64 tick = 0;
    quint8 running = 0;
    // out is shared by all tracks, so the bound is on the whole file's events.
    while (!in.atEnd() && out.size() < MidiFile::MaxEvents) {
        const quint32 delta = in.quantity();
        if (in.failed())
            return;
        tick += delta;
        MidiEvent event;
        event.tick = tick;
        event.track = track;
        quint8 status = in.peek();
        if (status & 0x80) {
            in.byte();
        } else if (running) {
            // Running status: the byte just seen is already data, so it stays unread and the last
            // channel message's status applies again. After 0x90 60 100, a delta and then 62 100
            // is another note-on.
            status = running;
        } else {
            return;
        }
        event.status = status;
        if (status == 0xFF) {
            event.metaType = in.byte();
            event.data = in.take(in.quantity());
            if (in.failed())
                return;
            // End of track is not kept, so a silence before it adds nothing to the song's length.
            if (event.metaType == 0x2F)
                return;
            if (event.metaType == 0x03 && name.isEmpty())
                name = ThaiText::decode(event.data).trimmed();
        } else if (status == 0xF0 || status == 0xF7) {
            event.data = in.take(in.quantity());
            running = 0;
        } else if (status >= 0xF0) {
            // System common and real-time messages have no place in a file.
            return;
        } else {
            running = status;
            event.data1 = in.byte() & 0x7F;
            if (dataBytes(status) == 2)
                event.data2 = in.byte() & 0x7F;
        }
        if (in.failed())
            return;
        out.append(std::move(event));
    }
}

} // namespace

MidiFile MidiFile::parse(const QByteArray &file, bool *ok)
{
    if (ok)
        *ok = false;
    MidiFile midi;
    if (file.size() > MaxFileSize)
        return midi;
    const QByteArray bytes = unwrapped(file);
    Bytes in(bytes.constData(), bytes.constData() + bytes.size());
    if (in.take(4) != "MThd")
        return midi;
    const quint32 headerSize = in.number(4);
    if (in.failed() || headerSize < 6)
        return midi;
    Bytes header(in.at(), in.at() + std::min<qint64>(headerSize, in.left()));
    in.skip(headerSize);
    header.number(2);
    const int tracks = int(header.number(2));
    const quint32 division = header.number(2);
    if (header.failed() || division == 0)
        return midi;
    // SMPTE: the high byte is the negated frame rate and the low byte the ticks per frame. 0xE728
    // holds -25 and 40, so division becomes -1000, a thousand ticks a second.
    if (division & 0x8000) {
        const int fps = -qint8(division >> 8);
        const int perFrame = int(division & 0xFF);
        if (fps <= 0 || perFrame == 0)
            return midi;
        midi.division = -(fps == 29 ? 30 : fps) * perFrame;
    } else {
        midi.division = int(division);
    }

    QList<MidiEvent> events;
    while (in.left() >= 8 && midi.trackCount < tracks && events.size() < MaxEvents) {
        const QByteArray id = in.take(4);
        const quint32 size = in.number(4);
        const char *start = in.at();
        // A track that claims more bytes than remain is clipped, and its events up to the cut are
        // still read.
        const char *end = start + std::min<qint64>(size, in.left());
        in.skip(size);
        if (id != "MTrk")
            continue;
        QString name;
        readTrack(Bytes(start, end), midi.trackCount, events, name);
        midi.trackNames.append(name);
        ++midi.trackCount;
    }
    // Merged in time; at the same tick the earlier track and event first.
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent &a, const MidiEvent &b) { return a.tick < b.tick; });
    midi.events = std::move(events);
    // The clock needs the events in time order, so this comes after the sort; erasing everything
    // from the first late event on relies on it too.
    const MidiClock clock(midi);
    const qint64 lastTick = clock.tick(MaxSeconds);
    const auto beyond = std::find_if(midi.events.cbegin(), midi.events.cend(),
                                     [lastTick](const MidiEvent &event) { return event.tick > lastTick; });
    midi.events.erase(beyond, midi.events.cend());
    if (ok)
        *ok = true;
    return midi;
}

MidiClock::MidiClock(const MidiFile &file)
{
    if (file.division < 0) {
        // SMPTE timing: ticks are fixed fractions of a second, whatever the tempo.
        m_changes.append({0, 0.0, 1.0 / -file.division});
        return;
    }
    const double perQuarter = file.division;
    // Until a tempo event a quarter lasts half a second. This entry also gives the lookups a
    // change at or before every tick from 0 on.
    m_changes.append({0, 0.0, 0.5 / perQuarter});
    for (const MidiEvent &event : file.events) {
        if (!event.isMeta() || event.metaType != 0x51 || event.data.size() < 3)
            continue;
        const quint32 micros = quint8(event.data[0]) << 16 | quint8(event.data[1]) << 8 | quint8(event.data[2]);
        // A tempo of zero would make secondsPerTick 0, by which tick() divides.
        if (micros == 0)
            continue;
        const Change &last = m_changes.constLast();
        // The seconds build up from change to change. With division 480, a tempo of 600000
        // microseconds at tick 960 is placed at 960 * 0.5 / 480 = 1.0 s and then runs at 0.00125 s
        // a tick, so tick 1440 falls at 1.6 s.
        const double at = last.seconds + double(event.tick - last.tick) * last.secondsPerTick;
        const Change change{event.tick, at, micros / 1e6 / perQuarter};
        // At one tick the later event wins; replacing keeps the ticks in m_changes strictly rising
        // for the binary searches.
        if (last.tick == event.tick)
            m_changes.last() = {last.tick, last.seconds, change.secondsPerTick};
        else
            m_changes.append(change);
    }
}

double MidiClock::seconds(qint64 tick) const
{
    // This finds the first change after the tick, so the one before it is in force. tick must not
    // be negative, or there would be none before.
    auto after = std::upper_bound(m_changes.cbegin(), m_changes.cend(), tick,
                                  [](qint64 t, const Change &change) { return t < change.tick; });
    const Change &change = *std::prev(after);
    return change.seconds + double(tick - change.tick) * change.secondsPerTick;
}

qint64 MidiClock::tick(double seconds) const
{
    auto after = std::upper_bound(m_changes.cbegin(), m_changes.cend(), seconds,
                                  [](double s, const Change &change) { return s < change.seconds; });
    const Change &change = after == m_changes.cbegin() ? m_changes.constFirst() : *std::prev(after);
    const double ticks = (seconds - change.seconds) / change.secondsPerTick;
    // Rounded down to the last tick begun by then; the cap keeps the conversion to qint64 in
    // range.
    return change.tick + qint64(std::floor(std::min(ticks, 1e15)));
}
