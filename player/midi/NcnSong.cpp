#include "player/midi/NcnSong.h"

#include "player/midi/MidiFile.h"
#include "platform/ThaiText.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace NcnSong {

namespace {

const QString MidiFolder = QStringLiteral("Song");
const QString LyricsFolder = QStringLiteral("Lyrics");
const QString CursorFolder = QStringLiteral("Cursor");

// The entry of folder named name in any case, or empty: libraries come from
// systems where case does not matter.
QString entry(const QString &folder, const QString &name, QDir::Filters filter)
{
    const QString exact = folder + u'/' + name;
    if (filter == QDir::Files ? QFileInfo(exact).isFile() : QFileInfo(exact).isDir())
        return exact;
    const QStringList names = QDir(folder).entryList(filter | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + candidate;
    }
    return {};
}

// NAME.suffix beside the file, or in the sibling folder at the same place.
QString sibling(const QFileInfo &file, const QString &folderName, const QString &suffix)
{
    const QString name = file.completeBaseName() + u'.' + suffix;
    const QString beside = entry(file.absolutePath(), name, QDir::Files);
    if (!beside.isEmpty())
        return beside;
    const QString parent = QFileInfo(file.absolutePath()).absolutePath();
    const QString folder = entry(parent, folderName, QDir::Dirs);
    return folder.isEmpty() ? QString() : entry(folder, name, QDir::Files);
}

QStringList splitLines(const QString &text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    return unified.split(u'\n');
}

// The cursor's values, one for each letter of lines. Files differ in
// whether a line break has a value of its own: the count tells which.
QList<QList<quint16>> valuesPerLine(const QStringList &lines, const QByteArray &cursor)
{
    QList<quint16> values;
    for (qsizetype i = 0; i + 1 < cursor.size(); i += 2)
        values.append(quint16(quint8(cursor[i]) | quint8(cursor[i + 1]) << 8));
    qsizetype letters = 0;
    for (const QString &line : lines)
        letters += line.size();
    const bool breaksCount = values.size() >= letters + lines.size() - 1 && values.size() != letters;
    QList<QList<quint16>> perLine;
    qsizetype next = 0;
    for (const QString &line : lines) {
        perLine.append(values.mid(next, line.size()));
        next += line.size() + (breaksCount ? 1 : 0);
    }
    return perLine;
}

} // namespace

Files find(const QString &path)
{
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    const bool isMusic = suffix == u"mid" || suffix == u"midi" || suffix == u"kar";
    return {isMusic ? path : sibling(file, MidiFolder, QStringLiteral("mid")),
            sibling(file, LyricsFolder, QStringLiteral("lyr")), sibling(file, CursorFolder, QStringLiteral("cur"))};
}

qint64 cursorTick(quint16 value, int division)
{
    // SMPTE-timed files have no quarter notes; a 24th of a second stands in.
    const qint64 perQuarter = division > 0 ? division : -division;
    return qint64(value) * perQuarter / 24;
}

LyricTimeline read(const QByteArray &lyrics, const QByteArray &cursor, const MidiFile &midi)
{
    LyricTimeline timeline;
    QStringList lines = splitLines(ThaiText::decode(lyrics.left(MaxLyricsSize)));
    timeline.title = lines.value(0).trimmed();
    timeline.artist = lines.value(1).trimmed();
    lines = lines.mid(4);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();

    const MidiClock clock(midi);
    const double end = midi.events.isEmpty() ? 0.0 : clock.seconds(midi.events.constLast().tick);
    const QList<QList<quint16>> values = valuesPerLine(lines, cursor.left(MaxCursorSize));
    double last = 0;
    bool verse = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) {
            verse = true;
            continue;
        }
        LyricLine line;
        line.text = lines[i];
        line.verseStart = verse;
        verse = false;
        for (qsizetype k = 0; k < line.text.size(); ++k) {
            // A letter past the cursor's end waits for the song's end;
            // a value that goes back in time holds the one before it.
            const double at = k < values[i].size() ? clock.seconds(cursorTick(values[i][k], midi.division)) : end;
            last = std::max(last, at);
            line.times.append(last);
        }
        timeline.lines.append(line);
    }
    return timeline;
}

} // namespace NcnSong
