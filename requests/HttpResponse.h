#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace Requests {

// One answer, and its bytes on the wire. Every answer carries the same
// guard headers: the page may load its own script and style and nothing
// else, and nothing is cached or sent on as a referrer.
struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Set-Cookie values, one header each.
    QList<QByteArray> cookies;
    // The phone's cookie value, also as a header, for a page whose browser
    // keeps no cookies.
    QByteArray phone;
    // The connection ends after this answer.
    bool close = false;

    // An answer that keeps the connection and sets no cookie.
    static HttpResponse of(int status, const QByteArray &contentType, const QByteArray &body);
    static HttpResponse text(int status, const QByteArray &text);
    static HttpResponse json(int status, const QByteArray &json);
    // {"error": message}, the message as JSON text.
    static HttpResponse jsonError(int status, const QString &message);

    QByteArray bytes() const;
};

// The status line's words for a status we send.
QByteArray reasonPhrase(int status);

} // namespace Requests
