#pragma once

#include "requests/HttpRequestParser.h"

#include <QObject>
#include <QTimer>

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

    HttpConnection(QTcpSocket *socket, GuestApi &api, QObject *parent = nullptr);

signals:
    void closed(HttpConnection *connection);

private:
    void readBytes();
    void answerAll();
    void send(const HttpResponse &response);
    void close();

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
