#pragma once

#include <QString>

class TListView;

namespace Catalogue {
class SongList;
}

// The catalogue's rows that the list view shows. A view that shows other
// rows is given catalogue rows of its own, empty until a load fills them.
Catalogue::SongList &SongListOf(TListView *ListView);

// Fills the list view with one row per catalogue line: the song name as the
// caption, the song path as the first sub-item. Raises the file's errors;
// the rows loaded before a failing line stay in the list. Only a regular
// file of at most 1 GiB is read; anything else "cannot be opened".
void LoadSongList(TListView *ListView, const QString &FileName);
