#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class TListView;

// Fills the list view with one row per catalogue line: the song name as the
// caption, the song path as the first sub-item. Raises the file's errors;
// the rows loaded before a failing line stay in the list. Only a regular
// file of at most 1 GiB is read; anything else "cannot be opened".
void LoadSongList(TListView *ListView, const QString &FileName);

// The catalogue's text rules, apart from any list, for the reader and for
// tests that feed them arbitrary bytes.
namespace Catalogue {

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

// A field as text, a leading U+FEFF kept.
QString fieldText(QByteArrayView field);

} // namespace Catalogue
