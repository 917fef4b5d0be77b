#include "requests/DeskCall.h"

#include "platform/Application.h"

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace Requests {

namespace {

struct Call {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<DeskAnswer> answer;
    bool abandoned = false;
};

DeskAnswer busy()
{
    return DeskAnswer{503, 0, QStringLiteral("The player is busy: try again.")};
}

} // namespace

DeskAnswer callDesk(QObject *context, std::function<DeskAnswer()> work, int timeoutMs)
{
    const auto call = std::make_shared<Call>();
    QMetaObject::invokeMethod(
        context,
        [call, work = std::move(work)] {
            // The work runs under the lock: a waiter whose time runs out now
            // still gets the answer, and one that gave up is never changed.
            const std::lock_guard lock(call->mutex);
            if (call->abandoned)
                return;
            DeskAnswer answer = busy();
            runHandler([&] { answer = work(); });
            call->answer = answer;
            call->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    if (!call->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return call->answer.has_value(); })) {
        call->abandoned = true;
        return busy();
    }
    return *call->answer;
}

} // namespace Requests
