#pragma once

#include "requests/GuestQueue.h"
#include "requests/HttpRequestParser.h"
#include "requests/HttpResponse.h"
#include "requests/PhoneBook.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Requests {

class QueueBoard;
class SearchIndex;

// The requests to the GUI thread, which holds the queue. Each gives its
// answer to done later, on the server's thread.
using DeskReply = std::function<void(const DeskAnswer &)>;
struct GuestDesk {
    std::function<void(const QString &name, const QString &path, const QString &singer, quint64 phone, DeskReply done)>
        request;
    std::function<void(qint64 request, quint64 phone, DeskReply done)> remove;
};

// The guests' side of the server: the night's key, the phones, the limits,
// the page's three files and the JSON API. One request in, one answer out;
// it never reads a path from a request.
class GuestApi final
{
public:
    static constexpr int MostSearchChars = 100;
    static constexpr int MostNameChars = 40;
    using Reply = std::function<void(HttpResponse)>;

    GuestApi(QByteArray key, const SearchIndex &songs, const QueueBoard &board, GuestDesk desk,
             const PhoneLimits &limits = PhoneLimits());

    // Gives reply the answer once: at once, or later on this thread when the
    // queue has to be asked.
    void answer(const HttpRequest &request, const QByteArray &peer, qint64 nowMs, Reply reply);

    // The singer's name as kept: control and format characters gone, white
    // space trimmed and single. Empty when none is left.
    static QString cleanName(const QString &name);

private:
    void route(const HttpRequest &request, QByteArrayView path, PhoneBook::Phone &phone, qint64 nowMs,
               const Reply &reply);
    HttpResponse pageFile(const QString &resource, const QByteArray &contentType) const;
    HttpResponse search(const HttpRequest &request) const;
    HttpResponse queue(const PhoneBook::Phone &phone) const;
    void takeRequest(const HttpRequest &request, const PhoneBook::Phone &phone, const Reply &reply);
    void removeRequest(QByteArrayView id, const PhoneBook::Phone &phone, const Reply &reply);

    QByteArray m_key;
    const SearchIndex &m_songs;
    const QueueBoard &m_board;
    GuestDesk m_desk;
    PhoneBook m_phones;
};

} // namespace Requests
