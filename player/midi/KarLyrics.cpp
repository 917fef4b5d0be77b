/*
 * Turns the text or lyric events of a parsed MIDI file into timed lines of song words. read first
 * settles which event type and which track carry the words, then gathers their raw bytes with
 * times from MidiClock. Decoding waits until all are collected, since the encoding is judged on
 * the whole text. The decoded pieces are then joined into lines, with one time per letter. For
 * those times never to decrease, the events must be in time order, as MidiFile::parse leaves them.
 */
#include "player/midi/KarLyrics.h"

#include "player/midi/MidiFile.h"
#include "platform/ThaiText.h"

#include <QHash>

#include <algorithm>

namespace KarLyrics {

namespace {

constexpr quint8 TextEvent = 0x01;
constexpr quint8 LyricEvent = 0x05;

struct Syllable {
    double at = 0;
    QByteArray bytes;
};

bool isSoftKaraoke(const MidiFile &file)
{
    return std::any_of(file.events.cbegin(), file.events.cend(), [](const MidiEvent &event) {
        return event.isMeta() && event.metaType == TextEvent &&
               (event.data.startsWith("@K") || event.data.startsWith("@T"));
    });
}

// The track holding the most events of that type that are not "@" lines.
int wordsTrack(const MidiFile &file, quint8 type)
{
    QHash<int, int> counts;
    for (const MidiEvent &event : file.events) {
        if (event.isMeta() && event.metaType == type && !event.data.startsWith('@'))
            ++counts[event.track];
    }
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // QHash has no fixed order, so a tie is settled by the lower track number: with 40 events
        // each on tracks 2 and 5, the answer is 2 on every run.
        if (best < 0 || it.value() > counts.value(best) || (it.value() == counts.value(best) && it.key() < best))
            best = it.key();
    }
    return best;
}

} // namespace

LyricTimeline read(const MidiFile &file)
{
    LyricTimeline timeline;
    const bool softKaraoke = isSoftKaraoke(file);
    quint8 type = softKaraoke ? TextEvent : LyricEvent;
    int track = wordsTrack(file, type);
    // Without lyric events, plain text events are tried. If there are none either, track stays -1,
    // which no event matches, so no words are gathered.
    if (track < 0 && !softKaraoke) {
        type = TextEvent;
        track = wordsTrack(file, type);
    }

    const MidiClock clock(file);
    QList<Syllable> syllables;
    QList<QByteArray> titles;
    QByteArray all;
    for (const MidiEvent &event : file.events) {
        if (!event.isMeta() || event.metaType != type)
            continue;
        // Titles are taken from any track, so this comes before the track test: the first becomes
        // the title and the second the artist.
        if (event.data.startsWith("@T")) {
            titles.append(event.data.mid(2).trimmed());
            continue;
        }
        if (event.track != track || event.data.startsWith('@'))
            continue;
        syllables.append({clock.seconds(event.tick), event.data});
        all += event.data;
    }
    // One decision for the whole song: its text is one encoding.
    const bool utf8 = ThaiText::decode(all) != ThaiText::decodeTis620(all) || all.isEmpty();
    auto text = [utf8](const QByteArray &bytes) {
        return utf8 ? ThaiText::decode(bytes) : ThaiText::decodeTis620(bytes);
    };
    if (!titles.isEmpty())
        timeline.title = text(titles.value(0));
    if (titles.size() > 1)
        timeline.artist = text(titles.value(1));

    auto newLine = [&timeline](bool verse) {
        // An empty last line is reused, so a line end followed by a line start makes one break:
        // after "la\r", a piece "\mi" just marks the waiting line as a verse start.
        if (!timeline.lines.isEmpty() && timeline.lines.constLast().text.isEmpty()) {
            timeline.lines.last().verseStart |= verse;
            return;
        }
        LyricLine line;
        line.verseStart = verse || timeline.lines.isEmpty();
        timeline.lines.append(line);
    };
    for (qsizetype i = 0; i < syllables.size(); ++i) {
        QString piece = text(syllables[i].bytes);
        // A syllable's letters share its time: the sweep crosses them
        // together until the next syllable.
        const double start = syllables[i].at;
        if (piece.startsWith(u'\\') || piece.startsWith(u'/')) {
            newLine(piece.startsWith(u'\\'));
            piece.remove(0, 1);
        }
        // Lyric events end their lines with a line break instead.
        const bool endsLine = piece.endsWith(u'\r') || piece.endsWith(u'\n');
        piece.remove(u'\r');
        piece.remove(u'\n');
        if (timeline.lines.isEmpty())
            newLine(true);
        LyricLine &line = timeline.lines.last();
        for (qsizetype k = 0; k < piece.size(); ++k) {
            line.text.append(piece[k]);
            line.times.append(start);
        }
        if (endsLine)
            newLine(false);
    }
    // A line break at the very end leaves an empty line behind.
    while (!timeline.lines.isEmpty() && timeline.lines.constLast().text.isEmpty())
        timeline.lines.removeLast();
    return timeline;
}

} // namespace KarLyrics
