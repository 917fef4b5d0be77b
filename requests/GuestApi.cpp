/*
 * Takes one guest request through a fixed chain: answer checks the Host name, then the key, then
 * finds or makes the phone, and route charges the rate limits and picks a handler by path.
 * Searches and queue readings are answered at once from the song index and the board's snapshot.
 * Adding or removing a song goes through m_desk, whose answer may come after the handler has
 * returned, so those callbacks hold their own copy of reply. The reply that route receives is a
 * wrapper, which puts the cookies and the phone's token on whatever response a handler gives.
 */
#include "requests/GuestApi.h"

#include "requests/LanAddress.h"
#include "requests/QueueBoard.h"
#include "requests/SearchIndex.h"
#include "requests/Secrets.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <cmath>

// The page's files sit in this static library, where nothing else would
// pull their resource in.
static void initPageResources()
{
    // Q_INIT_RESOURCE declares a function of its own and does not work inside a namespace, so this
    // helper stands outside Requests.
    Q_INIT_RESOURCE(page);
}

namespace Requests {

namespace {

constexpr int MostPage = 100000;
// A request's number: far above any night's count, and exact as a JSON number.
constexpr qint64 MostRequestNumber = qint64(1) << 40;
// DELETE names the request after it.
constexpr QByteArrayView RequestsPath = "/api/requests/";

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A query value as typed: "+" for a space, as forms send it.
QString decodedQuery(QByteArray value)
{
    // The plus signs go before the percent codes are decoded, so that an encoded plus survives:
    // "a+b%2Bc" becomes "a b+c". In the other order both would end as spaces.
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// Counts code points, not UTF-16 units: an emoji outside the basic plane takes two units of a
// QString but counts as one character towards the limits.
qsizetype characters(const QString &text)
{
    return text.toUcs4().size();
}

// The digits of a small whole number; -1 for anything else.
qint64 wholeNumber(QByteArrayView text, qint64 most)
{
    // At most twelve digits keep the value under 10^12, so the sum below cannot overflow a qint64.
    // Leading zeros count towards the twelve.
    if (text.isEmpty() || text.size() > 12)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        // For "42" the value goes 0, 4, 42. A sign or a space has already ended the loop with -1,
        // so a negative number never comes out as a value.
        value = value * 10 + (c - '0');
    }
    return value <= most ? value : -1;
}

HttpResponse tooMany()
{
    return HttpResponse::jsonError(429, QStringLiteral("Too many requests: wait a moment."));
}

} // namespace

// The song index and the board are kept by reference and must outlive this object. The LAN address
// is read once, here: isOurHost compares with that text for as long as the object lives.
GuestApi::GuestApi(QByteArray key, const SearchIndex &songs, const QueueBoard &board, GuestDesk desk,
                   const PhoneLimits &limits)
    : m_key(std::move(key))
    , m_songs(songs)
    , m_board(board)
    , m_desk(std::move(desk))
    , m_phones(limits)
    , m_lanHost(lanAddress().toLatin1())
{
    initPageResources();
}

// Works on the decomposed form, where an accented letter is a base letter followed by its marks,
// so that marks can be counted whether they were typed apart or composed. An "e" with four acute
// accents keeps two of them, and composing at the end joins what it can. The result can be empty,
// which takeRequest refuses.
QString GuestApi::cleanName(const QString &name)
{
    QString kept;
    int marks = 0;
    bool visible = false;
    // Marks are counted apart from their letters, then put back together.
    for (const char32_t c : name.normalized(QString::NormalizationForm_D).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate)
            continue;
        // Letters that draw nothing would pass for a name that is not there.
        if (isBlankLetter(c)) {
            // A blank letter becomes an ordinary space, so simplified() can trim or merge it, and
            // it does not set visible: a name made only of fillers comes out empty.
            kept += u' ';
            marks = 0;
            continue;
        }
        // A pile of marks on one letter smears over the lines above it.
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                          || category == QChar::Mark_Enclosing;
        if (mark && ++marks > MostMarksOnALetter)
            continue;
        // A new base character starts a fresh count; a dropped mark skips this, so the marks after
        // it on the same letter are dropped too.
        if (!mark)
            marks = 0;
        // Marks alone do not make a name visible, nor does white space: some other character has
        // to be there.
        if (!mark && !QChar::isSpace(c))
            visible = true;
        kept += QString::fromUcs4(&c, 1);
    }
    return visible ? kept.normalized(QString::NormalizationForm_C).simplified() : QString();
}

