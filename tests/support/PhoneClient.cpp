/*
 * Speaks HTTP/1.1 to a server on this machine over a bare socket, so tests control the exact
 * bytes. requestBytes composes a request, exchange sends it and cuts the answers off the incoming
 * stream with parseReply, and visitAsNewPhone combines them to collect cookies. Content-Length
 * alone decides where an answer's body ends.
 */
#include "PhoneClient.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTest>

QByteArray Reply::header(const QByteArray &name) const
{
    // The first match wins, and case is ignored as HTTP asks.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

// A server sends one Set-Cookie header for each cookie, so header() would find just the first.
QList<QByteArray> Reply::cookies() const
{
    QList<QByteArray> all;
    for (const auto &[key, value] : headers) {
        if (key.compare("set-cookie", Qt::CaseInsensitive) == 0)
            all << value;
    }
    return all;
}

QJsonObject Reply::json() const
{
    // A body that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(body).object();
}

// Parses one answer off the front of bytes; false while it is not whole.
bool parseReply(const QByteArray &bytes, Reply &reply)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = bytes.first(end).split('\n');
    // reply is overwritten even when the body turns out to be incomplete, so use it only after
    // true.
    reply = Reply();
    // "HTTP/1.1 200 OK" gives 200; a status line without a second word gives 0.
    reply.status = lines.front().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at the line feed leaves a carriage return, which trimmed removes.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        reply.headers.append({line.first(colon), line.sliced(colon + 1).trimmed()});
    }
    // Without the header this is 0, and the answer counts as whole with an empty body.
    const qsizetype length = reply.header("Content-Length").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": with end at 80 and a length of 10, 94 bytes are
    // needed.
    if (bytes.size() < end + 4 + length)
        return false;
    reply.body = bytes.mid(end + 4, length);
    return true;
}

// Sends raw bytes on a new connection and reads the answers to them;
// the GUI thread's events run meanwhile, as the server needs them to.
std::vector<Reply> exchange(quint16 port, const QByteArray &raw, int answers, const QHostAddress &from)
{
    // Before the socket, which tells of its close once more as it goes.
    bool closed = false;
    QTcpSocket socket;
    if (!from.isNull())
        socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Qt buffers these bytes and sends them once the connection stands.
    socket.write(raw);
    QByteArray bytes;
    std::vector<Reply> replies;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    (void)QTest::qWaitFor(
        [&] {
            bytes += socket.readAll();
            Reply reply;
            // One read can bring several answers or part of one, so whole ones are taken off the
            // front and the rest waits for more bytes.
            while (int(replies.size()) < answers && parseReply(bytes, reply)) {
                bytes.remove(0, bytes.indexOf("\r\n\r\n") + 4 + reply.body.size());
                replies.push_back(reply);
            }
            // A close ends the wait early; then, or after 30 seconds, fewer answers than asked for
            // may be returned.
            return int(replies.size()) == answers || closed;
        },
        30000);
    bytes += socket.readAll();
    if (!replies.empty())
        replies.back().closed = closed || socket.state() == QAbstractSocket::UnconnectedState;
    return replies;
}

QByteArray requestBytes(const QByteArray &method, const QByteArray &target, const QByteArray &cookies,
                        const QByteArray &body)
{
    QByteArray raw = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookies.isEmpty())
        raw += "Cookie: " + cookies + "\r\n";
    // As the page's own script sends its changes.
    if (method != "GET")
        raw += "Content-Type: application/json\r\n";
    // A null body sends no length, while an empty one that is not null sends Content-Length: 0.
    if (!body.isNull())
        raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return raw + "\r\n" + body;
}


QByteArray visitAsNewPhone(quint16 port, const QByteArray &target)
{
    const std::vector<Reply> replies = exchange(port, requestBytes("GET", target));
    if (replies.empty())
        return QByteArray();
    QByteArrayList cookies;
    // Keeps the name and value and drops the attributes: "a=1; Path=/" becomes "a=1".
    for (const QByteArray &cookie : replies.front().cookies())
        cookies << cookie.split(';').front();
    return cookies.join("; ");
}
