#include "requests/GuestApi.h"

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
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

qsizetype characters(const QString &text)
{
    return text.toUcs4().size();
}

// The digits of a small whole number; -1 for anything else.
qint64 wholeNumber(QByteArrayView text, qint64 most)
{
    if (text.isEmpty() || text.size() > 12)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= most ? value : -1;
}

HttpResponse tooMany()
{
    return HttpResponse::jsonError(429, QStringLiteral("Too many requests: wait a moment."));
}

} // namespace

GuestApi::GuestApi(QByteArray key, const SearchIndex &songs, const QueueBoard &board, GuestDesk desk,
                   const PhoneLimits &limits)
    : m_key(std::move(key))
    , m_songs(songs)
    , m_board(board)
    , m_desk(std::move(desk))
    , m_phones(limits)
{
    initPageResources();
}

QString GuestApi::cleanName(const QString &name)
{
    QString kept;
    for (const char32_t c : name.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate)
            continue;
        kept += QString::fromUcs4(&c, 1);
    }
    return kept.simplified();
}

void GuestApi::answer(const HttpRequest &request, const QByteArray &peer, qint64 nowMs, Reply reply)
{
    const QByteArray keyInQuery = queryValue(request.target, "k");
    const QByteArray key = keyInQuery.isEmpty() ? cookieValue(request, "k") : keyInQuery;
    if (!sameSecret(key, m_key)) {
        HttpResponse refused = HttpResponse::text(403, "Forbidden");
        refused.close = true;
        return reply(refused);
    }
    QList<QByteArray> cookies;
    if (!keyInQuery.isEmpty())
        cookies << cookieHeader("k", m_key);
    PhoneBook::Phone *phone = m_phones.find(cookieValue(request, "p"), nowMs);
    if (!phone) {
        phone = m_phones.add(peer, nowMs);
        if (!phone)
            return reply(tooMany());
        cookies << cookieHeader("p", PhoneBook::cookie(*phone));
    }
    const qsizetype question = request.target.indexOf('?');
    const QByteArrayView path = QByteArrayView(request.target).first(question < 0 ? request.target.size() : question);
    route(request, path, *phone, nowMs, [cookies, reply = std::move(reply)](HttpResponse response) {
        response.cookies = cookies + response.cookies;
        reply(std::move(response));
    });
}

void GuestApi::route(const HttpRequest &request, QByteArrayView path, PhoneBook::Phone &phone, qint64 nowMs,
                     const Reply &reply)
{
    const QByteArray &method = request.method;
    // Every request costs a token, whatever its answer: a flood of wrong
    // ones is held back as any other.
    const auto only = [&](const char *wanted, RateLimit &limit, const auto &handle) {
        if (!limit.take(nowMs))
            return reply(tooMany());
        if (method != wanted)
            return reply(HttpResponse::text(405, "Method Not Allowed"));
        handle();
    };
    if (path == "/")
        return only("GET", phone.reads, [&] { reply(pageFile(QStringLiteral(":/page/index.html"), "text/html; charset=utf-8")); });
    if (path == "/app.js")
        return only("GET", phone.reads, [&] { reply(pageFile(QStringLiteral(":/page/app.js"), "text/javascript; charset=utf-8")); });
    if (path == "/style.css")
        return only("GET", phone.reads, [&] { reply(pageFile(QStringLiteral(":/page/style.css"), "text/css; charset=utf-8")); });
    if (path == "/api/search")
        return only("GET", phone.searches, [&] { reply(search(request)); });
    if (path == "/api/queue")
        return only("GET", phone.reads, [&] { reply(queue(phone)); });
    if (path == "/api/requests")
        return only("POST", phone.changes, [&] { takeRequest(request, phone, reply); });
    if (path.startsWith(RequestsPath))
        return only("DELETE", phone.changes, [&] { removeRequest(path.sliced(RequestsPath.size()), phone, reply); });
    if (!phone.reads.take(nowMs))
        return reply(tooMany());
    reply(HttpResponse::text(404, "Not Found"));
}

HttpResponse GuestApi::pageFile(const QString &resource, const QByteArray &contentType) const
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return HttpResponse::text(404, "Not Found");
    return HttpResponse::of(200, contentType, file.readAll());
}

HttpResponse GuestApi::search(const HttpRequest &request) const
{
    const QString text = decodedQuery(queryValue(request.target, "q"));
    if (characters(text) > MostSearchChars)
        return HttpResponse::jsonError(400, QStringLiteral("The search is longer than %1 characters.").arg(MostSearchChars));
    const QByteArray pageText = queryValue(request.target, "page");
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
    if (!document.isObject() || !song.isDouble() || !singer.isString())
        return reply(HttpResponse::jsonError(400, QStringLiteral("Send {\"song\": id, \"singer\": name}.")));
    const double id = song.toDouble();
    if (id != std::floor(id) || id < 0 || id >= m_songs.count())
        return reply(HttpResponse::jsonError(400, QStringLiteral("No such song.")));
    const QString name = cleanName(singer.toString());
    if (name.isEmpty())
        return reply(HttpResponse::jsonError(400, QStringLiteral("Give the singer's name.")));
    if (characters(name) > MostNameChars)
        return reply(HttpResponse::jsonError(400, QStringLiteral("The name is longer than %1 characters.").arg(MostNameChars)));
    m_desk.request(m_songs.name(int(id)), m_songs.path(int(id)), name, phone.number, [reply](const DeskAnswer &answer) {
        if (answer.status != 201)
            return reply(HttpResponse::jsonError(answer.status, answer.error));
        reply(HttpResponse::json(201, compact({{QStringLiteral("request"), answer.request}})));
    });
}

void GuestApi::removeRequest(QByteArrayView id, const PhoneBook::Phone &phone, const Reply &reply)
{
    const qint64 request = wholeNumber(id, MostRequestNumber);
    if (request <= 0)
        return reply(HttpResponse::jsonError(404, QStringLiteral("No such request.")));
    m_desk.remove(request, phone.number, [reply](const DeskAnswer &answer) {
        if (answer.status != 204)
            return reply(HttpResponse::jsonError(answer.status, answer.error));
        reply(HttpResponse::of(204, QByteArray(), QByteArray()));
    });
}

} // namespace Requests
