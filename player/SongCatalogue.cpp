#include "player/SongCatalogue.h"

#include "platform/Errors.h"
#include "platform/FileServices.h"
#include "platform/TListView.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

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
        while (pos < line.size() && line[pos] != ';')
            ++pos;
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

// A field as text. QString::fromUtf8 would drop a leading U+FEFF, which
// here is part of the name.
QString fieldText(QByteArrayView field)
{
    // Every leading mark is kept, not only the first.
    QString marks;
    while (field.startsWith("\xEF\xBB\xBF")) {
        marks += QChar(0xFEFF);
        field = field.sliced(3);
    }
    return marks + QString::fromUtf8(field);
}

bool nextLine(QByteArrayView text, qsizetype &pos, QByteArrayView &line)
{
    const qsizetype size = text.size();
    if (pos >= size)
        return false;
    qsizetype end = pos;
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

void addRow(TListItems &items, QByteArrayView line)
{
    const int row = items.add();
    qsizetype pos = 0;
    QByteArrayView field;
    if (!Catalogue::nextField(line, pos, field))
        throw EListError(0);
    items.setCaption(row, Catalogue::fieldText(field));
    if (!Catalogue::nextField(line, pos, field))
        throw EListError(1);
    items.addSubItem(row, Catalogue::fieldText(field));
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
    // Room for every row at once: a line per LF, or per CR in a file without LF.
    const qsizetype lineEnds = std::max(text.count('\n'), text.count('\r'));
    items.reserve(int(std::min<qsizetype>(lineEnds + 1, std::numeric_limits<int>::max())));

    qsizetype pos = 0;
    QByteArrayView line;
    while (Catalogue::nextLine(text, pos, line))
        addRow(items, line);
}
