#include "requests/ServerWorker.h"

#include "requests/HttpConnection.h"

#include <QTcpSocket>

namespace Requests {

ServerWorker::ServerWorker(QByteArray key, const QueueBoard &board, GuestDesk desk, const PhoneLimits &limits,
                           int mostConnections)
    : m_api(std::move(key), m_songs, board, std::move(desk), limits)
    , m_mostConnections(mostConnections)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ServerWorker::acceptConnections);
}

quint16 ServerWorker::listen(quint16 firstPort, int tries)
{
    for (int i = 0; i < tries; ++i) {
        const auto port = quint16(firstPort + i);
        if (m_server.listen(QHostAddress::Any, port))
            return port;
    }
    return 0;
}

void ServerWorker::loadCatalogue(const QString &fileName)
{
    // The search window reports what is wrong with the catalogue; the
    // guests search the rows that could be read.
    try {
        m_songs.load(fileName);
    } catch (const std::exception &) {
    }
}

void ServerWorker::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (int(m_connections.size()) >= m_mostConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new HttpConnection(socket, m_api, this);
        m_connections.insert(connection);
        connect(connection, &HttpConnection::closed, this, &ServerWorker::forget);
    }
}

void ServerWorker::forget(HttpConnection *connection)
{
    m_connections.erase(connection);
    connection->deleteLater();
}

} // namespace Requests
