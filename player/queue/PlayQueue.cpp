/*
 * Keeps the songs in order and repeats each change in the player's playlist, so that one entry
 * number serves both. Three marks, -1 for none, shift with inserts and removals to stay on their
 * songs. choose and stopping set the marks that playFromStop reads, and started clears the chosen
 * one.
 */
#include "player/queue/PlayQueue.h"

#include <algorithm>

PlayQueue::PlayQueue(PlayerPlaylist &playlist)
    : m_playlist(playlist)
{
}

QString PlayQueue::url(int entry) const
{
    return holds(entry) ? m_entries[size_t(entry)].url : QString();
}

bool PlayQueue::played(int entry) const
{
    return holds(entry) && m_entries[size_t(entry)].played;
}

void PlayQueue::append(const QString &url)
{
    insert(count(), url);
}

void PlayQueue::insert(int position, const QString &url)
{
    position = std::clamp(position, 0, count());
    // The player's playlist only appends; a place further up is a move.
    m_playlist.append(url);
    // m_entries has not grown yet, so count() is the number of the entry just appended: with 3
    // songs, an insert at 1 moves entry 3 to 1.
    if (position < count())
        m_playlist.move(count(), position);
    m_entries.insert(m_entries.begin() + position, Entry{url});
    for (int *entry : {&m_lastStarted, &m_chosen, &m_stoppedAt}) {
        // A mark at position itself shifts too, as its song moves down; -1 stays, position being
        // at least 0.
        if (*entry >= position)
            ++*entry;
    }
}

void PlayQueue::remove(int entry)
{
    if (!holds(entry))
        return;
    m_playlist.remove(entry);
    m_entries.erase(m_entries.begin() + entry);
    for (int *at : {&m_lastStarted, &m_chosen, &m_stoppedAt}) {
        if (*at == entry)
            *at = -1;
        else if (*at > entry)
            --*at;
    }
}

void PlayQueue::choose(const QString &url, int entry)
{
    m_stoppedAt = -1;
    if (!holds(entry) || m_entries[size_t(entry)].url != url) {
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.url == url; });
        // Without a match this is count(), which holds refuses, so the song is added below.
        entry = int(found - m_entries.begin());
    }
    if (!holds(entry)) {
        const int current = m_playlist.current();
        entry = holds(current) ? current + 1 : count();
        insert(entry, url);
    }
    m_playlist.play(entry);
    m_chosen = entry;
}

bool PlayQueue::playFromStop()
{
    if (m_entries.empty())
        return false;
    int entry = m_stoppedAt;
    if (!holds(entry))
        entry = m_chosen;
    if (!holds(entry))
        entry = firstUnplayed();
    m_playlist.play(entry);
    m_stoppedAt = -1;
    return true;
}

void PlayQueue::stopping()
{
    const int current = m_playlist.current();
    if (holds(current))
        m_stoppedAt = current;
}

void PlayQueue::started(int entry)
{
    if (!holds(entry))
        return;
    m_entries[size_t(entry)].played = true;
    m_lastStarted = entry;
    if (entry == m_chosen)
        m_chosen = -1;
}

void PlayQueue::step(int by)
{
    const int current = m_playlist.current();
    // With nothing open current is -1, and a step of 1 would pass as entry 0 if only the target
    // were tested.
    if (holds(current) && holds(current + by))
        m_playlist.step(by);
}

int PlayQueue::firstUnplayed()
{
    // A song queued late comes first, after the last one that started; then
    // any that were passed over.
    const auto isUnplayed = [](const Entry &e) { return !e.played; };
    // With 0, 1 and 3 played and 3 started last, entry 4 comes before 2. A mark of -1 searches
    // from the top.
    const auto after = m_entries.begin() + std::min(m_lastStarted + 1, count());
    auto unplayed = std::find_if(after, m_entries.end(), isUnplayed);
    if (unplayed == m_entries.end())
        unplayed = std::find_if(m_entries.begin(), m_entries.end(), isUnplayed);
    if (unplayed != m_entries.end())
        return int(unplayed - m_entries.begin());
    // Every song has played: the night starts again from the top.
    for (Entry &e : m_entries)
        e.played = false;
    return 0;
}
