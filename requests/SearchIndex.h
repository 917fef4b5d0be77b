#pragma once

#include "catalogue/SongList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace Requests {

// The catalogue as the guests search it: its songs, and every song's name
// folded (TextFold) once, all in one buffer, so that a search is a few
// passes of memmem over it. A song's id is its row in the catalogue.
class SearchIndex final
{
public:
    static constexpr int PageSize = 50;
    // A search's words beyond this many, the shortest, are not looked for.
    static constexpr int MostWords = 5;

    struct Page {
        std::vector<int> songs;
        // Whether a later page has more.
        bool more = false;
    };

    // Reads the catalogue and folds its names. Rows read before an error
    // stay, as the search window keeps them; the error goes on up.
    void load(const QString &fileName);
    // For tests: names alone, their paths empty.
    void setNames(const QStringList &names);

    int count() const { return int(m_starts.size()); }
    // The song's name as the guests see it: the catalogue's, or for an NCN
    // song's lyrics (named by a code, as a rule) the title and artist that
    // they begin with.
    QString name(int song) const;
    QString path(int song) const;

    // The songs whose name holds every whitespace-separated word of text
    // (its MostWords longest), in any order, in catalogue order, page by
    // page from 0. No word at all finds every song.
    Page search(QStringView text, int page) const;

private:
    void fold();
    void readTitles(const QString &catalogueFolder);
    bool holds(int song, const QByteArray &word) const;

    Catalogue::SongList m_songs;
    QStringList m_names;
    // Title and artist by song, for the songs that have them.
    QHash<int, QString> m_titles;
    // The folded names, each followed by a line end.
    QByteArray m_folded;
    std::vector<qsizetype> m_starts;
};

} // namespace Requests
