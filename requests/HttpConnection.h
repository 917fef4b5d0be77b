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
// the API, each answer back. A new connection must send its first byte
// within FirstByteMs, and a request must arrive whole within IdleMs of that
// first byte or of the last answer, or the connection closes. What
// it holds is bounded: one request's bytes read at a time, and no more
// read while MostUnsentBytes of answers wait for the peer to take them.
class HttpConnection final : public QObject
{
    Q_OBJECT

public:
    static constexpr int IdleMs = 5000;
    static constexpr int FirstByteMs = 2000;
    static constexpr qint64 MostUnsentBytes = 64 * 1024;
    // Then the connection closes after its answer, and a browser opens a
    // new one: a pipelining peer cannot keep one forever.
    static constexpr int MostRequests = 100;

    // Tests close idle connections sooner, so that they need not wait the
    // night's bound each time; it holds for connections that open from then
    // on, and bounds the first byte's wait too. The program never calls it.
    // Atomic, as the connections are made on the server's thread.
    static void setIdleMs(int ms) { s_idleMs = ms; }

    // address: the guest's, as guestAddress() gives it.
    HttpConnection(QTcpSocket *socket, const QByteArray &address, GuestApi &api, QObject *parent = nullptr);

    const QByteArray &address() const { return m_address; }
    // Whether it may close for a new connection when the server has no slot
    // left: not while the queue prepares its answer.
    bool mayGiveWay() const { return !m_waiting; }
    // When the peer last did its part: opened, sent bytes or took some of
    // its answers. The connection idle, stalled or trickling for longest
    // is the one to give way.
    qint64 progressMs() const { return m_progressMs; }
    void close();

signals:
    void closed(HttpConnection *connection);

private:
    // Reads and answers requests until one is awaited, none is whole, or
    // the peer has too much left to take.
    void serve();
    void send(const HttpResponse &answer);

    static inline std::atomic<int> s_idleMs = IdleMs;

    QTcpSocket *m_socket;
    QByteArray m_address;
    GuestApi &m_api;
    HttpRequestParser m_parser;
    QTimer m_idle;
    qint64 m_progressMs = 0;
    int m_answered = 0;
    // Bytes of a request not yet answered have come.
    bool m_begun = false;
    // An answer is awaited: what follows on this connection waits for it,
    // as answers go back in the order of their requests.
    bool m_waiting = false;
    bool m_serving = false;
    bool m_closing = false;
    bool m_closed = false;
};

} // namespace Requests
