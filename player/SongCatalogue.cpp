#include "SongCatalogue.h"

#include "Errors.h"
#include "TListView.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringView>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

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
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(fileName).constData(), "rb"));
    if (!file)
        raiseCannotOpen(fileName, errno);
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        bytes.append(chunk, qsizetype(got));
        if (got < sizeof chunk)
            break;
    }
    // A folder opens but does not read (EISDIR): it is a file that cannot be opened.
    if (std::ferror(file.get()))
        raiseCannotOpen(fileName, errno);
    return bytes;
}

// Strict UTF-8: one bad sequence fails the whole text. Stateless makes a
// sequence cut off at the end count as bad too, and the mark is skipped by
// hand so that a second one stays text.
QString decodeCatalogue(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(view);
    if (decoder.hasError())
        throw EEncodingError();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// The next field of the line starting at pos: up to the next ";", empty
// fields skipped. Quote characters are ordinary text, since the names that
// the builder writes often hold apostrophes.
bool nextField(QStringView line, qsizetype &pos, QStringView &field)
{
    while (pos < line.size()) {
        const qsizetype start = pos;
        while (pos < line.size() && line[pos] != u';')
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

void addRow(TListItems &items, QStringView line)
{
    const int row = items.add();
    qsizetype pos = 0;
    QStringView field;
    if (!nextField(line, pos, field))
        throw EListError(0);
    items.setCaption(row, field.toString());
    if (!nextField(line, pos, field))
        throw EListError(1);
    items.addSubItem(row, field.toString());
}

} // namespace

void LoadSongList(TListView *ListView, const QString &FileName)
{
    const QString text = decodeCatalogue(readWholeFile(FileName));

    TListItems &items = ListView->items();
    BatchUpdate update(items);
    items.clear();

    const QStringView rest(text);
    const qsizetype size = rest.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && rest[end] != u'\r' && rest[end] != u'\n')
            ++end;
        addRow(items, rest.sliced(start, end - start));
        // CR LF is one line end; a lone CR or LF is one too.
        start = end + 1;
        if (end < size && rest[end] == u'\r' && start < size && rest[start] == u'\n')
            ++start;
    }
}
