// The file services on POSIX systems.
#include "platform/FileServices.h"

#include "platform/Errors.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileServices {

namespace {

QByteArray systemPath(const QString &path)
{
    return QFile::encodeName(path);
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

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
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
    return QString::fromLocal8Bit(std::strerror(error));
}

void raiseInOutError(SystemError error, const QString &fileName)
{
    throw EInOutError::fromErrno(error, fileName);
}

SystemError readWholeFile(const QString &path, QByteArray &bytes)
{
    // Non-blocking, so that a pipe in the file's place reads as empty
    // instead of holding the caller until someone writes to it.
    const int fd = ::open(systemPath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // POSIX has no deny-write share mode; a shared lock keeps out the
    // writer's exclusive one for the length of the read.
    ::flock(fd, LOCK_SH);
    std::unique_ptr<std::FILE, FileCloser> file(::fdopen(fd, "rb"));
    if (!file) {
        const SystemError err = errno;
        ::close(fd);
        return err;
    }
    // Sized once from the file, so that a large file is not copied as the
    // buffer grows; a file that grows meanwhile is still read to its end.
    struct stat info;
    const qsizetype expected = ::fstat(::fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode)
                                   ? qsizetype(info.st_size) : 0;
    bytes = QByteArray(expected + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        used += qsizetype(std::fread(bytes.data() + used, 1, size_t(bytes.size() - used), file.get()));
        if (used < bytes.size())
            break;
        bytes.resize(bytes.size() * 2);
    }
    // A folder opens but does not read (EISDIR).
    if (std::ferror(file.get())) {
        bytes.clear();
        return errno;
    }
    bytes.truncate(used);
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
    ::flock(file.fd(), LOCK_EX);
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

bool FolderListing::next(QString &name, bool &isFolder)
{
    if (!m_handle)
        return false;
    while (const dirent *entry = ::readdir(static_cast<DIR *>(m_handle))) {
        const char *const entryName = entry->d_name;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0)
            continue;
        name = QFile::decodeName(entryName);
        // The type that the listing gives spares a look-up; a link, or a
        // file system that gives none, needs one.
        if (entry->d_type == DT_DIR) {
            isFolder = true;
        } else if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
            isFolder = false;
        } else {
            struct stat info;
            const QByteArray path = m_systemPath + '/' + entryName;
            isFolder = ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        return true;
    }
    return false;
}

} // namespace FileServices
