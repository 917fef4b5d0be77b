#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The catalogue's format, written out for the tests from its definition and
// never through the programs' own writer, so that the tests have something
// of their own to compare with. Songs.list holds one line per song file:
// the caption, ";", and the song path, which is ".\VIDEO\" followed by the
// folders below VIDEO and the file name, joined by "\" on every system. A
// rebuild gives each file its name as caption. Each line is UTF-8 and ends
// with CR LF; the file has no byte-order mark.
namespace CatalogueLines {

// The song path of a file below VIDEO, given with "/" ("pop/x.avi" gives
// ".\VIDEO\pop\x.avi").
QString songPath(const QString &pathBelowVideo);
// The line of a file below VIDEO, with this caption.
QString line(const QString &caption, const QString &pathBelowVideo);
// The line that a rebuild writes for a file below VIDEO: its name as caption.
QString line(const QString &pathBelowVideo);

// The bytes of a catalogue of these lines.
QByteArray bytes(const QStringList &lines);
// The lines of a catalogue's bytes, decoded as UTF-8 with a U+FEFF at the
// start kept (it may begin a name). A last line without its CR LF comes
// back marked "<cut line>", so that no comparison takes it for whole.
QStringList split(const QByteArray &bytes);

// The lines that a rebuild writes for the VIDEO folder in this folder:
// every file, depth first, each folder's entries in the order that the file
// system lists them. For trees of plain files and folders whose names the
// catalogue can hold; none when there is no VIDEO folder.
QStringList walk(const QString &folder);

} // namespace CatalogueLines
