#include "SongCatalogue.h"

#include "Errors.h"
#include "TListView.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The system's text for an error, without the trailing blanks and full stops
// that would clash with the full stop the error box appends.
QString systemErrorText(int err)
{
    QString text = QString::fromLocal8Bit(std::strerror(err));
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'.'))
        --end;
    text.truncate(end);
    return text;
}

[[noreturn]] void raiseCannotOpen(const QString &fileName, int err)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemErrorText(err)));
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// The whole file in one piece. POSIX has no deny-write share mode, so the
// read sharing of the format is the best the system offers here.
QByteArray readWholeFile(const QString &fileName)
{
    // Non-blocking, so that a pipe in the catalogue's place reads as empty
    // instead of holding the start-up until someone writes to it.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        raiseCannotOpen(fileName, errno);
    // Cuelist holds an exclusive lock while it appends a line: waiting for
    // it means a catalogue read during a rebuild ends on a whole line.
    ::flock(fd, LOCK_SH);
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        const int err = errno;
        ::close(fd);
        raiseCannotOpen(fileName, err);
    }
    // Sized once from the file, so that a large catalogue is not copied as
    // the buffer grows; a file that grows meanwhile is still read to its end.
    struct stat info;
    const qsizetype expected = ::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode)
                                   ? qsizetype(info.st_size) : 0;
    QByteArray bytes(expected + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        used += qsizetype(std::fread(bytes.data() + used, 1, size_t(bytes.size() - used), file.get()));
        if (used < bytes.size())
            break;
        bytes.resize(bytes.size() * 2);
    }
    // A folder opens but does not read (EISDIR): it is a file that cannot be opened.
    if (std::ferror(file.get()))
        raiseCannotOpen(fileName, errno);
    bytes.truncate(used);
    return bytes;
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
    const QByteArray bytes = readWholeFile(FileName);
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
