// The guests' API with arbitrary requests, the night's key known to the
// fuzzer ("fuzzkey"): every answer has a status the API gives and the
// guard headers; a song request reaches the queue only with a song that
// exists and a name that is clean, composed, shown, short enough and
// without a pile of marks.
#include "Require.h"
#include "requests/GuestApi.h"
#include "requests/HttpRequestParser.h"
#include "requests/QueueBoard.h"
#include "requests/SearchIndex.h"

#include <QCoreApplication>
#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

using namespace Requests;

namespace {

SearchIndex *songs;
QueueBoard *board;
GuestApi *api;
qint64 nowMs = 0;

void takeRequest(const QString &name, const QString &, const QString &singer, quint64, const QByteArray &,
                 const DeskReply &done)
{
    require(!name.isNull());
    require(!singer.isEmpty() && singer.toUcs4().size() <= GuestApi::MostNameChars);
    require(singer == GuestApi::cleanName(singer));
    for (const char32_t c : singer.toUcs4())
        require(QChar::category(c) != QChar::Other_Control);
    // Composed, with no more than two marks on a letter and a letter shown.
    require(singer == singer.normalized(QString::NormalizationForm_C));
    int marks = 0;
    bool shown = false;
    for (const char32_t c : singer.normalized(QString::NormalizationForm_D).toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                          || category == QChar::Mark_Enclosing;
        marks = mark ? marks + 1 : 0;
        require(marks <= GuestApi::MostMarksOnALetter);
        shown = shown || (!mark && !QChar::isSpace(c));
    }
    require(shown);
    done(DeskAnswer{201, 1, QString()});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    songs = new SearchIndex;
    songs->setNames({QStringLiteral("Let It Be"), QStringLiteral("Café del Mar"), QStringLiteral("ใกล้"),
                     QStringLiteral("<img src=x onerror=alert(1)>")});
    board = new QueueBoard;
    GuestDesk desk;
    desk.request = takeRequest;
    desk.remove = [](qint64 request, quint64, const DeskReply &done) {
        require(request > 0);
        done(DeskAnswer{404, 0, QStringLiteral("No such request.")});
    };
    api = new GuestApi("fuzzkey", *songs, *board, desk, PhoneLimits{1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9, 1e9});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpRequestParser parser;
    if (parser.feed(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)))
        != HttpRequestParser::State::Complete)
        return 0;
    static const QSet<int> statuses = {200, 201, 204, 400, 403, 404, 405, 409, 415, 421, 429, 503};
    // The desk here answers at once, so every answer comes before the call returns, and only once.
    int answers = 0;
    HttpResponse response;
    api->answer(parser.request(), "127.0.0.1", nowMs += 1000, [&](HttpResponse given) {
        ++answers;
        response = std::move(given);
    });
    require(answers == 1);
    require(statuses.contains(response.status));
    const QByteArray bytes = response.bytes();
    require(bytes.contains("\r\nContent-Security-Policy: default-src 'none';"));
    require(bytes.contains("\r\nX-Content-Type-Options: nosniff\r\n"));
    return 0;
}
