// The request server's HTTP parser with arbitrary bytes, arriving in pieces
// wherever the input says: it must answer each request whole or refuse it
// with one of its statuses, never read past its limits, and cut the same
// requests from the bytes however they arrive.
#include "Require.h"
#include "requests/HttpRequestParser.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using Requests::HttpRequestParser;

namespace {

// What the parser makes of the bytes, split at every step bytes: the
// requests' methods, targets and bodies, then the refusal, if any.
std::vector<QByteArray> parse(QByteArrayView bytes, qsizetype step)
{
    std::vector<QByteArray> seen;
    HttpRequestParser parser;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        HttpRequestParser::State state = parser.feed(bytes.sliced(at, std::min(step, bytes.size() - at)));
        while (state == HttpRequestParser::State::Complete) {
            const Requests::HttpRequest &request = parser.request();
            require(request.body.size() <= HttpRequestParser::MostBodyBytes);
            require(request.method.size() + request.target.size() <= HttpRequestParser::MostHeaderBytes);
            require(request.target.startsWith('/'));
            seen.push_back(request.method + ' ' + request.target + ' ' + request.body);
            state = parser.next();
        }
        if (state == HttpRequestParser::State::Refused) {
            const int status = parser.refusal();
            require(status == 400 || status == 411 || status == 413 || status == 431 || status == 505);
            seen.push_back(QByteArray::number(status));
            break;
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype step = 1 + data[0] % 64;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size) - 1);
    require(parse(bytes, step) == parse(bytes, bytes.size() + 1));
    return 0;
}
