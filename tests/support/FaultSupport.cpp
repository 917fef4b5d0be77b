/*
 * Provokes real kernel errors on Linux with a tmpfs, the immutable flag, dropped capabilities and
 * a lock held by a forked process. The guard classes try their change in the constructor, remember
 * whether it worked, and undo it in the destructor. For the lock, the parent sends a descriptor
 * over a socket pair, the child locks it and answers with one byte, and the child then waits until
 * the socket closes.
 */
#include "FaultSupport.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <unistd.h>

TmpfsMount::TmpfsMount(const QString &folder, const QByteArray &options)
    : m_path(QDir(folder).absolutePath())
{
    // The mount point must exist before mount is called.
    QDir().mkpath(m_path);
    if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_reason = QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

TmpfsMount::~TmpfsMount()
{
    // MNT_DETACH takes the mount out of the tree even while files on it are open, so that rmdir
    // finds the plain empty folder. The folder is removed after a failed mount too, as it was made
    // before that.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    QDir().rmdir(m_path);
}

bool TmpfsMount::makeReadOnly()
{
    return m_mounted
           && ::mount(nullptr, QFile::encodeName(m_path).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool setImmutable(const QString &path, bool on)
{
    // Reading access is enough for the flag calls, and an immutable file could not be opened for
    // writing to clear its flag. O_NONBLOCK keeps a FIFO from blocking the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = false;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        // Starts from the flags just read, so the file's other flags are kept.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

namespace {

// Both capability numbers lie below 32 (1 and 2, a mask of 6), so the bits belong to data[0].
constexpr unsigned ModeOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(__user_cap_data_struct (&data)[2])
{
    // Version 3 splits the sets over two 32-bit structures, hence the array of two; pid 0 means
    // the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

WithoutModeOverride::WithoutModeOverride()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(data))
        return;
    if (!(data[0].effective & ModeOverrides)) {
        m_works = true; // nothing to drop: modes already apply
        return;
    }
    // The permitted set is left alone; that is what allows the destructor to raise the bits again.
    data[0].effective &= ~ModeOverrides;
    m_dropped = m_works = setCapabilities(data);
}

WithoutModeOverride::~WithoutModeOverride()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2]{};
    if (capabilities(data)) {
        // capset refuses effective bits that are not permitted, so the mask is cut down to those
        // that are.
        data[0].effective |= ModeOverrides & data[0].permitted;
        setCapabilities(data);
    }
}

void touchFile(const QString &path)
{
    // WriteOnly truncates, so an existing file is emptied.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
}

LockHolder::LockHolder()
{
    int ends[2];
    // Close-on-exec keeps programs started later from holding a copy of the socket, which would
    // hide its closing from the child.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    m_child = ::fork();
    // The child drops its copy of the parent's end, or its own read would never see the stream
    // end. holdLock does not return, so the child never runs the code below.
    if (m_child == 0) {
        ::close(ends[0]);
        holdLock(ends[1]);
    }
    ::close(ends[1]);
    if (m_child < 0)
        ::close(ends[0]);
    else
        m_socket = ends[0];
}

namespace {

// One byte with room for one descriptor beside it, as sendmsg and recvmsg
// pass them.
struct DescriptorMessage
{
    DescriptorMessage()
    {
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    // message points into the object itself, so a copy would point at the original's buffers.
    DescriptorMessage(const DescriptorMessage &) = delete;
    DescriptorMessage &operator=(const DescriptorMessage &) = delete;

    char byte = 0;
    iovec io{&byte, 1};
    // CMSG_FIRSTHDR treats this buffer as a cmsghdr, so it needs that type's alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
};

} // namespace

// Call this once for each holder: the child takes one descriptor and then reads without answering,
// so a second call would wait for a reply that does not come.
bool LockHolder::lock(int fd)
{
    DescriptorMessage sent;
    msghdr &message = sent.message;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    char reply = 0;
    // With MSG_NOSIGNAL a dead child makes the send fail instead of raising SIGPIPE. The read
    // blocks until the child has its lock or has failed.
    return m_socket >= 0 && ::sendmsg(m_socket, &message, MSG_NOSIGNAL) == 1 && ::read(m_socket, &reply, 1) == 1 && reply == 'L';
}

void LockHolder::letGo()
{
    // Closing comes first, since it ends the child's read loop; waiting first would hang. Both
    // fields are reset, so the destructor may call this again.
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_child > 0) {
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }
}

// In the child: system calls only, then _exit.
void LockHolder::holdLock(int socket)
{
    DescriptorMessage received;
    msghdr &message = received.message;
    // When the parent closes without sending anything, recvmsg returns 0 and the child ends here.
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    if (::recvmsg(socket, &message, 0) != 1)
        ::_exit(1);
    const cmsghdr *header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS)
        ::_exit(1);
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    // Waits while another open of the file holds a lock. The lock belongs to the open file
    // description, which the sender's fd shares, so a test meets it through a separate open, not
    // through that fd.
    const char reply = ::flock(fd, LOCK_EX) == 0 ? 'L' : 'x';
    if (::write(socket, &reply, 1) != 1)
        ::_exit(1);
    char byte = 0;
    while (::read(socket, &byte, 1) > 0) {
    }
    ::_exit(0);
}
