#pragma once

#include "player/queue/PlayQueue.h"

class MpvController;

// The queue's playlist commands as mpv's. Each address goes in as the
// karaoke pair it names, where it names one; an empty address holds its
// place with an entry that fails to open at once, as bad media does.
class MpvPlaylist final : public PlayerPlaylist
{
public:
    explicit MpvPlaylist(MpvController &mpv);

    void append(const QString &url) override;
    void move(int from, int to) override;
    void play(int entry) override;
    void step(int by) override;
    void remove(int entry) override;
    int current() const override;
    // The entry whose file is opening now: in mpv's load hook, the one the
    // hook is about, whatever entry a later command has made current.
    int opening() const;

private:
    MpvController &m_mpv;
};
