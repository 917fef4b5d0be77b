#pragma once

#include <QString>

namespace Catalogue {

class SongList;

// Fills the song list with one row per catalogue line: the song's name as
// the caption, its path as the first sub-item. Raises the file's errors;
// the rows loaded before a failing line stay in the list, and bytes that
// are not UTF-8 leave the list as it was. Only a regular file of at most
// 1 GiB is read; anything else "cannot be opened".
void load(SongList &songs, const QString &fileName);

} // namespace Catalogue
