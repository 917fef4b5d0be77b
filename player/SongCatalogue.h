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
