/*
 * Speaks to a loopback server over one blocking socket and passes each received piece to the
 * callback with its arrival time. Writing happens inside send(); reading happens in readAll() when
 * the notifier fires, so answers come only while the owner's event loop runs. Both paths replace
 * an ended connection through close() and connectToServer(), and failing to set one up ends the
 * process.
 */
#include "ArrivalSocket.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "phone socket: %s: %s\n", what, std::strerror(errno));
    std::_Exit(1);
}

} // namespace

ArrivalSocket::ArrivalSocket(quint16 port, Received received) : m_port(port), m_received(std::move(received))
{
    connectToServer();
}

ArrivalSocket::~ArrivalSocket()
{
    close();
}

qint64 ArrivalSocket::now()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t); // the clock of the kernel's receive times
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void ArrivalSocket::connectToServer()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        fail("connect");
    // Set before any request goes out, so that the answers carry a receive time.
    const int on = 1;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0)
        fail("SO_TIMESTAMPNS");
    // Requests are written whole while blocking; only reads wait on the notifier.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ArrivalSocket::readAll);
}

void ArrivalSocket::close()
{
    // The notifier goes before its descriptor, whose number the system may hand out again.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 ArrivalSocket::send(const QByteArray &bytes)
{
    // Taken before the first write, so the time spent writing counts towards the answer.
    const qint64 sent = now();
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The server closed the connection (its idle limit): a new one, as a browser opens.
            close();
            connectToServer();
            // Starts again from the first byte, even if part had gone out; the time returned is
            // then that of the resend.
            return send(bytes);
        }
        done += n;
    }
    return sent;
}

void ArrivalSocket::readAll()
{
    char buffer[16384];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
        iovec piece{buffer, sizeof buffer};
        // Built anew each pass, because recvmsg overwrites the control length.
        msghdr message{};
        message.msg_iov = &piece;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // The socket blocks by default; this flag lets the loop drain what is there and return on
        // EAGAIN.
        const ssize_t n = ::recvmsg(m_fd, &message, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            close();
            connectToServer();
            return;
        }
        // Stands only if the message carries no kernel time.
        qint64 arrival = now();
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t{};
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                arrival = qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
            }
        }
        m_received(QByteArray(buffer, n), arrival);
    }
}
