#include "catalogue/CatalogueReader.h"

#include "catalogue/CatalogueFormat.h"
#include "catalogue/SongList.h"
#include "platform/Errors.h"
#include "platform/FileServices.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace Catalogue {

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

// The row views its fields in the file's text, which the rows keep.
// Cuelist's lines name each song twice, as the caption and at the end of
// the path: such a row views its caption there, and the text before the
// path can go when the rows squeeze what they keep.
void addRow(SongRows &rows, QByteArrayView line)
{
    qsizetype pos = 0;
    QByteArrayView caption;
    if (!nextField(line, pos, caption)) {
        rows.add();
        throw EListError(0);
    }
    QByteArrayView path;
    if (!nextField(line, pos, path)) {
        rows.addText(caption);
        throw EListError(1);
    }
    if (path.endsWith(caption))
        rows.addText(path.last(caption.size()), path);
    else
        rows.addText(caption, path);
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

void load(SongList &songs, const QString &fileName)
{
    // The whole file in one piece, read while Cuelist cannot append to it.
    QByteArray bytes;
    if (const FileServices::SystemError err = FileServices::readWholeFile(fileName, LargestCatalogue, bytes))
        raiseCannotOpen(fileName, err);
    const QByteArrayView text = Catalogue::text(bytes);

    songs.refill([&](SongRows &rows) {
        rows.keepText(std::move(bytes)); // text still views it, now in the rows
        // Room for every row at once.
        rows.reserve(int(std::min<qsizetype>(lineEnds(text) + 1, std::numeric_limits<int>::max())));
        qsizetype pos = 0;
        QByteArrayView line;
        while (nextLine(text, pos, line))
            addRow(rows, line);
        // About two fifths of the file are separators, line ends and the
        // captions that the paths repeat.
        rows.squeezeKeptText();
    });
}

} // namespace Catalogue
