// The file services on Windows, through the Win32 API.
//
// The sharing modes are the locks: the reader shares read access only, so
// a writer that holds the file, or comes while it reads, meets the sharing
// violation (code 32) from the system itself, and so does a reader that
// comes while a writer holds it.
#include "platform/FileServices.h"

#include "platform/Errors.h"
#include "platform/Pieces.h"
#include "platform/WindowsPath.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <windows.h>

namespace FileServices {

namespace {

// A device or pipe where a regular file belongs: Win32 has no code for it,
// and its codes are all above zero.
constexpr SystemError NotARegularFile = -2;

// The largest piece that one ReadFile or WriteFile takes.
constexpr qsizetype LargestCall = qsizetype(1) << 30;

const wchar_t *wide(const QByteArray &systemPath)
{
    return reinterpret_cast<const wchar_t *>(systemPath.constData());
}

// Closes a handle that a failure leaves open.
class Handle final
{
public:
    explicit Handle(HANDLE handle)
        : m_handle(handle)
    {
    }
    ~Handle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    explicit operator bool() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    // Hands the handle over, to be closed by its new owner.
    HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

private:
    HANDLE m_handle;
};

// Waits out another program's hold on a file, as the POSIX services wait
// for its lock.
template<typename Attempt>
SystemError retryWithin(Attempt attempt)
{
    return retryWhileHeld(ERROR_SHARING_VIOLATION, attempt);
}

HANDLE openWithin(const wchar_t *path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                  SystemError &err)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    err = retryWithin([&] {
        handle = ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
        return handle == INVALID_HANDLE_VALUE ? SystemError(::GetLastError()) : 0;
    });
    return handle;
}

} // namespace

QString systemErrorText(SystemError error)
{
    if (error == NotARegularFile)
        return QStringLiteral("Not a regular file");
    wchar_t *text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    if (length == 0)
        return QStringLiteral("System error %1").arg(error);
    QString message = QString::fromWCharArray(text, int(length));
    ::LocalFree(text);
    // The system's texts end with a line break.
    while (!message.isEmpty() && message.back().isSpace())
        message.chop(1);
    return message;
}

void raiseInOutError(SystemError error, const QString &fileName)
{
    // The input/output codes are Win32's own (2, 3, 4, 5, 32 and so on).
    // The few Win32 codes for failures that a code with a text of its own
    // names are given that code, as the POSIX errno values are: a name too
    // long or malformed, a write-protected disk, a full disk.
    switch (error) {
    case NotARegularFile:
        throw EInOutError(5, fileName); // what opening a folder as a file gives
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        throw EInOutError(3, fileName);
    case ERROR_WRITE_PROTECT:
        throw EInOutError(5, fileName);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        throw EInOutError(101, fileName);
    default:
        throw EInOutError(int(error), fileName);
    }
}

SystemError readWholeFile(const QString &path, qsizetype maxSize, QByteArray &bytes)
{
    bytes.clear();
    const QByteArray system = WindowsPath::of(path);
    SystemError err = 0;
    // Read sharing only: no writer may hold the file meanwhile, or come.
    // Without backup semantics a folder does not open (access denied).
    Handle file(openWithin(wide(system), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                           err));
    if (!file)
        return err;
    // Only a file on a disk has an end; a pipe or a device in its place has
    // none.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return NotARegularFile;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file.get(), &size))
        return SystemError(::GetLastError());
    if (size.QuadPart > maxSize)
        return ERROR_FILE_TOO_LARGE;
    // No other program can write to the file meanwhile.
    const auto readPiece = [&](char *data, qsizetype room, qsizetype &got) -> SystemError {
        DWORD n = 0;
        if (!::ReadFile(file.get(), data, DWORD(std::min(room, LargestCall)), &n, nullptr))
            return SystemError(::GetLastError());
        got = n;
        return 0;
    };
    return readToEnd(qsizetype(size.QuadPart), maxSize, ERROR_FILE_TOO_LARGE, bytes, readPiece);
}

SystemError deleteFile(const QString &path)
{
    return ::DeleteFileW(wide(WindowsPath::of(path))) ? 0 : SystemError(::GetLastError());
}

SystemError replaceFile(const QString &from, const QString &to)
{
    const QByteArray source = WindowsPath::of(from);
    const QByteArray target = WindowsPath::of(to);
    return retryWithin([&]() -> SystemError {
        if (::MoveFileExW(wide(source), wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        const SystemError err = SystemError(::GetLastError());
        if (err != ERROR_ACCESS_DENIED)
            return err;
        // NTFS refuses to replace a file that another program has open with
        // access denied, the code that a file we may not touch gives too.
        // Opened for deleting, as the rename would, a file that is in use
        // shows as what it is: the sharing violation, which is waited out.
        const HANDLE probe = ::CreateFileW(wide(target), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return ::GetLastError() == ERROR_SHARING_VIOLATION ? ERROR_SHARING_VIOLATION : err;
        ::CloseHandle(probe);
        return err;
    });
}

BlockFileWriter::BlockFileWriter(const QString &path)
    : m_systemPath(WindowsPath::of(path))
{
}

BlockFileWriter::~BlockFileWriter()
{
    if (m_file != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_file));
}

SystemError BlockFileWriter::open()
{
    SystemError err = 0;
    // Readers that let writers in may read along. Delete sharing lets the
    // file be renamed into its place (replaceFile) while it is held, and
    // removed by another program as on POSIX. Not emptied on opening: a
    // file that another program holds stays as it is.
    Handle file(openWithin(wide(m_systemPath), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, err));
    if (!file)
        return err;
    if (!::SetEndOfFile(file.get()))
        return SystemError(::GetLastError());
    m_file = reinterpret_cast<std::intptr_t>(file.release());
    return 0;
}

SystemError BlockFileWriter::writeAll(QByteArrayView bytes)
{
    const HANDLE file = reinterpret_cast<HANDLE>(m_file);
    return writeInPieces(bytes, ERROR_DISK_FULL, [&](const char *data, qsizetype left, qsizetype &written) -> SystemError {
        DWORD n = 0;
        if (!::WriteFile(file, data, DWORD(std::min(left, LargestCall)), &n, nullptr))
            return SystemError(::GetLastError());
        written = n;
        return 0;
    });
}

SystemError BlockFileWriter::flush()
{
    return ::FlushFileBuffers(reinterpret_cast<HANDLE>(m_file)) ? 0 : SystemError(::GetLastError());
}

} // namespace FileServices
