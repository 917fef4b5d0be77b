/*
 * Gives a list view its catalogue model on first use and loads files into it.
 */
#include "player/windows/SongCatalogue.h"

#include "catalogue/CatalogueReader.h"
#include "catalogue/SongList.h"
#include "platform/TListView.h"

Catalogue::SongList &SongListOf(TListView *ListView)
{
    auto *songs = qobject_cast<Catalogue::SongList *>(ListView->model());
    // Null also when the view holds another kind of model, which is then replaced.
    if (!songs) {
        songs = new Catalogue::SongList(ListView);
        ListView->setModel(songs);
    }
    return *songs;
}

void LoadSongList(TListView *ListView, const QString &FileName)
{
    Catalogue::load(SongListOf(ListView), FileName);
}
