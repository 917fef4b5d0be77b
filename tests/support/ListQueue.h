#pragma once

#include "requests/GuestQueue.h"

#include <QStringList>

// The player's queue as lists in order, for the guests' queue to fill
// without a player.
class ListQueue final : public Requests::QueueSink
{
public:
    int count() const override { return int(names.size()); }
    QString songName(int position) const override { return names.at(position); }
    QString songPath(int position) const override { return paths.at(position); }
    void insertSong(int position, const QString &name, const QString &path) override
    {
        names.insert(position, name);
        paths.insert(position, path);
    }
    void removeSong(int position) override
    {
        names.removeAt(position);
        paths.removeAt(position);
    }

    QStringList names;
    QStringList paths;
};
