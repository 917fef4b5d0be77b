#pragma once

#include <QByteArray>
#include <QString>

// Ways to make file operations really fail, for root too: CI runs the tests
// as root, where file modes stop nothing. Each undoes itself when it goes
// out of scope; when the system does not allow it, reason() says why, so
// the test can skip.

// A private tmpfs mounted on a new folder below the current one.
class TmpfsMount final
{
public:
    // options as mount(8) takes them, e.g. "size=16k".
    TmpfsMount(const QString &folder, const QByteArray &options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString path() const { return m_path; }
    // Turns the mount read-only.
    bool makeReadOnly();

private:
    QString m_path;
    QString m_reason;
    bool m_mounted = false;
};

// Sets or clears the immutable flag, which stops even root from changing,
// removing or adding entries.
bool setImmutable(const QString &path, bool on);

// While it lives, the calling thread has no capability to override file
// modes, so chmod 000 stops root as it stops anyone else.
class WithoutModeOverride final
{
public:
    WithoutModeOverride();
    ~WithoutModeOverride();
    WithoutModeOverride(const WithoutModeOverride &) = delete;
    WithoutModeOverride &operator=(const WithoutModeOverride &) = delete;
    bool works() const { return m_works; }

private:
    bool m_works = false;
    bool m_dropped = false;
};

// Makes an empty file, or fails the test program.
void touchFile(const QString &path);

// Another process that holds an exclusive lock on a file until it is let
// go. Start it before anything else of the test's, so that it holds no
// descriptor but the file it is handed.
class LockHolder final
{
public:
    LockHolder();
    ~LockHolder() { letGo(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool started() const { return m_socket >= 0; }
    // Hands the open file over; true once the other process holds its lock.
    bool lock(int fd);
    // The other process ends, and its lock with it.
    void letGo();

private:
    [[noreturn]] static void holdLock(int socket);

    qint64 m_child = -1;
    int m_socket = -1;
};
