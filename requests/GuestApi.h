#pragma once

#include "requests/GuestQueue.h"
#include "requests/HttpRequestParser.h"
#include "requests/HttpResponse.h"
#include "requests/PhoneBook.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

namespace Requests {

class QueueBoard;
class SearchIndex;

// The requests to the GUI thread, which holds the queue. Each gives its
// answer to done later, on the server's thread. A song request carries its
// phone's secret, which the saved night keeps while the song waits.
using DeskReply = std::function<void(const DeskAnswer &)>;
struct GuestDesk {
    std::function<void(const QString &name, const QString &path, const QString &singer, quint64 phone,
                       const QByteArray &secret, DeskReply done)>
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
    static constexpr int MostMarksOnALetter = 2;
    // Songs waiting from one phone, and from one address however many
    // phones it makes up: two or three singers sharing one.
    static constexpr int MostWaitingPerPhone = 6;
    static constexpr int MostWaitingPerAddress = 6;
    using Reply = std::function<void(HttpResponse)>;

    GuestApi(QByteArray key, const SearchIndex &songs, const QueueBoard &board, GuestDesk desk,
             const PhoneLimits &limits = PhoneLimits());

    // Gives reply the answer once: at once, or later on this thread when the
    // queue has to be asked.
    void answer(const HttpRequest &request, const QByteArray &peer, qint64 nowMs, Reply reply);
    // A phone of the night before a restart (PhoneBook::restore).
    void restorePhone(quint64 number, const QByteArray &secret) { m_phones.restore(number, secret); }

    // The singer's name as kept: composed (NFC), control and format
    // characters gone, at most MostMarksOnALetter marks on a letter, white
    // space trimmed and single. Empty when nothing visible is left.
    static QString cleanName(const QString &name);

private:
    struct PageFile {
        QString resource;
        QByteArray contentType;
    };
    static const QHash<QByteArrayView, PageFile> &pageFiles();
    static HttpResponse pageFile(QByteArrayView path);
    // Host names the address on the join card, or loopback.
    bool isOurHost(QByteArrayView host) const;
    static bool isBlankLetter(char32_t c);
    static bool isJson(const HttpRequest &request);
    // No Origin, as a phone's own fetch may send, or this page's.
    static bool isOurOrigin(const HttpRequest &request);
    void route(const HttpRequest &request, QByteArrayView path, PhoneBook::Phone &phone, PhoneBook::Address &from,
               qint64 nowMs, const Reply &reply);
    HttpResponse search(const HttpRequest &request) const;
    HttpResponse queue(const PhoneBook::Phone &phone) const;
    void takeRequest(const HttpRequest &request, const PhoneBook::Phone &phone, const Reply &reply);
    void removeRequest(QByteArrayView id, const PhoneBook::Phone &phone, const Reply &reply);

    QByteArray m_key;
    const SearchIndex &m_songs;
    const QueueBoard &m_board;
    GuestDesk m_desk;
    PhoneBook m_phones;
    QByteArray m_lanHost;
};

} // namespace Requests
