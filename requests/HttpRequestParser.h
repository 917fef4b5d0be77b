#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace Requests {

// One HTTP/1.1 request as the parser hands it over.
struct HttpRequest {
    QByteArray method;
    // The request target as sent: the path and its query, still encoded.
    QByteArray target;
    // Names in lower case, values trimmed, in the order sent.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // HTTP/1.0, or "Connection: close": the answer ends the connection.
    bool closeAfter = false;

    // The first header of that (lower-case) name, or empty.
    QByteArray header(QByteArrayView name) const;
};

// A small, strict parser for the requests that the guests' page sends: a
// request line, headers, and a body whose length Content-Length gives.
// Anything else is refused with the status that says why; it never reads
// past the limits, however the bytes arrive.
class HttpRequestParser final
{
public:
    static constexpr qsizetype MostHeaderBytes = 8 * 1024;
    static constexpr qsizetype MostBodyBytes = 4 * 1024;

    enum class State { Incomplete, Complete, Refused };

    // Takes the bytes that arrived; whatever follows a complete request is
    // kept for the next one.
    State feed(QByteArrayView bytes);
    State state() const { return m_state; }
    // Once Complete: the request.
    const HttpRequest &request() const { return m_request; }
    // Once Refused: the status to answer with (400, 405, 411, 413, 431,
    // 501, 505).
    int refusal() const { return m_refusal; }
    // Whether bytes of a request not yet complete have come.
    bool hasBytes() const { return !m_buffer.isEmpty(); }
    // Forgets the complete request and goes on with the bytes after it.
    State next();

private:
    State parse();
    State refuse(int status);
    bool parseHead(QByteArrayView head);

    QByteArray m_buffer;
    HttpRequest m_request;
    State m_state = State::Incomplete;
    int m_refusal = 0;
    // Where the body starts in the buffer, once the head is read; -1 before.
    qsizetype m_bodyStart = -1;
    qsizetype m_bodyLength = 0;
};

} // namespace Requests
