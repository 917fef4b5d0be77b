#include "requests/RequestServer.h"

#include "requests/DeskCall.h"
#include "requests/GuestQueue.h"
#include "requests/LanAddress.h"
#include "requests/NightSaver.h"
#include "requests/Secrets.h"
#include "requests/ServerWorker.h"

#include <QMetaObject>

namespace Requests {

RequestServer::RequestServer(GuestQueue &queue, QueueBoard &board, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_board(board)
{
}

RequestServer::~RequestServer()
{
    // The answers it would post go to the worker, which ends with the thread.
    if (m_saver)
        m_saver->dropWaiters();
    if (!m_thread.isRunning())
        return;
    m_thread.quit();
    m_thread.wait();
}

void RequestServer::resumeNight(QByteArray key, std::vector<std::pair<quint64, QByteArray>> phones)
{
    m_key = std::move(key);
    m_resumedPhones = std::move(phones);
}

bool RequestServer::start(const QString &catalogue, quint16 firstPort, const PhoneLimits &limits)
{
    if (m_key.isEmpty())
        m_key = randomSecret();
    // A change is answered once it is on disk: a guest told "201" keeps the
    // song through a crash.
    const auto onceSaved = [this](DeskReply done) -> DeskReply {
        return [saver = m_saver, worker = m_worker, done = std::move(done)](const DeskAnswer &answer) {
            if (!saver || answer.status >= 300)
                return done(answer);
            saver->afterWrites(worker, [done, answer] { done(answer); });
        };
    };
    GuestDesk desk;
    // The queue is the GUI thread's; the answers come back to the worker's.
    desk.request = [this, onceSaved](const QString &name, const QString &path, const QString &singer, quint64 phone,
                                     const QByteArray &secret, DeskReply done) {
        askDesk(this, m_worker, [=, this] { return m_queue.request(name, path, singer, phone, secret); },
                DeskTimeoutMs, onceSaved(std::move(done)));
    };
    desk.remove = [this, onceSaved](qint64 request, quint64 phone, DeskReply done) {
        askDesk(this, m_worker, [=, this] { return m_queue.remove(request, phone); }, DeskTimeoutMs,
                onceSaved(std::move(done)));
    };
    m_worker = new ServerWorker(m_key, m_board, std::move(desk), limits, MostConnections,
                                MostConnectionsPerAddress);
    for (const auto &[number, secret] : m_resumedPhones)
        m_worker->restorePhone(number, secret);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // At the player's own priority: its work comes in short bursts, so it
    // takes no more from the video than that work costs, and a lower one
    // only made every answer wait behind the video (p50 about 4 times
    // longer, with no frame kept).
    m_thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_worker,
        [&] { port = m_worker->listen(firstPort, PortsTried); },
        Qt::BlockingQueuedConnection);
    m_port = port;
    // After the port is known: a large catalogue is read while the
    // program goes on, and the first requests wait for it.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, catalogue] { worker->loadCatalogue(catalogue); });
    return m_port != 0;
}

QString RequestServer::joinAddress() const
{
    if (!isListening())
        return QString();
    return QStringLiteral("http://%1:%2/?k=%3").arg(lanAddress()).arg(m_port).arg(QString::fromLatin1(m_key));
}

} // namespace Requests
