#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Songs.list, the song catalogue that Cuelist writes and Cantora reads: one
// line per song, "name;path" and CR LF, in UTF-8 without a byte-order mark.
// The path is relative to the library folder, with "\" between folders on
// every system, so that one catalogue serves anywhere. The rules of that
// text live here, once, for the writer, the reader and the tests that feed
// them arbitrary bytes.
namespace Catalogue {

// ---- Writing

// Whether the catalogue can hold a file or folder name as it stands in a
// line. A line break would split the line, Ctrl+Z is where an append cuts
// the file, the reader takes "\" for a folder separator, and bytes that
// are not UTF-8 would be read as something else.
bool canHold(QByteArrayView name);

// Appends the line of the file name in the folder (".\VIDEO\sub", no "\"
// at its end), its line end included: the name, ";", the folder, "\" and
// the name again. Both must be names the catalogue can hold.
void appendLine(QByteArray &out, QByteArrayView folder, QByteArrayView name);

// ---- Reading

// The text of the file's bytes: the byte-order mark skipped, cut at the first
// U+0000, still in UTF-8 and viewing bytes. Raises EEncodingError when the
// bytes are not strict UTF-8.
QByteArrayView text(const QByteArray &bytes);

// The line that starts at pos, without its end (CR LF, CR or LF); pos moves
// past the end. False once the text is used up: a final line end starts no
// further line.
bool nextLine(QByteArrayView text, qsizetype &pos, QByteArrayView &line);

// The next non-empty ";"-separated field of the line from pos; false when
// none is left.
bool nextField(QByteArrayView line, qsizetype &pos, QByteArrayView &field);

// A name or field as text. Every leading U+FEFF is part of it: only the
// file's very start can hold a byte-order mark, and text() skips that one.
QString fieldText(QByteArrayView field);

} // namespace Catalogue
