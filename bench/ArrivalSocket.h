#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

// A TCP connection to 127.0.0.1 that tells when each piece of an answer
// arrived: the kernel's receive time, not the time that this process woke
// to read it. A simulated phone shares the processor with the player it
// loads, and waits for it; a real phone is another device and does not.
class ArrivalSocket final : public QObject
{
public:
    // bytes as they come, with their arrival on the system clock (ns).
    using Received = std::function<void(const QByteArray &bytes, qint64 arrivalNs)>;

    ArrivalSocket(quint16 port, Received received);
    ~ArrivalSocket() override;

    // Sends the whole request; returns when it was sent, on the same clock.
    qint64 send(const QByteArray &bytes);

    static qint64 now();

private:
    void connectToServer();
    void readAll();
    void close();

    quint16 m_port;
    Received m_received;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
