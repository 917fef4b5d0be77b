#pragma once

#include "requests/GuestApi.h"
#include "requests/SearchIndex.h"

#include <QObject>
#include <QTcpServer>

#include <set>

namespace Requests {

class HttpConnection;

// The server's side on its own thread: the listening socket, the open
// connections (a bounded number), the catalogue's index and the API.
class ServerWorker final : public QObject
{
    Q_OBJECT

public:
    ServerWorker(QByteArray key, const QueueBoard &board, GuestDesk desk, const PhoneLimits &limits,
                 int mostConnections);

    // The first port from firstPort on that it could listen on, or 0.
    quint16 listen(quint16 firstPort, int tries);
    void loadCatalogue(const QString &fileName);

private:
    void acceptConnections();
    void forget(HttpConnection *connection);

    SearchIndex m_songs;
    GuestApi m_api;
    QTcpServer m_server{this};
    std::set<HttpConnection *> m_connections;
    int m_mostConnections;
};

} // namespace Requests
