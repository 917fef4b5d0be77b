/*
 * Passes work to another object's event loop and brings its answer back the same way, with a time
 * limit on the start. askDesk queues the work on desk and sets a timer for replyTo; both share one
 * Call, whose mutex lets just one of them set its flag. Shared pointers keep the Call and done
 * alive after askDesk returns.
 */
#include "requests/DeskCall.h"

#include "platform/Application.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <memory>
#include <mutex>

namespace Requests {

namespace {

// Whichever comes first, the work's start or the time limit, settles the
// call: done is given exactly one answer.
struct Call {
    std::mutex mutex;
    bool started = false;
    bool abandoned = false;
};

DeskAnswer busy()
{
    return DeskAnswer{503, 0, QStringLiteral("The player is busy: try again.")};
}

} // namespace

void askDesk(QObject *desk, QObject *replyTo, std::function<DeskAnswer()> work, int timeoutMs,
             std::function<void(const DeskAnswer &)> done)
{
    const auto call = std::make_shared<Call>();
    const auto reply = std::make_shared<std::function<void(const DeskAnswer &)>>(std::move(done));
    QMetaObject::invokeMethod(
        desk,
        [call, reply, replyTo, work = std::move(work)] {
            {
                // Held for the flags alone, so the timer never waits for work to finish.
                const std::lock_guard lock(call->mutex);
                if (call->abandoned)
                    return;
                call->started = true;
            }
            // Stays the answer if work raises before the assignment.
            DeskAnswer answer = busy();
            runHandler([&] { answer = work(); });
            QMetaObject::invokeMethod(replyTo, [reply, answer] { (*reply)(answer); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, replyTo, [call, reply] {
        {
            const std::lock_guard lock(call->mutex);
            if (call->started)
                return; // its answer is on its way
            call->abandoned = true;
        }
        (*reply)(busy());
    });
}

} // namespace Requests
