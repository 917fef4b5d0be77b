/*
 * Accepts sockets and wraps each in an HttpConnection, which stays in m_connections until its
 * closed signal brings it to forget(). That set is what both bounds are counted on, and where
 * makeRoom() looks for a connection to close.
 */
#include "requests/ServerWorker.h"

#include "requests/GuestAddress.h"
#include "requests/HttpConnection.h"

#include <QTcpSocket>

#include <algorithm>

namespace Requests {

ServerWorker::ServerWorker(QByteArray key, const QueueBoard &board, GuestDesk desk, const PhoneLimits &limits,
                           int mostConnections, int mostPerAddress)
    : m_api(std::move(key), m_songs, board, std::move(desk), limits)
    , m_mostConnections(mostConnections)
    , m_mostPerAddress(mostPerAddress)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ServerWorker::acceptConnections);
}

quint16 ServerWorker::listen(quint16 firstPort, int tries)
{
    for (int i = 0; i < tries; ++i) {
        // From 5150 with 20 tries, the last port tried is 5169.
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
    // One signal may stand for several waiting sockets, so all are taken.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QByteArray address = guestAddress(socket->peerAddress());
        // The new socket is not counted yet: with 8 allowed, the ninth needs room. The address's
        // own bound comes first, so that a guest who is refused there costs no other guest a
        // connection.
        const bool room = (countFrom(address) < m_mostPerAddress || makeRoom(address))
                          && (int(m_connections.size()) < m_mostConnections || makeRoom(QByteArray()));
        if (!room) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new HttpConnection(socket, address, m_api, this);
        m_connections.insert(connection);
        connect(connection, &HttpConnection::closed, this, &ServerWorker::forget);
    }
}

int ServerWorker::countFrom(const QByteArray &address) const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [&](const HttpConnection *connection) { return connection->address() == address; }));
}

bool ServerWorker::makeRoom(const QByteArray &address)
{
    HttpConnection *idlest = nullptr;
    for (HttpConnection *connection : m_connections) {
        // An empty address stands for all of them.
        if (!connection->mayGiveWay() || (!address.isEmpty() && connection->address() != address))
            continue;
        if (!idlest || connection->progressMs() < idlest->progressMs())
            idlest = connection;
    }
    if (!idlest)
        return false;
    // Closed only after the loop, because forget() erases from the set that the loop walks.
    idlest->close();
    return true;
}

void ServerWorker::forget(HttpConnection *connection)
{
    m_connections.erase(connection);
    // The connection may still be emitting closed, so it is deleted later, from the event loop.
    connection->deleteLater();
}

} // namespace Requests
