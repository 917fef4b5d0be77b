#include "requests/SearchIndex.h"

#include "catalogue/CatalogueReader.h"
#include "platform/ThaiText.h"
#include "requests/TextFold.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>

namespace Requests {

namespace {

constexpr char Separator = '\n';

// memmem is glibc's, not the C standard's: MinGW has none.
const char *findBytes(const char *begin, const char *end, const QByteArray &word)
{
    const std::string_view haystack(begin, size_t(end - begin));
    const size_t at = haystack.find(std::string_view(word.constData(), size_t(word.size())));
    return at == std::string_view::npos ? nullptr : begin + at;
}

// An NCN song's lyrics begin with its title and artist, each on a line.
constexpr qint64 LyricsHeadSize = 1024;
const QString LyricsSuffix = QStringLiteral(".lyr");

QString titleOf(const QString &lyricsPath)
{
    QFile file(lyricsPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString head = ThaiText::decode(file.read(LyricsHeadSize));
    head.replace(u'\r', u'\n');
    const QStringList lines = head.split(u'\n', Qt::SkipEmptyParts);
    const QString title = lines.value(0).simplified();
    const QString artist = lines.value(1).simplified();
    if (title.isEmpty())
        return QString();
    return artist.isEmpty() ? title : title + QStringLiteral(" - ") + artist;
}

} // namespace

void SearchIndex::load(const QString &fileName)
{
    m_names.clear();
    m_titles.clear();
    struct FoldAnyway {
        SearchIndex *index;
        ~FoldAnyway() { index->fold(); }
    } foldAnyway{this};
    Catalogue::load(m_songs, fileName);
    readTitles(QFileInfo(fileName).absolutePath());
}

void SearchIndex::readTitles(const QString &catalogueFolder)
{
    const Catalogue::SongRows &rows = m_songs.rows();
    for (int song = 0; song < rows.count(); ++song) {
        const QString songPath = path(song);
        if (!songPath.endsWith(LyricsSuffix, Qt::CaseInsensitive))
            continue;
        // The catalogue's paths start at its own folder, with "\".
        QString local = songPath;
        local.replace(u'\\', u'/');
        const QString title = titleOf(catalogueFolder + u'/' + local);
        if (!title.isEmpty())
            m_titles.insert(song, title);
    }
}

void SearchIndex::setNames(const QStringList &names)
{
    m_songs.refill([](Catalogue::SongRows &) {});
    m_names = names;
    fold();
}

QString SearchIndex::name(int song) const
{
    if (!m_names.isEmpty())
        return m_names.value(song);
    return m_titles.value(song, m_songs.rows().caption(song));
}

QString SearchIndex::path(int song) const
{
    const Catalogue::SongRows &rows = m_songs.rows();
    if (song < 0 || song >= rows.count() || rows.subItemCount(song) == 0)
        return QString();
    return rows.subItem(song, 0);
}

void SearchIndex::fold()
{
    const int songs = m_names.isEmpty() ? m_songs.rows().count() : int(m_names.size());
    m_folded.clear();
    m_starts.clear();
    m_starts.reserve(size_t(songs));
    for (int song = 0; song < songs; ++song) {
        m_starts.push_back(m_folded.size());
        // A titled song is found by its title and by its own name.
        m_folded += foldForSearch(m_titles.contains(song) ? name(song) + u' ' + m_songs.rows().caption(song) : name(song));
        m_folded += Separator;
    }
    m_folded.squeeze();
}

bool SearchIndex::holds(int song, const QByteArray &word) const
{
    const qsizetype start = m_starts[size_t(song)];
    // Each name ends with its separator, just before the next one starts.
    const qsizetype end = (size_t(song) + 1 < m_starts.size() ? m_starts[size_t(song) + 1] : m_folded.size()) - 1;
    return findBytes(m_folded.constData() + start, m_folded.constData() + end, word) != nullptr;
}

SearchIndex::Page SearchIndex::search(QStringView text, int page) const
{
    std::vector<QByteArray> words;
    for (const QString &word : text.toString().simplified().split(u' ', Qt::SkipEmptyParts)) {
        QByteArray folded = foldForSearch(word);
        if (!folded.isEmpty())
            words.push_back(std::move(folded));
    }
    const qsizetype skip = qsizetype(page) * PageSize;
    Page found;
    // A page past every song is empty, whatever the words.
    if (skip >= count())
        return found;
    qsizetype matches = 0;
    // Counts one song; false once the page is full and one more is known.
    const auto take = [&](int song) {
        if (matches++ >= skip) {
            if (found.songs.size() == size_t(PageSize)) {
                found.more = true;
                return false;
            }
            found.songs.push_back(song);
        }
        return true;
    };
    if (words.empty()) {
        for (int song = 0; song < count(); ++song) {
            if (!take(song))
                break;
        }
        return found;
    }
    // The longest word is the rarest, as a rule: its places are found in
    // the whole buffer, and each song found there is checked for the rest.
    std::sort(words.begin(), words.end(), [](const QByteArray &a, const QByteArray &b) { return a.size() > b.size(); });
    // A word that a longer one holds adds nothing: a song that holds the
    // longer holds it too. So "a a a ..." costs what "a" does.
    std::vector<QByteArray> needed;
    for (QByteArray &word : words) {
        if (std::none_of(needed.begin(), needed.end(), [&](const QByteArray &longer) { return longer.contains(word); }))
            needed.push_back(std::move(word));
    }
    // The longest words alone, so that no text costs more than that many
    // checks of each song the first one finds.
    if (needed.size() > size_t(MostWords))
        needed.resize(size_t(MostWords));
    words = std::move(needed);
    const char *begin = m_folded.constData();
    const char *end = begin + m_folded.size();
    const char *at = begin;
    // The hits come in catalogue order, so the song that holds each is
    // found by walking on from the last: every song is passed once at most.
    int song = 0;
    while (at < end) {
        const char *hit = findBytes(at, end, words.front());
        if (!hit)
            break;
        while (song + 1 < count() && begin + m_starts[size_t(song) + 1] <= hit)
            ++song;
        const bool all = std::all_of(words.begin() + 1, words.end(), [&](const QByteArray &w) { return holds(song, w); });
        if (all && !take(song))
            break;
        at = song + 1 < count() ? begin + m_starts[size_t(song) + 1] : end;
    }
    return found;
}

} // namespace Requests
