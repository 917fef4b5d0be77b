#include "requests/HttpConnection.h"

#include "requests/GuestApi.h"
#include "requests/HttpResponse.h"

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
    m_idle.setInterval(IdleMs);
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::close);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readBytes);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::close);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::close);
    m_idle.start();
    readBytes();
}

void HttpConnection::readBytes()
{
    if (m_closing)
        return;
    // No more than one request's worth at a time: the parser refuses what
    // is longer, and what follows waits in the socket.
    const QByteArray bytes = m_socket->read(HttpRequestParser::MostHeaderBytes + HttpRequestParser::MostBodyBytes);
    if (bytes.isEmpty())
        return;
    m_parser.feed(bytes);
    answerAll();
    if (!m_closing && m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::readBytes, Qt::QueuedConnection);
}

void HttpConnection::answerAll()
{
    while (!m_closing) {
        const HttpRequestParser::State state = m_parser.state();
        if (state == HttpRequestParser::State::Incomplete)
            return;
        HttpResponse response;
        if (state == HttpRequestParser::State::Refused) {
            response = HttpResponse::text(m_parser.refusal(), reasonPhrase(m_parser.refusal()));
            response.close = true;
        } else {
            response = m_api.answer(m_parser.request(), m_peer, nowMs());
            response.close = response.close || m_parser.request().closeAfter;
        }
        m_socket->write(response.bytes());
        if (response.close) {
            m_closing = true;
            m_socket->disconnectFromHost();
            // A peer that never reads its answer is not waited for long.
            m_idle.start();
            return;
        }
        m_idle.start();
        m_parser.next();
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
