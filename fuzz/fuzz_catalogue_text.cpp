// The catalogue's text rules on arbitrary bytes: the decoder, the line cutter
// and the field splitter must never crash, read out of bounds or loop, and
// what they return must keep their promises.
#include "Require.h"
#include "catalogue/CatalogueFormat.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArrayView text;
    try {
        text = Catalogue::text(bytes);
    } catch (const EEncodingError &) {
        // Only bytes that are not UTF-8 (after the mark) fail the load.
        const QByteArrayView rest = QByteArrayView(bytes).startsWith("\xEF\xBB\xBF")
                                        ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
        require(!rest.isValidUtf8());
        return 0;
    }
    // A view into the bytes, with no U+0000 left in it.
    require(text.isEmpty() || (text.data() >= bytes.constData()
                               && text.data() + text.size() <= bytes.constData() + bytes.size()));
    require(!text.contains('\0'));

    qsizetype pos = 0;
    qsizetype consumed = 0;
    QByteArrayView line;
    while (Catalogue::nextLine(text, pos, line)) {
        require(!line.contains('\r') && !line.contains('\n'));
        // Each line ends one or two bytes before the next begins.
        require(line.data() == text.data() + consumed);
        require(pos == consumed + line.size() + 1 || pos == consumed + line.size() + 2);
        consumed = pos;

        qsizetype at = 0;
        qsizetype fieldBytes = 0;
        QByteArrayView field;
        while (Catalogue::nextField(line, at, field)) {
            require(!field.isEmpty() && !field.contains(';'));
            require(field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size());
            fieldBytes += field.size();
            // Fields are whole UTF-8 and come back to the same bytes.
            require(Catalogue::fieldText(field).toUtf8() == field);
        }
        require(fieldBytes <= line.size());
        require(at == line.size());
    }
    return 0;
}
