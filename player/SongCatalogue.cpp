#include "player/SongCatalogue.h"

#include "platform/Errors.h"
#include "platform/FileServices.h"
#include "platform/TListView.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Far beyond any library (ten million songs), and yet a bound: a file that
// never ends, or one grown huge by mistake, is refused before it is read.
constexpr qsizetype LargestCatalogue = qsizetype(1) << 30;

// The system's text for an error, without the trailing blanks and full stops
// that would clash with the full stop the error box appends.
QString trimmedErrorText(FileServices::SystemError err)
{
    QString text = FileServices::systemErrorText(err);
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'.'))
        --end;
    text.truncate(end);
    return text;
}

// Whether any of the eight bytes is CR or LF.
bool holdsLineEnd(const char *bytes)
{
    constexpr quint64 Ones = 0x0101010101010101u;
    constexpr quint64 Highs = 0x8080808080808080u;
    quint64 word;
    std::memcpy(&word, bytes, sizeof word);
    // Not zero exactly when some byte of x is zero.
    const auto hasZeroByte = [](quint64 x) { return (x - Ones) & ~x & Highs; };
    return (hasZeroByte(word ^ (Ones * '\r')) | hasZeroByte(word ^ (Ones * '\n'))) != 0;
}

[[noreturn]] void raiseCannotOpen(const QString &fileName, FileServices::SystemError err)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, trimmedErrorText(err)));
}

} // namespace

namespace Catalogue {

// The text of the catalogue: strict UTF-8, where one bad sequence fails the
// whole load, without its byte-order mark and cut at U+0000. It stays in
// UTF-8: only the fields are converted, which spares a copy of the file.
QByteArrayView text(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (!text.isValidUtf8())
        throw EEncodingError();
    // In UTF-8 a zero byte is U+0000 and nothing else.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// The next field of the line starting at pos: up to the next ";", empty
// fields skipped. Quote characters are ordinary text, since the names that
// the builder writes often hold apostrophes. ";" is ASCII, and UTF-8 never
// uses an ASCII byte inside another character.
bool nextField(QByteArrayView line, qsizetype &pos, QByteArrayView &field)
{
    while (pos < line.size()) {
        const qsizetype start = pos;
        const void *separator = std::memchr(line.data() + pos, ';', size_t(line.size() - pos));
        pos = separator ? static_cast<const char *>(separator) - line.data() : line.size();
        const qsizetype end = pos;
        if (pos < line.size())
            ++pos; // past the ";"
        if (end > start) {
            field = line.sliced(start, end - start);
            return true;
        }
    }
    return false;
}

// A field as text: a leading U+FEFF is part of the name.
QString fieldText(QByteArrayView field)
{
    return TListItems::textFromUtf8(field);
}

bool nextLine(QByteArrayView text, qsizetype &pos, QByteArrayView &line)
{
    const qsizetype size = text.size();
    if (pos >= size)
        return false;
    qsizetype end = pos;
    // Eight bytes at a time up to the word that holds the line's end: a
    // million-line catalogue spent more here than in checking its UTF-8.
    while (end + 8 <= size && !holdsLineEnd(text.data() + end))
        end += 8;
    while (end < size && text[end] != '\r' && text[end] != '\n')
        ++end;
    line = text.sliced(pos, end - pos);
    // CR LF is one line end; a lone CR or LF is one too.
    pos = end + 1;
    if (end < size && text[end] == '\r' && pos < size && text[pos] == '\n')
        ++pos;
    return true;
}

} // namespace Catalogue

namespace {

// Ends the batch update however the load ends, so the rows read before an
// error show like those of a complete load.
class BatchUpdate final
{
public:
    explicit BatchUpdate(TListItems &items)
        : m_items(items)
    {
        m_items.beginUpdate();
    }
    ~BatchUpdate() { m_items.endUpdate(); }
    BatchUpdate(const BatchUpdate &) = delete;
    BatchUpdate &operator=(const BatchUpdate &) = delete;

private:
    TListItems &m_items;
};

// The row views its fields in the file's text, which the list keeps.
// Cuelist's lines name each song twice, as the caption and at the end of
// the path: such a row views its caption there, and the text before the
// path can go when the list squeezes what it keeps.
void addRow(TListItems &items, QByteArrayView line)
{
    qsizetype pos = 0;
    QByteArrayView caption;
    if (!Catalogue::nextField(line, pos, caption)) {
        items.add();
        throw EListError(0);
    }
    QByteArrayView path;
    if (!Catalogue::nextField(line, pos, path)) {
        items.addText(caption);
        throw EListError(1);
    }
    if (path.endsWith(caption))
        items.addText(path.last(caption.size()), path);
    else
        items.addText(caption, path);
}

// How many lines the text has at most: one per LF, or per CR in a file
// without LF.
qsizetype lineEnds(QByteArrayView text)
{
    for (const char end : {'\n', '\r'}) {
        qsizetype count = 0;
        const char *at = text.data();
        const char *stop = at + text.size();
        while ((at = static_cast<const char *>(std::memchr(at, end, size_t(stop - at)))) != nullptr) {
            ++count;
            ++at;
        }
        if (count > 0)
            return count;
    }
    return 0;
}

} // namespace

void LoadSongList(TListView *ListView, const QString &FileName)
{
    // The whole file in one piece, read while Cuelist cannot append to it.
    QByteArray bytes;
    if (const FileServices::SystemError err = FileServices::readWholeFile(FileName, LargestCatalogue, bytes))
        raiseCannotOpen(FileName, err);
    const QByteArrayView text = Catalogue::text(bytes);

    TListItems &items = ListView->items();
    BatchUpdate update(items);
    items.clear();
    items.keepText(std::move(bytes)); // text still views it, now in the list
    // Room for every row at once.
    items.reserve(int(std::min<qsizetype>(lineEnds(text) + 1, std::numeric_limits<int>::max())));

    qsizetype pos = 0;
    QByteArrayView line;
    while (Catalogue::nextLine(text, pos, line))
        addRow(items, line);
    // About two fifths of the file are separators, line ends and the
    // captions that the paths repeat.
    items.squeezeKeptText();
}
