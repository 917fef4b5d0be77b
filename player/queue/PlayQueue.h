#pragma once

#include <QString>

#include <vector>

// The player's own playlist, as the queue drives it. Only the queue changes
// it, so the two hold the same entries in the same order, and an entry's
// number means the same song to both.
class PlayerPlaylist
{
public:
    virtual ~PlayerPlaylist() = default;

    // Adds the address as the last entry; starts nothing.
    virtual void append(const QString &url) = 0;
    // Takes the entry at from out and puts it back in at to.
    virtual void move(int from, int to) = 0;
    // Opens that entry, from a stopped player too; playback goes on down
    // the list from there.
    virtual void play(int entry) = 0;
    // Goes on to the next entry (1) or back to the one before (-1).
    virtual void step(int by) = 0;
    // Takes the entry out; those after it move up one.
    virtual void remove(int entry) = 0;
    // The entry open now, or -1.
    virtual int current() const = 0;
};

// The night's queue: the songs in the order they play, which of them have
// started, and which one play starts when the player stands stopped.
class PlayQueue final
{
public:
    explicit PlayQueue(PlayerPlaylist &playlist);

    int count() const { return int(m_entries.size()); }
    QString url(int entry) const;
    // Whether the entry has started since the queue last began again.
    bool played(int entry) const;

    // Queues the address last; starts nothing.
    void append(const QString &url);
    // Queues the address at position (0 to count), the entries from there
    // on one further down.
    void insert(int position, const QString &url);
    // Takes the entry out of the queue and the player's playlist.
    void remove(int entry);
    // Opens the address's entry: entry where it holds the address, or else
    // the first that does, or else a new one right after the entry open now.
    // Until it starts, play from stopped comes back to it.
    void choose(const QString &url, int entry = -1);
    // Plays from stopped: the entry that stop left, or the chosen one, or
    // else the first not yet played, a late one first; once all have
    // played, the queue begins again from the top. False when it is empty.
    bool playFromStop();
    // The player is stopping: play comes back to the entry open now.
    void stopping();
    // An entry is opening, on any way there.
    void started(int entry);
    // To the next entry (1) or the one before (-1); at either end, nowhere.
    void step(int by);

private:
    struct Entry {
        QString url;
        bool played = false;
    };

    bool holds(int entry) const { return entry >= 0 && entry < count(); }
    int firstUnplayed();

    PlayerPlaylist &m_playlist;
    std::vector<Entry> m_entries;
    // The entry that started last, or -1: a song queued later comes after it.
    int m_lastStarted = -1;
    // The entry that choose opened, until it starts.
    int m_chosen = -1;
    // The entry that was open when the player stopped.
    int m_stoppedAt = -1;
};
