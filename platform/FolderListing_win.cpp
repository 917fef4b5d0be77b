// The folder listing on Windows, through FindFirstFileExW.
#include "platform/FileServices.h"

#include "platform/WindowsPath.h"

#include <cwchar>
#include <memory>
#include <string>

#include <windows.h>

namespace FileServices {

namespace {

struct Listing {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found;
    // found holds the first entry, which next has not given yet.
    bool pending = false;
};

const wchar_t *wide(const QByteArray &systemPath)
{
    return reinterpret_cast<const wchar_t *>(systemPath.constData());
}

// The path with one more name after it.
std::wstring inside(const QByteArray &folder, const wchar_t *name)
{
    std::wstring path(wide(folder), size_t(WindowsPath::length(folder)));
    if (path.back() != L'\\')
        path += L'\\';
    return path += name;
}

// What the path leads to, links and junctions followed: a handle opened
// with backup semantics, which a folder needs, and no access beyond its
// attributes.
bool informationOf(const wchar_t *path, BY_HANDLE_FILE_INFORMATION &info)
{
    const HANDLE handle = ::CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    return known;
}

} // namespace

FolderListing::FolderListing(const QString &path)
    : m_systemPath(WindowsPath::of(path))
{
    const std::wstring pattern = inside(m_systemPath, L"*");
    auto listing = std::make_unique<Listing>();
    // The basic information leaves out the short 8.3 names, which are not
    // used; the large fetch asks for more entries in each call to the file
    // system, which counts on a share.
    listing->find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &listing->found, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (listing->find != INVALID_HANDLE_VALUE) {
        listing->pending = true;
    } else {
        // Only a drive's root has no "." and "..": an empty one has no
        // entry at all, and is still a folder that opened.
        BY_HANDLE_FILE_INFORMATION info;
        if (::GetLastError() != ERROR_FILE_NOT_FOUND || !informationOf(wide(m_systemPath), info) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return;
    }
    m_handle = listing.release();
}

FolderListing::~FolderListing()
{
    auto *listing = static_cast<Listing *>(m_handle);
    if (!listing)
        return;
    if (listing->find != INVALID_HANDLE_VALUE)
        ::FindClose(listing->find);
    delete listing;
}

bool FolderListing::identity(FolderIdentity &id) const
{
    // The volume's serial number and the file's index on it: the same
    // folder reached through a junction or a symbolic link has the same.
    BY_HANDLE_FILE_INFORMATION info;
    if (!m_handle || !informationOf(wide(m_systemPath), info))
        return false;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool FolderListing::next(FolderEntry &entry)
{
    auto *listing = static_cast<Listing *>(m_handle);
    if (!listing || listing->find == INVALID_HANDLE_VALUE)
        return false;
    for (;;) {
        if (!listing->pending && !::FindNextFileW(listing->find, &listing->found))
            return false;
        listing->pending = false;
        const WIN32_FIND_DATAW &found = listing->found;
        const wchar_t *const name = found.cFileName;
        if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
            continue;
        const qsizetype length = qsizetype(std::wcslen(name));
        // Capacity kept from the last entry: no allocation per entry.
        entry.name.resize(0);
        WindowsPath::appendUtf8(entry.name, name, length);
        // The path as the system calls receive it, with its closing zero.
        entry.pathTooLong = WindowsPath::length(m_systemPath) + 1 + length + 1 > WindowsPath::Longest;
        // The listing's attributes are the link's own: a link or junction
        // needs a look at what it leads to.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || entry.pathTooLong) {
            entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        } else {
            BY_HANDLE_FILE_INFORMATION info;
            entry.isFolder = informationOf(inside(m_systemPath, name).c_str(), info) &&
                             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        return true;
    }
}

} // namespace FileServices
