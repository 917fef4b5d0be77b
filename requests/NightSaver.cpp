/*
 * Passes the newest night from save() to the thread in run() through m_pending, guarded by
 * m_mutex. m_handed numbers the nights and m_done is the highest number dealt with, so
 * afterWrites() and flush() wait for m_done to catch up. A failed write counts as dealt with, so
 * nobody waits forever.
 */
#include "requests/NightSaver.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace Requests {

NightSaver::NightSaver(QString fileName)
    : m_fileName(std::move(fileName))
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->start();
}

NightSaver::~NightSaver()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stopping = true;
        // The last write still happens, but it must not post to contexts that may be gone.
        m_waiters.clear();
        m_wake.wakeAll();
    }
    m_thread->wait();
}

void NightSaver::save(Night night)
{
    const QMutexLocker lock(&m_mutex);
    m_pending = std::move(night);
    ++m_handed;
    m_wake.wakeAll();
}

void NightSaver::afterWrites(QObject *context, std::function<void()> done)
{
    {
        const QMutexLocker lock(&m_mutex);
        if (m_done < m_handed) {
            m_waiters.push_back(Waiter{m_handed, context, std::move(done)});
            return;
        }
    }
    // Nothing is outstanding, so done runs at once on the calling thread. The lock is released
    // first, as done may call save().
    done();
}

void NightSaver::dropWaiters()
{
    const QMutexLocker lock(&m_mutex);
    m_waiters.clear();
}

bool NightSaver::flush(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    while (m_done < m_handed) {
        if (!m_written.wait(&m_mutex, deadline))
            return m_done >= m_handed;
    }
    return true;
}

int NightSaver::writes() const
{
    const QMutexLocker lock(&m_mutex);
    return m_writes;
}

int NightSaver::failures() const
{
    const QMutexLocker lock(&m_mutex);
    return m_failures;
}

void NightSaver::run()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (!m_pending && !m_stopping)
            m_wake.wait(&m_mutex);
        // m_pending is tested before m_stopping matters, so a night handed over just before the
        // end is still written.
        if (!m_pending)
            return; // stopping, with everything written
        const Night night = std::move(*m_pending);
        m_pending.reset();
        // Taken before unlocking: if nights 4 and 5 arrive while 3 is written, m_done becomes 3,
        // and one more write takes it to 5.
        const quint64 handed = m_handed;
        lock.unlock();
        const bool written = NightFile::write(m_fileName, NightFile::toBytes(night));
        lock.relock();
        ++m_writes;
        // The night goes on unsaved: said once, not at every change.
        if (!written && m_failures++ == 0)
            qWarning("Cannot save the night in %s", qPrintable(m_fileName));
        m_done = handed;
        release();
        m_written.wakeAll();
    }
}

// Under the lock: posting is all it does, so a waiter's context cannot end
// between the check and the post once dropWaiters has returned.
void NightSaver::release()
{
    std::erase_if(m_waiters, [this](Waiter &waiter) {
        if (waiter.handed > m_done)
            return false;
        QMetaObject::invokeMethod(waiter.context, std::move(waiter.done), Qt::QueuedConnection);
        return true;
    });
}

} // namespace Requests
