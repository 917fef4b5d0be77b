// The file services on POSIX systems.
#include "platform/FileServices.h"

#include "platform/Errors.h"
#include "platform/Memory.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileServices {

namespace {

// Failures that have no errno of their own, below zero where errno has none.
// Another program held the file's lock for all of the wait.
constexpr SystemError FileInUse = -1;
// A device, pipe or socket where a regular file belongs.
constexpr SystemError NotARegularFile = -2;

QByteArray systemPath(const QString &path)
{
    return QFile::encodeName(path);
}

// Takes the lock without waiting for ever on another program: tried again
// with short pauses for about two seconds, then the file is in use. A file
// system that has no locks is used without one, as before.
SystemError lockWithin(int fd, int operation)
{
    using namespace std::chrono;
    constexpr auto Wait = seconds(2);
    constexpr auto LongestPause = milliseconds(50);
    steady_clock::time_point deadline;
    auto pause = milliseconds(1);
    for (bool first = true;; first = false) {
        if (::flock(fd, operation | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return 0;
        // The clock is read only once the lock is found taken, so the
        // usual append costs nothing more.
        const auto now = steady_clock::now();
        if (first)
            deadline = now + Wait;
        else if (now >= deadline)
            return FileInUse;
        std::this_thread::sleep_for(pause);
        pause = std::min<milliseconds>(pause * 2, LongestPause);
    }
}

// Closes a descriptor that a failure leaves open; the normal path closes it
// itself and checks the result.
class OpenFile final
{
public:
    explicit OpenFile(int fd)
        : m_fd(fd)
    {
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int fd() const { return m_fd; }
    // Closes now; returns false with errno set when the close fails.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Cuts the file at the first Ctrl+Z among its last 128 bytes and sets size
// to where the appended bytes start. While the file keeps the size that the
// hint remembers, one read from 128 bytes before it finds both its end and
// its tail; the hint is checked on every use, so a file changed by anyone
// else is still read the long way.
SystemError cutAtEndOfFileMark(int fd, off_t sizeHint, off_t &size)
{
    constexpr off_t TailSize = 128;
    char buffer[2 * TailSize];
    const off_t from = sizeHint > TailSize ? sizeHint - TailSize : 0;
    ssize_t got = ::pread(fd, buffer, sizeof buffer, from);
    if (got < 0)
        return errno;
    // A short read ends at the file's end. It holds the whole tail when it
    // started at the file's start or read at least the tail's length.
    off_t tailStart = 0;
    const char *tail = buffer;
    if (got < ssize_t(sizeof buffer) && (from == 0 || got >= TailSize)) {
        size = from + got;
        tailStart = size > TailSize ? size - TailSize : 0;
        tail = buffer + (tailStart - from);
        got = ssize_t(size - tailStart);
    } else {
        struct stat info;
        if (::fstat(fd, &info) != 0)
            return errno;
        size = info.st_size;
        tailStart = size > TailSize ? size - TailSize : 0;
        got = ::pread(fd, buffer, size_t(size - tailStart), tailStart);
        if (got < 0)
            return errno;
    }
    const void *mark = std::memchr(tail, 26, size_t(got));
    if (!mark)
        return 0;
    const off_t cut = tailStart + (static_cast<const char *>(mark) - tail);
    if (::ftruncate(fd, cut) != 0)
        return errno;
    size = cut;
    return 0;
}

// One write, so that a reader never sees part of it; a write that fails
// half-way is taken back to oldSize.
SystemError writeWhole(int fd, QByteArrayView bytes, off_t oldSize)
{
    const ssize_t written = ::write(fd, bytes.data(), size_t(bytes.size()));
    if (written == bytes.size())
        return 0;
    // A short write sets no errno; on a regular file it means the disk is full.
    const SystemError err = written < 0 ? errno : ENOSPC;
    if (written > 0 && ::ftruncate(fd, oldSize) != 0) {
        // The write's failure is the one to report.
    }
    return err;
}

} // namespace

QString systemErrorText(SystemError error)
{
    switch (error) {
    case FileInUse:
        // The words of the sharing violation that the lock stands for.
        return QStringLiteral("The process cannot access the file because it is being used by another process.");
    case NotARegularFile:
        return QStringLiteral("Not a regular file");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void raiseInOutError(SystemError error, const QString &fileName)
{
    switch (error) {
    case FileInUse:
        throw EInOutError(32, fileName); // the sharing violation
    case NotARegularFile:
        throw EInOutError(5, fileName); // what opening a folder as a file gives
    default:
        throw EInOutError::fromErrno(error, fileName);
    }
}

SystemError readWholeFile(const QString &path, qsizetype maxSize, QByteArray &bytes)
{
    bytes.clear();
    // Non-blocking, so that opening a pipe in the file's place does not
    // hold the caller until someone writes to it.
    OpenFile file(::open(systemPath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd() < 0)
        return errno;
    // Only a regular file has an end: a device such as /dev/zero would be
    // read until memory runs out.
    struct stat info;
    if (::fstat(file.fd(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (!S_ISREG(info.st_mode))
        return NotARegularFile;
    if (info.st_size > maxSize)
        return EFBIG;
    // POSIX has no deny-write share mode; a shared lock keeps out the
    // writer's exclusive one for the length of the read.
    if (const SystemError err = lockWithin(file.fd(), LOCK_SH))
        return err;
    // Sized once from the file, so that a large file is not copied as the
    // buffer grows; a file that grows meanwhile is still read to its end,
    // up to the bound.
    bytes = QByteArray(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    // Reading a 100 MiB catalogue into ordinary pages spent ten times longer
    // on the page faults than on copying the bytes.
    Memory::adviseHugePages(bytes.data(), size_t(bytes.size()));
    qsizetype used = 0;
    for (;;) {
        const ssize_t got = ::read(file.fd(), bytes.data() + used, size_t(bytes.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const SystemError err = errno;
            bytes.clear();
            return err;
        }
        if (got == 0)
            break;
        used += got;
        if (used > maxSize) {
            bytes.clear();
            return EFBIG;
        }
        if (used == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, maxSize + 1));
    }
    bytes.truncate(used);
    // Read-only: a failing close loses nothing.
    file.close();
    return 0;
}

SystemError createEmptyFile(const QString &path)
{
    OpenFile file(::open(systemPath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.fd() < 0)
        return errno;
    if (!file.close())
        return errno;
    return 0;
}

SystemError deleteFile(const QString &path)
{
    return ::unlink(systemPath(path).constData()) == 0 ? 0 : errno;
}

SystemError replaceFile(const QString &from, const QString &to)
{
    const QByteArray source = systemPath(from);
    // On the disk first: after a crash the name must not lead to a file
    // whose blocks were never written.
    OpenFile file(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0)
        return errno;
    if (::fsync(file.fd()) != 0)
        return errno;
    if (!file.close())
        return errno;
    return ::rename(source.constData(), systemPath(to).constData()) == 0 ? 0 : errno;
}

TextFileAppender::TextFileAppender(const QString &path)
    : m_systemPath(systemPath(path))
{
}

SystemError TextFileAppender::append(QByteArrayView bytes)
{
    // Opened for reading too, since the Ctrl+Z cut reads the tail back.
    OpenFile file(::open(m_systemPath.constData(), O_RDWR | O_APPEND | O_CLOEXEC));
    if (file.fd() < 0)
        return errno;
    // A write is not atomic for readers on every file system: the reader
    // takes a shared lock, so it never sees half a line. The lock goes with
    // the close.
    if (const SystemError err = lockWithin(file.fd(), LOCK_EX))
        return err;
    off_t size = 0;
    if (const SystemError err = cutAtEndOfFileMark(file.fd(), off_t(m_sizeHint), size))
        return err;
    if (const SystemError err = writeWhole(file.fd(), bytes, size))
        return err;
    m_sizeHint = std::int64_t(size) + bytes.size();
    if (!file.close())
        return errno;
    return 0;
}

FolderListing::FolderListing(const QString &path)
    : m_systemPath(systemPath(path))
    , m_handle(::opendir(m_systemPath.constData()))
{
}

FolderListing::~FolderListing()
{
    if (m_handle)
        ::closedir(static_cast<DIR *>(m_handle));
}

bool FolderListing::identity(FolderIdentity &id) const
{
    struct stat info;
    if (!m_handle || ::fstat(::dirfd(static_cast<DIR *>(m_handle)), &info) != 0)
        return false;
    id.device = std::uint64_t(info.st_dev);
    id.inode = std::uint64_t(info.st_ino);
    return true;
}

bool FolderListing::next(FolderEntry &entry)
{
    if (!m_handle)
        return false;
    while (const dirent *found = ::readdir(static_cast<DIR *>(m_handle))) {
        const char *const name = found->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const qsizetype length = qsizetype(std::strlen(name));
        // Capacity kept from the last entry: no allocation per entry.
        entry.name.resize(0);
        entry.name.append(name, length);
        // The path as the system calls receive it, with its closing zero.
        entry.pathTooLong = m_systemPath.size() + 1 + length + 1 > PATH_MAX;
        // The type that the listing gives spares a look-up; a link, or a
        // file system that gives none, needs one.
        if (found->d_type == DT_DIR) {
            entry.isFolder = true;
        } else if ((found->d_type != DT_LNK && found->d_type != DT_UNKNOWN) || entry.pathTooLong) {
            entry.isFolder = false;
        } else {
            struct stat info;
            const QByteArray path = m_systemPath + '/' + entry.name;
            entry.isFolder = ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        return true;
    }
    return false;
}

} // namespace FileServices
