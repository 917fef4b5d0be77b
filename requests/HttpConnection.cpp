#include "requests/HttpConnection.h"

#include "requests/GuestApi.h"
#include "requests/HttpResponse.h"

#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>

namespace Requests {

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, const QByteArray &address, GuestApi &api, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_address(address)
    , m_api(api)
    , m_progressMs(nowMs())
{
    m_socket->setParent(this);
    // Qt stops taking bytes from the system once this much waits unread.
    m_socket->setReadBufferSize(HttpRequestParser::MostHeaderBytes + HttpRequestParser::MostBodyBytes);
    m_idle.setSingleShot(true);
    m_idle.setInterval(std::min(FirstByteMs, s_idleMs.load()));
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::close);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::serve);
    // The peer took some of its answers: serving may go on.
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        m_progressMs = nowMs();
        serve();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::close);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::close);
    m_idle.start();
    serve();
}

void HttpConnection::serve()
{
    // An answer given at once comes back through send() while this loop
    // runs; the loop goes on from there.
    if (m_serving)
        return;
    m_serving = true;
    // Answers wait in order for the peer to take them; past the bound no
    // more is read or answered until it does.
    while (!m_closing && !m_waiting && m_socket->bytesToWrite() <= MostUnsentBytes) {
        const HttpRequestParser::State state = m_parser.state();
        if (state == HttpRequestParser::State::Refused) {
            HttpResponse response = HttpResponse::text(m_parser.refusal(), reasonPhrase(m_parser.refusal()));
            response.close = true;
            send(response);
            break;
        }
        if (state == HttpRequestParser::State::Complete) {
            // The time limit is the queue's own while its answer is awaited.
            m_waiting = true;
            m_idle.stop();
            m_api.answer(m_parser.request(), m_address, nowMs(),
                         [connection = QPointer(this)](const HttpResponse &response) {
                             if (connection)
                                 connection->send(response);
                         });
            continue;
        }
        // No more than one request's worth at a time: the parser refuses
        // what is longer, and what follows waits in the socket.
        const QByteArray bytes = m_socket->read(HttpRequestParser::MostHeaderBytes + HttpRequestParser::MostBodyBytes);
        if (bytes.isEmpty())
            break;
        if (m_answered == 0 && !m_begun)
            m_idle.start(s_idleMs.load());
        m_progressMs = nowMs();
        m_begun = true;
        m_parser.feed(bytes);
    }
    m_serving = false;
}

void HttpConnection::send(const HttpResponse &answer)
{
    m_waiting = false;
    HttpResponse response = answer;
    if (++m_answered >= MostRequests)
        response.close = true;
    m_socket->write(response.bytes());
    if (response.close || (m_parser.state() == HttpRequestParser::State::Complete && m_parser.request().closeAfter)) {
        m_closing = true;
        m_socket->disconnectFromHost();
        // A peer that never reads its answer is not waited for long.
        m_idle.start(s_idleMs.load());
        return;
    }
    m_idle.start(s_idleMs.load());
    m_parser.next();
    m_begun = m_parser.state() != HttpRequestParser::State::Incomplete || m_parser.hasBytes();
    // An answer that came later: the requests behind it go on.
    serve();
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
