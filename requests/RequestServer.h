#pragma once

#include "requests/PhoneBook.h"
#include "requests/QueueBoard.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

#include <utility>
#include <vector>

namespace Requests {

class GuestQueue;
class NightSaver;
class ServerWorker;

// The request server: listens on every interface, on FirstPort or the next
// free one, on a thread of its own, where it also reads the catalogue and
// runs the searches. The key is made afresh at each
// start. This object lives on the GUI thread, where the server hands each
// song request to the queue.
class RequestServer final : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 FirstPort = 5150;
    static constexpr int PortsTried = 20;
    // How long a request waits for the GUI thread to take it.
    static constexpr int DeskTimeoutMs = 2000;
    static constexpr int MostConnections = 64;
    // A browser opens six at most to one server.
    static constexpr int MostConnectionsPerAddress = 8;

    RequestServer(GuestQueue &queue, QueueBoard &board, QObject *parent = nullptr);
    ~RequestServer() override;

    // Starts listening and reads the catalogue on the server's thread.
    // False when no port from firstPort on was free.
    // limits: each phone's; tests that are not about them raise them.
    bool start(const QString &catalogue, quint16 firstPort = FirstPort,
               const PhoneLimits &limits = PhoneLimits());
    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // "http://<LAN address>:<port>/?k=<key>", for the QR code; empty until
    // it listens.
    QString joinAddress() const;
    // The night's key: made afresh at start, unless a saved night's comes
    // back.
    QByteArray key() const { return m_key; }

    // Before start: the key and the phones (number, secret) of a night
    // saved before a restart, so that the QR codes and the phones' cookies
    // still hold.
    void resumeNight(QByteArray key, std::vector<std::pair<quint64, QByteArray>> phones);
    // Before start: a song request or a removal is answered only once the
    // night that holds it is written. Null for none.
    void setNightSaver(NightSaver *saver) { m_saver = saver; }

private:
    GuestQueue &m_queue;
    QueueBoard &m_board;
    QByteArray m_key;
    std::vector<std::pair<quint64, QByteArray>> m_resumedPhones;
    NightSaver *m_saver = nullptr;
    quint16 m_port = 0;
    QThread m_thread;
    ServerWorker *m_worker = nullptr;
};

} // namespace Requests
