/*
 * Passes the queue between threads by value: each snapshot is replaced or copied whole under the
 * mutex.
 */
#include "requests/QueueBoard.h"

#include <utility>

namespace Requests {

void QueueBoard::publish(QueueSnapshot snapshot)
{
    const std::lock_guard lock(m_mutex);
    m_snapshot = std::move(snapshot);
}

QueueSnapshot QueueBoard::read() const
{
    const std::lock_guard lock(m_mutex);
    return m_snapshot;
}

} // namespace Requests
