#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The run-time library's file and folder services that the units use, in Qt
// and standard types only. Paths are in Qt's form, "/" between folders.
//
// A failure comes back as the system's code for it, 0 for none, and the
// caller raises its own error: the same failed open is "Cannot open file"
// to the catalogue's reader and an input/output error to its writer. The
// few failures that the system has no code for (a file in use beyond the
// wait, a device where a file belongs) come back as codes of these services'
// own, which systemErrorText and raiseInOutError know.
namespace FileServices {

// The system's code for a failure: errno on POSIX, GetLastError's code on
// Windows.
using SystemError = int;

// The system's own text for a failure, in the system's language.
QString systemErrorText(SystemError error);

// Raises EInOutError for a failure; fileName fills the texts that name a file.
// A file in use by another program is the sharing violation, code 32.
[[noreturn]] void raiseInOutError(SystemError error, const QString &fileName);

// The whole file, read in one piece under a shared lock, so that a read
// never ends inside a block that a writer is writing. Only a regular
// file of at most maxSize bytes is read, links followed: a device, pipe,
// socket or folder in its place fails, and so does a larger file, before
// any memory is spent on it. A pipe does not hold the caller waiting for a
// writer. A lock that another program holds is waited for about two
// seconds at most; then the file counts as in use.
[[nodiscard]] SystemError readWholeFile(const QString &path, qsizetype maxSize, QByteArray &bytes);

// Deletes the file. Not [[nodiscard]]: a caller may not care whether there
// was one.
SystemError deleteFile(const QString &path);

// Puts the file from in the place of the file to, in one step: whoever
// opens to meanwhile finds either the old file or the new one, whole. The
// caller has put what it wrote to from on the disk first
// (BlockFileWriter::finish), so that after a crash the name does not lead
// to a file whose blocks were never written.
[[nodiscard]] SystemError replaceFile(const QString &from, const QString &to);

// Writes a file from its start to its end, opened once and in large blocks,
// under an exclusive lock held from open until the writer goes: a file that
// one job writes whole needs no open, lock and close for every piece, which
// cost a network round trip each where the file lives on a share.
class BlockFileWriter final
{
public:
    explicit BlockFileWriter(const QString &path);
    // Closes the file, and its lock goes with it.
    ~BlockFileWriter();
    BlockFileWriter(const BlockFileWriter &) = delete;
    BlockFileWriter &operator=(const BlockFileWriter &) = delete;

    // Creates the file, or empties it once its lock is held. A lock that
    // another program holds is waited for about two seconds at most; then
    // the file counts as in use.
    [[nodiscard]] SystemError open();
    // Adds the bytes at the end; they reach the file a block at a time.
    [[nodiscard]] SystemError write(QByteArrayView bytes);
    // Writes what is left and puts the whole file on the disk. The file
    // stays open and locked until the writer goes, so that it can take
    // another file's place (replaceFile) before anyone else locks it.
    [[nodiscard]] SystemError finish();

private:
    // The system's own calls, in a file for each system.
    SystemError writeAll(QByteArrayView bytes);
    SystemError flush();

    // The path as the system's calls take it: its bytes on POSIX, its
    // UTF-16 units with their closing zero on Windows.
    QByteArray m_systemPath;
    // What is not yet written, up to a block.
    QByteArray m_block;
    // The open file: a descriptor on POSIX, a HANDLE on Windows; -1, which
    // neither system hands out for an open file, while there is none.
    std::intptr_t m_file = -1;
};

// A folder's identity, whatever link led to it.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FolderIdentity &) const = default;
};

// One entry of a folder listing.
struct FolderEntry {
    // The name as the system holds it, not checked: UTF-8 where it is text,
    // any other bytes as they are, for the caller to judge.
    QByteArray name;
    // Whether it is a folder, links followed.
    bool isFolder = false;
    // The entry's path is longer than the system takes, so it cannot be
    // opened by that path.
    bool pathTooLong = false;
};

// The entries of one folder, in the order the file system returns them,
// with the folder's own "." and ".." left out. Closed when it goes out of
// scope, however that happens.
class FolderListing final
{
public:
    explicit FolderListing(const QString &path);
    ~FolderListing();
    FolderListing(const FolderListing &) = delete;
    FolderListing &operator=(const FolderListing &) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    // False when the system cannot tell.
    bool identity(FolderIdentity &id) const;
    // The next entry; false once the listing ends, for whatever reason.
    // entry is reused from call to call: a folder may hold thousands.
    bool next(FolderEntry &entry);

private:
    // As BlockFileWriter's.
    QByteArray m_systemPath;
    // The system's listing, nullptr when the folder did not open.
    void *m_handle = nullptr;
};

} // namespace FileServices
