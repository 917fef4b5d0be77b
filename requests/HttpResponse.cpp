/*
 * Builds answers and turns them into HTTP/1.1 bytes. text(), json() and jsonError() all end in
 * of(), which leaves cookies, phone and close at their defaults for the caller to set before
 * bytes() writes the whole answer into one array.
 */
#include "requests/HttpResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Requests {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // An unlisted status still gets a valid status line, only with a vague phrase.
    default: return "Error";
    }
}

HttpResponse HttpResponse::of(int status, const QByteArray &contentType, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.contentType = contentType;
    response.body = body;
    return response;
}

HttpResponse HttpResponse::text(int status, const QByteArray &text)
{
    // The added line feed is part of the body and counts in Content-Length.
    return of(status, "text/plain; charset=utf-8", text + '\n');
}

HttpResponse HttpResponse::json(int status, const QByteArray &json)
{
    return of(status, "application/json", json);
}

HttpResponse HttpResponse::jsonError(int status, const QString &message)
{
    // QJsonDocument escapes quotes and control characters, so any message gives valid JSON.
    return json(status, QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact));
}

QByteArray HttpResponse::bytes() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
           "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Cache-Control: no-store\r\n"
           "Referrer-Policy: no-referrer\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // Each cookie needs a header of its own, as cookies cannot be joined with commas. The values
    // go out unchanged, so they must hold no line breaks.
    for (const QByteArray &cookie : cookies)
        out += "Set-Cookie: " + cookie + "\r\n";
    if (!phone.isEmpty())
        out += "X-Phone: " + phone + "\r\n";
    // A 204 has no body by definition, so both the length and any body set are left out. The size
    // is in bytes, not characters: an "é" in UTF-8 with its line feed counts 3.
    if (status != 204)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (status != 204)
        out += body;
    return out;
}

} // namespace Requests