bool GuestApi::isBlankLetter(char32_t c)
{
    // The fillers of Hangul and the blank braille pattern are letters and
    // symbols by their category, yet show as space.
    switch (c) {
    case 0x115F: case 0x1160: case 0x3164: case 0xFFA0: case 0x2800:
    case 0x17B4: case 0x17B5: case 0x180E:
        return true;
    default:
        return false;
    }
}

void GuestApi::answer(const HttpRequest &request, const QByteArray &peer, qint64 nowMs, Reply reply)
{
    PhoneBook::Address &from = m_phones.address(peer, nowMs);
    // A page of another site, or a name that a stranger's DNS points here,
    // is not ours to answer.
    if (!isOurHost(request.header("host"))) {
        HttpResponse refused = HttpResponse::text(421, "Misdirected Request");
        refused.close = true;
        return reply(refused);
    }
    const qsizetype question = request.target.indexOf('?');
    // The path is a view into request.target, without the query. It is used only while the request
    // is being routed; the callbacks that may run later do not hold it.
    const QByteArrayView path = QByteArrayView(request.target).first(question < 0 ? request.target.size() : question);
    const QByteArray keyInQuery = queryValue(request.target, "k");
    // A key in the query wins over the cookie, even when it is wrong and the cookie is right.
    const QByteArray key = keyInQuery.isEmpty() ? cookieValue(request, "k") : keyInQuery;
    if (!sameSecret(key, m_key)) {
        // The page's files hold no secret: a phone that refuses cookies
        // loads them without the key, and its script then sends the key.
        if (request.method == "GET" && pageFiles().contains(path)) {
            // There is no phone yet at this point, so only the address's limit can be charged.
            if (!from.limits.reads.take(nowMs))
                return reply(tooMany());
            return reply(pageFile(path));
        }
        HttpResponse refused = HttpResponse::text(403, "Forbidden");
        refused.close = true;
        return reply(refused);
    }
    QList<QByteArray> cookies;
    // The key came in the link, so it goes back as a cookie: later requests can then do without it
    // in the query.
    if (!keyInQuery.isEmpty())
        cookies << cookieHeader("k", m_key);
    PhoneBook::Phone *phone = m_phones.find(cookieValue(request, "p"), nowMs);
    // The header is the second way for a phone to name itself, for when its "p" cookie is missing
    // or matches no known phone. Only when both fail is a new phone made.
    if (!phone)
        phone = m_phones.find(request.header("x-phone"), nowMs);
    if (!phone) {
        phone = m_phones.add(peer, from, nowMs);
        // When the book gives no new phone, the request ends here with 429 and no cookie is set.
        if (!phone)
            return reply(tooMany());
        cookies << cookieHeader("p", PhoneBook::cookie(*phone));
    }
    // Its own token back to the phone, for a page whose cookies are gone.
    route(request, path, *phone, from, nowMs,
          [cookies, token = PhoneBook::cookie(*phone), reply = std::move(reply)](HttpResponse response) {
              // The cookies set here go in front of those the handler may have put on its
              // response.
              response.cookies = cookies + response.cookies;
              response.phone = token;
              reply(std::move(response));
          });
}

