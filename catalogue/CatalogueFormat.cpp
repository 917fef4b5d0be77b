#include "catalogue/CatalogueFormat.h"

#include "platform/Errors.h"

#include <cstring>

namespace {

constexpr QByteArrayView ByteOrderMark = "\xEF\xBB\xBF";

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

} // namespace

namespace Catalogue {

bool canHold(QByteArrayView name)
{
    for (const char c : name) {
        if (c == '\r' || c == '\n' || c == '\x1A' || c == '\\')
            return false;
    }
    return name.isValidUtf8();
}

void appendLine(QByteArray &out, QByteArrayView folder, QByteArrayView name)
{
    out += name;
    out += ';';
    out += folder;
    out += '\\';
    out += name;
    out += "\r\n";
}

// The text of the catalogue: strict UTF-8, where one bad sequence fails the
// whole load, without its byte-order mark and cut at U+0000. It stays in
// UTF-8: only the fields are converted, which spares a copy of the file.
QByteArrayView text(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (text.startsWith(ByteOrderMark))
        text = text.sliced(ByteOrderMark.size());
    if (!text.isValidUtf8())
        throw EEncodingError();
    // In UTF-8 a zero byte is U+0000 and nothing else.
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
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

// Up to the next ";", empty fields skipped. Quote characters are ordinary
// text, since the names that the builder writes often hold apostrophes.
// ";" is ASCII, and UTF-8 never uses an ASCII byte inside another character.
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

QString fieldText(QByteArrayView field)
{
    // QString::fromUtf8 would take a leading U+FEFF for a byte-order mark
    // and drop it; here every one of them belongs to the text.
    QString marks;
    while (field.startsWith(ByteOrderMark)) {
        marks += QChar(0xFEFF);
        field = field.sliced(ByteOrderMark.size());
    }
    return marks + QString::fromUtf8(field);
}

} // namespace Catalogue
