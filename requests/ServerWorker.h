#pragma once

#include "requests/GuestApi.h"
#include "requests/SearchIndex.h"

#include <QObject>
#include <QTcpServer>

#include <set>

namespace Requests {

class HttpConnection;

// The server's side on its own thread: the listening socket, the open
// connections, the catalogue's index and the API. The connections are
// bounded in all and per guest's address; when either bound is reached,
// the connection whose peer did its part longest ago gives way to the new
// one, so that sockets held open cannot lock the guests out.
class ServerWorker final : public QObject
{
    Q_OBJECT

public:
    ServerWorker(QByteArray key, const QueueBoard &board, GuestDesk desk, const PhoneLimits &limits,
                 int mostConnections, int mostPerAddress);

    // The first port from firstPort on that it could listen on, or 0.
    quint16 listen(quint16 firstPort, int tries);
    void loadCatalogue(const QString &fileName);
    // Before the thread starts: a phone of the night before a restart.
    void restorePhone(quint64 number, const QByteArray &secret) { m_api.restorePhone(number, secret); }

private:
    void acceptConnections();
    void forget(HttpConnection *connection);
    // Closes the connection whose peer did its part longest ago, of that
    // address when one is given; false when none may give way (each waits
    // for the queue's answer).
    bool makeRoom(const QByteArray &address);
    int countFrom(const QByteArray &address) const;

    SearchIndex m_songs;
    GuestApi m_api;
    QTcpServer m_server{this};
    std::set<HttpConnection *> m_connections;
    int m_mostConnections;
    int m_mostPerAddress;
};

} // namespace Requests
