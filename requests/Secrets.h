#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace Requests {

struct HttpRequest;

// 128 bits from the system's random source, in base64url without padding
// (22 characters): safe in an address, a cookie and a QR code as it stands.
QByteArray randomSecret();

// Whether the two are the same, in a time that depends on their lengths
// alone, never on where they first differ.
bool sameSecret(QByteArrayView a, QByteArrayView b);

// The value of the query's parameter of that name in a request target, as
// sent; empty when it is not there.
QByteArray queryValue(QByteArrayView target, QByteArrayView name);
// The value of the request's cookie of that name; empty when it sent none.
QByteArray cookieValue(const HttpRequest &request, QByteArrayView name);
// A cookie that scripts cannot read and that no other site's page sends.
QByteArray cookieHeader(QByteArrayView name, QByteArrayView value);

} // namespace Requests
