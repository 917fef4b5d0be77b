/*
 * Turns a stream of bytes into requests, however the bytes are cut up on arrival. feed() adds them
 * to one buffer, and parse() looks for the blank line that ends the head, has parseHead() check
 * and store it, then waits for the body. A finished request stays in place, with later bytes
 * queued behind it, until next() cuts it off and parses again. refuse() is final: no method here
 * leads out of the Refused state.
 */
#include "requests/HttpRequestParser.h"

namespace Requests {

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Visible ASCII only: a target with a space, a control or a raw non-ASCII
// byte is not one a browser sends.
bool isTarget(QByteArrayView text)
{
    if (text.isEmpty() || text.front() != '/')
        return false;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c <= ' ' || c >= 0x7F)
            return false;
    }
    return true;
}

bool isFieldValue(QByteArrayView text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Tab passes, and so do bytes from 0x80 up, which the unsigned cast keeps from looking
        // like controls. A stray carriage return does not.
        if ((u < 0x20 && c != '\t') || u == 0x7F)
            return false;
    }
    return true;
}

// Content-Length: digits only, and small.
bool parseLength(QByteArrayView text, qsizetype &length)
{
    // Nine digits reach 999999999 at most, so the sum below cannot overflow even a 32-bit
    // qsizetype. "42" goes 0, 4, 42; a sign or a space fails.
    if (text.isEmpty() || text.size() > 9)
        return false;
    length = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        length = length * 10 + (c - '0');
    }
    return true;
}

} // namespace

// The comparison is exact and the stored names are in lower case, so a name with capitals finds
// nothing.
QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key == name)
            return value;
    }
    return QByteArray();
}

HttpRequestParser::State HttpRequestParser::feed(QByteArrayView bytes)
{
    if (m_state != State::Incomplete) {
        // Held until next(): a refused connection takes nothing more.
        if (m_state == State::Complete)
            m_buffer.append(bytes);
        return m_state;
    }
    m_buffer.append(bytes);
    return parse();
}

HttpRequestParser::State HttpRequestParser::next()
{
    if (m_state != State::Complete)
        return m_state;
    // Drops just the bytes used: a head of 60 bytes, blank line included, and a body of 10 remove
    // 70. A pipelined request then moves to the front, and parse() may complete it at once,
    // without another feed(). References taken from request() see the emptied request from here
    // on.
    m_buffer.remove(0, m_bodyStart + m_bodyLength);
    m_request = HttpRequest();
    m_bodyStart = -1;
    m_bodyLength = 0;
    m_state = State::Incomplete;
    return parse();
}

HttpRequestParser::State HttpRequestParser::refuse(int status)
{
    m_refusal = status;
    m_buffer.clear();
    m_state = State::Refused;
    return m_state;
}

HttpRequestParser::State HttpRequestParser::parse()
{
    if (m_bodyStart < 0) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            // Without this, a head that never ends would be buffered forever. Exactly
            // MostHeaderBytes may still wait for more; one byte beyond is refused.
            if (m_buffer.size() > MostHeaderBytes)
                return refuse(431);
            return m_state;
        }
        if (end + 4 > MostHeaderBytes)
            return refuse(431);
        // On false, parseHead() has already called refuse(), so m_state is Refused here and the
        // buffer is empty.
        if (!parseHead(QByteArrayView(m_buffer).first(end)))
            return m_state;
        m_bodyStart = end + 4;
    }
    // m_bodyStart is set by now, so later calls skip the head and only compare sizes. A request
    // without a body has length 0 and passes at once.
    if (m_buffer.size() - m_bodyStart < m_bodyLength)
        return m_state;
    m_request.body = m_buffer.mid(m_bodyStart, m_bodyLength);
    m_state = State::Complete;
    return m_state;
}

bool HttpRequestParser::parseHead(QByteArrayView head)
{
    // The lines are split from a copy, as refuse() clears the buffer that head looks into.
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    for (const QByteArray &line : lines) {
        // A bare line feed leaves a piece without its carriage return and is refused. The last
        // line is exempt, since its line end belongs to the blank line that parse() cut off.
        if (!line.endsWith('\r') && &line != &lines.back()) {
            refuse(400);
            return false;
        }
    }
    const auto chomp = [](const QByteArray &line) { return line.endsWith('\r') ? line.chopped(1) : line; };
    const QList<QByteArray> request = chomp(lines.front()).split(' ');
    // Two spaces in a row make an empty fourth part, so they are refused too.
    if (request.size() != 3 || !isToken(request[0]) || !isTarget(request[1])) {
        refuse(400);
        return false;
    }
    if (request[2] != "HTTP/1.1" && request[2] != "HTTP/1.0") {
        // "HTTP/2.0" gets 505, while a word that is no HTTP version at all gets 400.
        refuse(request[2].startsWith("HTTP/") ? 505 : 400);
        return false;
    }
    m_request.method = request[0];
    m_request.target = request[1];
    m_request.closeAfter = request[2] == "HTTP/1.0";
    bool hasLength = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = chomp(lines[i]);
        // The first colon splits, so "Host: a:80" keeps "a:80" as its value. No colon gives -1 and
        // an empty name gives 0; both are refused.
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no space before the colon.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            refuse(400);
            return false;
        }
        const QByteArray name = line.first(colon).toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (!isFieldValue(value)) {
            refuse(400);
            return false;
        }
        if (name == "content-length") {
            qsizetype length = 0;
            // Two lengths are one too many, even when they agree.
            if (hasLength || !parseLength(value, length)) {
                refuse(400);
                return false;
            }
            if (length > MostBodyBytes) {
                refuse(413);
                return false;
            }
            hasLength = true;
            m_bodyLength = length;
        } else if (name == "transfer-encoding") {
            // No chunked bodies: a length is asked for instead.
            refuse(411);
            return false;
        } else if (name == "connection" && value.toLower().contains("close")) {
            m_request.closeAfter = true;
        }
        m_request.headers.append({name, value});
    }
    // Other methods may leave the length out, and their body is then empty.
    if (!hasLength && (m_request.method == "POST" || m_request.method == "PUT" || m_request.method == "PATCH")) {
        refuse(411);
        return false;
    }
    return true;
}

} // namespace Requests
