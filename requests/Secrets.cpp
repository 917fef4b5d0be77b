/*
 * Makes and compares secrets, and finds values in a request's query and cookies. Both lookups are
 * exact, take the first match and give an empty result for a missing name and an empty value
 * alike.
 */
#include "requests/Secrets.h"

#include "requests/HttpRequestParser.h"

#include <QRandomGenerator>

#include <array>

namespace Requests {

QByteArray randomSecret()
{
    std::array<quint32, 4> bits;
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    return QByteArray(reinterpret_cast<const char *>(bits.data()), sizeof bits)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool sameSecret(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    // Every byte's difference is gathered before the answer, with no early way out.
    unsigned char differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

QByteArray queryValue(QByteArrayView target, QByteArrayView name)
{
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return QByteArray();
    for (const QByteArray &pair : target.sliced(question + 1).toByteArray().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        // Split at the first equals sign only: "k=a=b" gives "a=b" for k.
        if (equals >= 0 && QByteArrayView(pair).first(equals) == name)
            return pair.sliced(equals + 1);
    }
    return QByteArray();
}

QByteArray cookieValue(const HttpRequest &request, QByteArrayView name)
{
    for (const auto &[header, value] : request.headers) {
        // The comparison is exact, so header names must arrive here in lower case.
        if (header != "cookie")
            continue;
        // Browsers send "a=1; b=2", so the space after the semicolon has to go.
        for (const QByteArray &pair : value.split(';')) {
            const QByteArray cookie = pair.trimmed();
            const qsizetype equals = cookie.indexOf('=');
            if (equals >= 0 && QByteArrayView(cookie).first(equals) == name)
                return cookie.sliced(equals + 1);
        }
    }
    return QByteArray();
}

QByteArray cookieHeader(QByteArrayView name, QByteArrayView value)
{
    // Nothing is escaped, so neither part may hold a semicolon. Without an expiry it is a session
    // cookie.
    return name.toByteArray() + '=' + value.toByteArray() + "; Path=/; HttpOnly; SameSite=Strict";
}

} // namespace Requests
