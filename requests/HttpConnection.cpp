#include "requests/HttpConnection.h"

#include "requests/GuestApi.h"
#include "requests/HttpResponse.h"

#include <QPointer>
#include <QTcpSocket>

#include <chrono>

namespace Requests {

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, GuestApi &api, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_api(api)
    , m_peer(socket->peerAddress().toString().toLatin1())
{
    m_socket->setParent(this);
    m_idle.setSingleShot(true);
    m_idle.setInterval(s_idleMs.load());
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::close);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readBytes);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::close);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::close);
    m_idle.start();
    readBytes();
}

void HttpConnection::readBytes()
{
    if (m_closing || m_waiting)
        return;
    // No more than one request's worth at a time: the parser refuses what
    // is longer, and what follows waits in the socket.
    const QByteArray bytes = m_socket->read(HttpRequestParser::MostHeaderBytes + HttpRequestParser::MostBodyBytes);
    if (bytes.isEmpty())
        return;
    m_parser.feed(bytes);
    answerAll();
    if (!m_closing && !m_waiting && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readBytes, Qt::QueuedConnection);
}

void HttpConnection::answerAll()
{
    m_answering = true;
    while (!m_closing && !m_waiting) {
        const HttpRequestParser::State state = m_parser.state();
        if (state == HttpRequestParser::State::Incomplete)
            break;
        if (state == HttpRequestParser::State::Refused) {
            HttpResponse response = HttpResponse::text(m_parser.refusal(), reasonPhrase(m_parser.refusal()));
            response.close = true;
            send(response);
            break;
        }
        // The time limit is the queue's own while its answer is awaited.
        m_waiting = true;
        m_idle.stop();
        m_api.answer(m_parser.request(), m_peer, nowMs(), [connection = QPointer(this)](const HttpResponse &response) {
            if (connection)
                connection->send(response);
        });
    }
    m_answering = false;
}

void HttpConnection::send(const HttpResponse &response)
{
    m_waiting = false;
    m_socket->write(response.bytes());
    if (response.close || (m_parser.state() == HttpRequestParser::State::Complete && m_parser.request().closeAfter)) {
        m_closing = true;
        m_socket->disconnectFromHost();
        // A peer that never reads its answer is not waited for long.
        m_idle.start();
        return;
    }
    m_idle.start();
    m_parser.next();
    // An answer that came later: the requests behind it go on.
    if (!m_answering) {
        answerAll();
        readBytes();
    }
}

void HttpConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_closing = true;
    m_idle.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
    emit closed(this);
}

} // namespace Requests
