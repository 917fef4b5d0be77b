#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QPair>

#include <vector>

// A phone's side of the request server, raw: bytes out, answers back.

struct Reply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The server ended the connection after the answer (or instead of one).
    bool closed = false;

    QByteArray header(const QByteArray &name) const;
    QList<QByteArray> cookies() const;
    QJsonObject json() const;
};

// Parses one answer off the front of bytes; false while it is not whole.
bool parseReply(const QByteArray &bytes, Reply &reply);
// Sends raw bytes on a new connection to 127.0.0.1 and reads that many
// answers to them; the GUI thread's events run meanwhile, as the server
// needs them to.
// from: the address to send from, one of 127.0.0.0/8; 127.0.0.1 unless given.
std::vector<Reply> exchange(quint16 port, const QByteArray &raw, int answers = 1,
                            const QHostAddress &from = QHostAddress());
// A request's bytes; a body, when given, with its length.
QByteArray requestBytes(const QByteArray &method, const QByteArray &target, const QByteArray &cookies = {},
                        const QByteArray &body = {});
// A new phone's first keyed visit to target: the cookies the server gave it,
// as a Cookie header's value (empty when it answered nothing).
QByteArray visitAsNewPhone(quint16 port, const QByteArray &target);
