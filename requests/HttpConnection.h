#pragma once

#include "requests/HttpRequestParser.h"

#include <QObject>
#include <QTimer>

#include <atomic>

class QTcpSocket;

namespace Requests {

class GuestApi;
struct HttpResponse;

// One phone's connection: bytes into the parser, each whole request to
// the API, each answer back. A request must arrive whole within IdleMs of
// the connection opening or of the last answer, or the connection closes.
class HttpConnection final : public QObject
{
    Q_OBJECT

public:
    static constexpr int IdleMs = 5000;

    // Tests close idle connections sooner, so that they need not wait the
    // night's bound each time; it holds for connections that open from then
    // on. The program never calls it. Atomic, as the connections are made
    // on the server's thread.
    static void setIdleMs(int ms) { s_idleMs = ms; }

    HttpConnection(QTcpSocket *socket, GuestApi &api, QObject *parent = nullptr);

signals:
    void closed(HttpConnection *connection);

private:
    void readBytes();
    void answerAll();
    void send(const HttpResponse &response);
    void close();

    static inline std::atomic<int> s_idleMs = IdleMs;

    QTcpSocket *m_socket;
    GuestApi &m_api;
    HttpRequestParser m_parser;
    QTimer m_idle;
    QByteArray m_peer;
    // An answer is awaited: what follows on this connection waits for it,
    // as answers go back in the order of their requests.
    bool m_waiting = false;
    bool m_answering = false;
    bool m_closing = false;
    bool m_closed = false;
};

} // namespace Requests