bool GuestApi::isOurHost(QByteArrayView host) const
{
    // The port is ours whatever it says: only the name matters here.
    const qsizetype colon = host.lastIndexOf(':');
    // Cuts the port, but not inside a bracketed IPv6 address: in "[::1]:8080" the last colon
    // follows the bracket and is cut off, while in "[::1]" a bracket comes after it, so the host
    // stays whole.
    if (colon >= 0 && !host.sliced(colon).contains(']'))
        host = host.first(colon);
    return host == m_lanHost || host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

void GuestApi::route(const HttpRequest &request, QByteArrayView path, PhoneBook::Phone &phone,
                     PhoneBook::Address &from, qint64 nowMs, const Reply &reply)
{
    const QByteArray &method = request.method;
    // Every request costs a token of the phone's limit and of its
    // address's, whatever its answer: a flood of wrong ones is held back as
    // any other, and so is one spread over many phones.
    const auto only = [&](const char *wanted, RateLimit PhoneBook::Limits::*limit, const auto &handle) {
        // The phone's limit is asked first and the || stops there: a request over its phone's own
        // limit takes nothing from the address, which other phones share.
        if (!(phone.limits.*limit).take(nowMs) || !(from.limits.*limit).take(nowMs))
            return reply(tooMany());
        if (method != wanted)
            return reply(HttpResponse::text(405, "Method Not Allowed"));
        // Requests that change something must be declared as JSON, DELETE included. A plain HTML
        // form cannot send that type, and a browser asks the server first before a script of
        // another site may.
        if (method != "GET") {
            if (!isJson(request))
                return reply(HttpResponse::jsonError(415, QStringLiteral("Send JSON.")));
            if (!isOurOrigin(request))
                return reply(HttpResponse::jsonError(403, QStringLiteral("Not from this page.")));
        }
        handle();
    };
    if (pageFiles().contains(path))
        return only("GET", &PhoneBook::Limits::reads, [&] { reply(pageFile(path)); });
    if (path == "/api/search")
        return only("GET", &PhoneBook::Limits::searches, [&] { reply(search(request)); });
    if (path == "/api/queue")
        return only("GET", &PhoneBook::Limits::reads, [&] { reply(queue(phone)); });
    if (path == "/api/requests")
        return only("POST", &PhoneBook::Limits::changes, [&] { takeRequest(request, phone, reply); });
    // "/api/requests/17" hands "17" to removeRequest. The path without the last slash was taken by
    // the POST branch above.
    if (path.startsWith(RequestsPath))
        return only("DELETE", &PhoneBook::Limits::changes,
                    [&] { removeRequest(path.sliced(RequestsPath.size()), phone, reply); });
    // An unknown path is charged as a read, so guessing at paths is limited like anything else.
    if (!phone.limits.reads.take(nowMs) || !from.limits.reads.take(nowMs))
        return reply(tooMany());
    reply(HttpResponse::text(404, "Not Found"));
}

// Parameters after the semicolon and the case of letters are ignored: "Application/JSON;
// charset=utf-8" passes. A request without the header does not.
bool GuestApi::isJson(const HttpRequest &request)
{
    const QByteArray type = request.header("content-type");
    const qsizetype semicolon = type.indexOf(';');
    return (semicolon < 0 ? type : type.first(semicolon)).trimmed().toLower() == "application/json";
}

bool GuestApi::isOurOrigin(const HttpRequest &request)
{
    // The Host text includes the port, so a page on another port of the same machine is another
    // origin. The name itself was checked in answer before this runs.
    const QByteArray origin = request.header("origin");
    return origin.isEmpty() || origin == "http://" + request.header("host");
}

const QHash<QByteArrayView, GuestApi::PageFile> &GuestApi::pageFiles()
{
    // The keys are views of string literals, which live as long as the program, and a lookup needs
    // no copy of the path. Only an exact match finds a file.
    static const QHash<QByteArrayView, PageFile> files{
        {"/", {QStringLiteral(":/page/index.html"), "text/html; charset=utf-8"}},
        {"/app.js", {QStringLiteral(":/page/app.js"), "text/javascript; charset=utf-8"}},
        {"/style.css", {QStringLiteral(":/page/style.css"), "text/css; charset=utf-8"}},
    };
    return files;
}

HttpResponse GuestApi::pageFile(QByteArrayView path)
{
    const PageFile page = pageFiles().value(path);
    QFile file(page.resource);
    if (!file.open(QIODevice::ReadOnly))
        return HttpResponse::text(404, "Not Found");
    return HttpResponse::of(200, page.contentType, file.readAll());
}

HttpResponse GuestApi::search(const HttpRequest &request) const
{
    const QString text = decodedQuery(queryValue(request.target, "q"));
    // The length is taken after decoding, so a letter sent as several percent codes counts once.
    if (characters(text) > MostSearchChars)
        return HttpResponse::jsonError(400, QStringLiteral("The search is longer than %1 characters.").arg(MostSearchChars));
    const QByteArray pageText = queryValue(request.target, "page");
    // No page means the first one, 0. Text that is not a number, or is above MostPage, gives -1
    // and is refused below; what passes fits the int that search takes.
    const qint64 page = pageText.isEmpty() ? 0 : wholeNumber(pageText, MostPage);
    if (page < 0)
        return HttpResponse::jsonError(400, QStringLiteral("No such page."));
    const SearchIndex::Page found = m_songs.search(text, int(page));
    QJsonArray songs;
    for (const int song : found.songs)
        songs.append(QJsonObject{{QStringLiteral("id"), song}, {QStringLiteral("name"), m_songs.name(song)}});
    return HttpResponse::json(200, compact({{QStringLiteral("songs"), songs}, {QStringLiteral("more"), found.more}}));
}

HttpResponse GuestApi::queue(const PhoneBook::Phone &phone) const
{
    // One snapshot serves the whole answer, so "now", "next" and "mine" agree with each other even
    // if the queue changes meanwhile.
    const QueueSnapshot snapshot = m_board.read();
    QJsonValue now = QJsonValue::Null;
    if (snapshot.now)
        now = QJsonObject{{QStringLiteral("name"), snapshot.now->name}, {QStringLiteral("singer"), snapshot.now->singer}};
    QJsonArray next;
    QJsonArray mine;
    for (const QueuedSong &song : snapshot.next) {
        next.append(QJsonObject{{QStringLiteral("name"), song.name},
                                {QStringLiteral("singer"), song.singer},
                                {QStringLiteral("request"), song.request ? QJsonValue(song.request) : QJsonValue()}});
        // A keyboard song has request 0 and is sent as null; the test for a request also keeps it
        // out of "mine".
        if (song.request && song.phone == phone.number)
            mine.append(song.request);
    }
    return HttpResponse::json(
        200, compact({{QStringLiteral("now"), now}, {QStringLiteral("next"), next}, {QStringLiteral("mine"), mine}}));
}

void GuestApi::takeRequest(const HttpRequest &request, const PhoneBook::Phone &phone, const Reply &reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject fields = document.object();
    const QJsonValue song = fields.value(QStringLiteral("song"));
    const QJsonValue singer = fields.value(QStringLiteral("singer"));
    // A body that is not JSON gives an empty document, whose fields are undefined, so this one
    // test also covers failed parsing.
    if (!document.isObject() || !song.isDouble() || !singer.isString())
        return reply(HttpResponse::jsonError(400, QStringLiteral("Send {\"song\": id, \"singer\": name}.")));
    const double id = song.toDouble();
    // JSON numbers arrive as doubles: 3.5 fails the floor test, and the range is checked before
    // the casts to int below.
    if (id != std::floor(id) || id < 0 || id >= m_songs.count())
        return reply(HttpResponse::jsonError(400, QStringLiteral("No such song.")));
    const QString name = cleanName(singer.toString());
    if (name.isEmpty())
        return reply(HttpResponse::jsonError(400, QStringLiteral("Give the singer's name.")));
    // The limit applies to the cleaned name, so characters that cleanName dropped do not count
    // against the guest.
    if (characters(name) > MostNameChars)
        return reply(HttpResponse::jsonError(400, QStringLiteral("The name is longer than %1 characters.").arg(MostNameChars)));
    // A phone is free to make and a name free to type: the songs waiting
    // are also counted by phone and by address.
    int ofPhone = 0;
    int ofAddress = 0;
    for (const QueuedSong &waiting : m_board.read().next) {
        if (!waiting.request)
            continue;
        ofPhone += waiting.phone == phone.number;
        // A waiting song may belong to a phone the book does not find; it then counts for no
        // address.
        const PhoneBook::Phone *asker = m_phones.phone(waiting.phone);
        ofAddress += asker && asker->address == phone.address;
    }
    if (ofPhone >= MostWaitingPerPhone)
        return reply(HttpResponse::jsonError(
            409, QStringLiteral("This phone already has %1 songs waiting.").arg(MostWaitingPerPhone)));
    // Two phones on one address with three songs each reach 3 + 3 = 6 and are refused here,
    // although each is below its own limit.
    if (ofAddress >= MostWaitingPerAddress)
        return reply(HttpResponse::jsonError(
            409, QStringLiteral("Your network already has %1 songs waiting.").arg(MostWaitingPerAddress)));
    // Name and path come from the index by id; the guest supplies only the number and the singer.
    m_desk.request(m_songs.name(int(id)), m_songs.path(int(id)), name, phone.number, phone.secret,
                   [reply](const DeskAnswer &answer) {
                       if (answer.status != 201)
                           return reply(HttpResponse::jsonError(answer.status, answer.error));
                       reply(HttpResponse::json(201, compact({{QStringLiteral("request"), answer.request}})));
                   });
}

void GuestApi::removeRequest(QByteArrayView id, const PhoneBook::Phone &phone, const Reply &reply)
{
    const qint64 request = wholeNumber(id, MostRequestNumber);
    // Catches the -1 of a malformed number and also 0, which marks songs without a request.
    if (request <= 0)
        return reply(HttpResponse::jsonError(404, QStringLiteral("No such request.")));
    // The phone's number goes along so that the desk can tell whose song it is; nothing here
    // checks that.
    m_desk.remove(request, phone.number, [reply](const DeskAnswer &answer) {
        if (answer.status != 204)
            return reply(HttpResponse::jsonError(answer.status, answer.error));
        reply(HttpResponse::of(204, QByteArray(), QByteArray()));
    });
}

} // namespace Requests
