#pragma once

#include "requests/NightFile.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace Requests {

// Writes the night's file on a thread of its own, so that the GUI thread
// only hands over a copy of the night (microseconds) and never waits for
// the disk. Nights handed over while a write goes on are coalesced: only
// the latest is written next.
class NightSaver final
{
public:
    explicit NightSaver(QString fileName);
    // Writes what is still waiting, then ends the thread.
    ~NightSaver();
    NightSaver(const NightSaver &) = delete;
    NightSaver &operator=(const NightSaver &) = delete;

    QString fileName() const { return m_fileName; }

    // The night as it stands now; the latest one handed over wins.
    void save(Night night);
    // Runs done on context's thread once every night handed over until now
    // is written, or its write failed: a guest's request is answered only
    // once it would survive the program's end.
    void afterWrites(QObject *context, std::function<void()> done);
    // Drops the calls that afterWrites still holds, which then never run:
    // for their contexts' owner, before it ends them.
    void dropWaiters();
    // Waits up to timeoutMs for every night handed over to be written;
    // false when time ran out.
    bool flush(int timeoutMs);
    // The writes made and the ones that failed, for the tests.
    int writes() const;
    int failures() const;

private:
    struct Waiter {
        quint64 handed = 0;
        QObject *context = nullptr;
        std::function<void()> done;
    };

    void run();
    void release();

    const QString m_fileName;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_written;
    std::optional<Night> m_pending;
    // Counts of the nights handed over, and of those written (or tried).
    quint64 m_handed = 0;
    quint64 m_done = 0;
    int m_writes = 0;
    int m_failures = 0;
    bool m_stopping = false;
    std::vector<Waiter> m_waiters;
    std::unique_ptr<QThread> m_thread;
};

} // namespace Requests
