/*
 * Turns bytes into text by trying the surest sign first: a byte-order mark settles the encoding,
 * then error-free UTF-8 is taken, and the single-byte table, which accepts any input, comes last.
 * No state outlives a call.
 */
#include "platform/ThaiText.h"

#include <QStringDecoder>

namespace ThaiText {

namespace {

// Windows-874's letters in 0x80..0x9F; zero where it has none.
constexpr char16_t Windows874High[32] = {
    0x20AC, 0, 0, 0, 0, 0x2026, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0, 0, 0, 0, 0, 0, 0, 0,
};

char16_t letter(quint8 byte)
{
    if (byte < 0x80)
        return byte;
    if (byte < 0xA0)
        return Windows874High[byte - 0x80] ? Windows874High[byte - 0x80] : char16_t(0xFFFD);
    if (byte == 0xA0)
        return 0x00A0;
    // TIS-620 maps 0xA1..0xFB onto U+0E01..U+0E5B, with holes at 0xDB..0xDE.
    if ((byte >= 0xDB && byte <= 0xDE) || byte > 0xFB)
        return 0xFFFD;
    // 0xA1 gives 0x0E00 + 1 = U+0E01, and 0xFB gives U+0E5B.
    return char16_t(0x0E00 + (byte - 0xA0));
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

QString decodeTis620(const QByteArray &bytes)
{
    // The units start uninitialised, so the loop must write each one.
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(letter(quint8(bytes[i])));
    return text;
}

QString decode(const QByteArray &bytes)
{
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, view.sliced(3));
    if (view.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, view.sliced(2));
    // Stateless also makes a sequence cut off at the end an error, which sends such bytes on to
    // TIS-620.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode() is lazy: converting its result to QString does the work, so this must precede
    // hasError().
    const QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return decodeTis620(bytes);
}

} // namespace ThaiText
