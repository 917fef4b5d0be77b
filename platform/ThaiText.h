#pragma once

#include <QByteArray>
#include <QString>

// Text from Thai karaoke files: UTF-8 or UTF-16 with a byte-order mark,
// UTF-8 without one when it is valid, and otherwise TIS-620 with the
// Windows-874 additions. A byte that no encoding gives a letter becomes
// U+FFFD, so that each byte still holds its place.
namespace ThaiText {

QString decode(const QByteArray &bytes);
// The single-byte decoding alone: one UTF-16 unit for each byte.
QString decodeTis620(const QByteArray &bytes);

} // namespace ThaiText
