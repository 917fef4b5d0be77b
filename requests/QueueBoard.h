#pragma once

#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace Requests {

// A song of the queue as the guests see it.
struct QueuedSong {
    QString name;
    // Empty for a song queued at the keyboard.
    QString singer;
    // The guest's request, 0 for a song queued at the keyboard.
    qint64 request = 0;
    // The phone that asked for it, 0 for none.
    quint64 phone = 0;
};

struct QueueSnapshot {
    std::optional<QueuedSong> now;
    // The waiting songs, in the order they will play.
    std::vector<QueuedSong> next;
};

// The queue as the GUI thread last published it, for the server's thread
// to read without waiting on the GUI.
class QueueBoard final
{
public:
    void publish(QueueSnapshot snapshot);
    QueueSnapshot read() const;

private:
    mutable std::mutex m_mutex;
    QueueSnapshot m_snapshot;
};

} // namespace Requests
