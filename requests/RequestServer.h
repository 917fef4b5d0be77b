#pragma once

#include "requests/PhoneBook.h"
#include "requests/QueueBoard.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

namespace Requests {

class GuestQueue;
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
    // The night's key, for the tests.
    QByteArray key() const { return m_key; }

private:
    GuestQueue &m_queue;
    QueueBoard &m_board;
    QByteArray m_key;
    quint16 m_port = 0;
    QThread m_thread;
    ServerWorker *m_worker = nullptr;
};

} // namespace Requests
