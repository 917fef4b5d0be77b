// The file services on POSIX systems.
#include "platform/FileServices.h"

#include "platform/Errors.h"
#include "platform/Pieces.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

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
    return retryWhileHeld(FileInUse, [&]() -> SystemError {
        int err;
        do
            err = ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno;
        while (err == EINTR);
        return err == EWOULDBLOCK ? FileInUse : 0;
    });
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
    // Hands the descriptor over, to be closed by its new owner.
    int release() { return std::exchange(m_fd, -1); }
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
    const auto readPiece = [&](char *data, qsizetype room, qsizetype &got) -> SystemError {
        ssize_t n;
        do
            n = ::read(file.fd(), data, size_t(room));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno;
        got = n;
        return 0;
    };
    if (const SystemError err = readToEnd(qsizetype(info.st_size), maxSize, EFBIG, bytes, readPiece))
        return err;
    // Read-only: a failing close loses nothing.
    file.close();
    return 0;
}

SystemError deleteFile(const QString &path)
{
    return ::unlink(systemPath(path).constData()) == 0 ? 0 : errno;
}

SystemError replaceFile(const QString &from, const QString &to)
{
    return ::rename(systemPath(from).constData(), systemPath(to).constData()) == 0 ? 0 : errno;
}

BlockFileWriter::BlockFileWriter(const QString &path)
    : m_systemPath(systemPath(path))
{
}

BlockFileWriter::~BlockFileWriter()
{
    // Whatever a failure left unwritten is of no use; a finished file is on
    // the disk already.
    if (m_file >= 0)
        ::close(int(m_file));
}

SystemError BlockFileWriter::open()
{
    // Not emptied on opening: a file that another program holds locked
    // stays as it is.
    OpenFile file(::open(m_systemPath.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (file.fd() < 0)
        return errno;
    if (const SystemError err = lockWithin(file.fd(), LOCK_EX))
        return err;
    if (::ftruncate(file.fd(), 0) != 0)
        return errno;
    m_file = file.release();
    return 0;
}

SystemError BlockFileWriter::writeAll(QByteArrayView bytes)
{
    // Nothing written and no errno: on a regular file the disk is full.
    return writeInPieces(bytes, ENOSPC, [&](const char *data, qsizetype left, qsizetype &written) -> SystemError {
        ssize_t n;
        do
            n = ::write(int(m_file), data, size_t(left));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return errno;
        written = n;
        return 0;
    });
}

SystemError BlockFileWriter::flush()
{
    return ::fsync(int(m_file)) == 0 ? 0 : errno;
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
